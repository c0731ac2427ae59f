/*
 * Drives the full studio, built by Studio, through the first-run road on a temporary home and
 * checks what each stage shows, which stage comes next, the window's colour scheme and what the
 * saved profile holds afterwards. Each test either writes a profile first or starts from none.
 * Screen overrides are declared as locals before the Studio is built. The tests then move on by
 * clicking or typing into items found by name, and use the QTRY_ macros to wait until settledOn
 * reports the expected stage. Screenshots are taken at chosen points with shoot.
 */
#include "StudioRig.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Onboarding/ConnectionDiagramModel.h"
#include "Platform/Endpoints.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>

using namespace Onboarding;

// The first-run flow as the studio shows it, on the temporary home.
class OnboardingInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test, so each one starts with no profile on disk; cleanupTestCase leaves
    // none behind after the last.
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void aFinishedProfileOpensOnTheMainWindowAlone()
    {
        // With a finished profile on disk the studio must skip every first-run screen; the fader's
        // zero duration shows the first stage appears without a fade.
        TempHome::writeFinishedProfile();
        Studio studio;
        QVERIFY(studio.show());
        QVERIFY(studio.shell());
        QVERIFY(studio.settledOn("mainWindow"));
        QCOMPARE(studio.stageSlots().first()->findChild<QObject *>("fader")->property("duration").toInt(), 0);
        // No sign-up view may exist at all, not even hidden behind the main window.
        QVERIFY(!studio.item("signUpView"));
        QObject *contentView = studio.window->findChild<QObject *>(QStringLiteral("contentView"));
        QVERIFY(contentView);
        QCOMPARE(studio.window->minimumSize(), QSize(1280, 800));
        QCOMPARE(studio.window->color(), Colours::shared().light()->surfaceElevated);

        // command2 is looked up by object name, so its text is checked before it is triggered.
        // QTRY waits because oBrainOpen may become true only after the trigger takes effect.
        QObject *openLocalBrain = studio.window->findChild<QObject *>(QStringLiteral("command2"));
        QCOMPARE(openLocalBrain->property("text").toString(), QStringLiteral("Open Local Brain"));
        QMetaObject::invokeMethod(openLocalBrain, "trigger");
        QTRY_VERIFY(contentView->property("oBrainOpen").toBool());
        studio.window->close();
    }

    void aNewUserWalksTheWholeRoad()
    {
        // Overrides for the five later screens are in place before Studio is built; the loop below
        // clicks standInContinue on each of those stages.
        const ScreenOverrides partners{{"ChooseBrainView", QUrl()}, {"FleetScanConsentView", QUrl()},
                                       {"CastPage", QUrl()},        {"SetupView", QUrl()},
                                       {"ConnectionDiagramView", QUrl()}};
        Studio studio;
        QVERIFY(studio.show());
        QTRY_VERIFY(studio.settledOn("signUp"));
        // First-run screens use the dark surface; the switch to the light elevated surface is
        // checked once the main window is reached.
        QCOMPARE(studio.window->color(), Colours::shared().dark()->surface);
        // Keys go to whatever has focus, so the test waits for the email field to hold it before
        // typing the address that is later read back from the profile.
        QTRY_VERIFY(studio.item("emailField")->hasActiveFocus());
        typeInto(studio.window, QStringLiteral("ann@example.org"));
        QVERIFY(studio.shoot("onboarding-road-1-sign-up.png"));
        QTest::keyClick(studio.window, Qt::Key_Return);

        QTRY_VERIFY(studio.settledOn("personaPicker"));
        QVERIFY(studio.shoot("onboarding-road-2-persona.png"));
        // Skipping the persona picker is expected to save the persona as power.
        studio.click("skipLink");

        const QStringList standIns{"chooseBrain", "fleetScan", "castIntro", "setup", "connectionDiagram"};
        // Each stage must settle before its continue is clicked; QTRY_VERIFY2 prints the name of
        // the stage that failed to come.
        for (const QString &stage : standIns) {
            QTRY_VERIFY2(studio.settledOn(stage), qPrintable(stage));
            if (stage == QLatin1String("fleetScan"))
                QVERIFY(studio.shoot("onboarding-road-3-stand-in.png"));
            studio.click("standInContinue");
        }
        QTRY_VERIFY(studio.settledOn("mainWindow"));
        QTRY_VERIFY(studio.item("mainCanvas"));
        QTRY_COMPARE(studio.window->color(), Colours::shared().light()->surfaceElevated);
        // Gives the main window time to settle before the screenshot.
        QTest::qWait(500);
        QVERIFY(studio.shoot("onboarding-road-4-main-window.png"));

        const QJsonObject saved = savedProfile();
        QCOMPARE(saved.value("email").toString(), QStringLiteral("ann@example.org"));
        QCOMPARE(saved.value("persona").toString(), QStringLiteral("power"));
        for (const QString &flag : stageFlags())
            QVERIFY2(saved.value(flag) == QJsonValue(true), qPrintable(flag));
        studio.window->close();
    }

    void theBrainAndDiagramStagesShowTheirScreens()
    {
        // The fake server answers /api/tags with an empty model list, and the Mac Ollama endpoint
        // points at it, so the chooser's probe gets a reply without a real Ollama.
        FakeHttpServer ollama;
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        // With the persona picked and a frontier lane recorded as connected, the road starts at
        // chooseBrain.
        QJsonObject profile = profileWith({"didPickPersona"});
        profile.insert("connectedLanes", QJsonObject{{"frontier", true}});
        writeProfile(profile);
        const ScreenOverrides partners{{"FleetScanConsentView", QUrl()}, {"CastPage", QUrl()}, {"SetupView", QUrl()}};
        Studio studio;
        QVERIFY(studio.show());
        QTRY_VERIFY(studio.settledOn("chooseBrain"));
        QVERIFY(studio.item("chooseBrainView"));
        QTRY_VERIFY(studio.item("lastProbeText")->isVisible());
        QVERIFY(studio.item("starterCard0"));
        QVERIFY(studio.shoot("onboarding-brain-chooser.png"));
        studio.click("skipLink");

        for (const QString &stage : {QStringLiteral("fleetScan"), QStringLiteral("castIntro"), QStringLiteral("setup")}) {
            QTRY_VERIFY2(studio.settledOn(stage), qPrintable(stage));
            studio.click("standInContinue");
        }
        // The steps come on the model's timers and the stage moves on by
        // itself a second after the last: on a busy machine several steps
        // land in one pass and the stage may leave before the test looks
        // again. So each step is seen as it comes, with what it shows.
        QPointer<ConnectionDiagramModel> model;
        // The assignment inside the condition retries until the view exists and its model property
        // yields a ConnectionDiagramModel, for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(studio.item("connectionDiagramView")
                                     && (model = studio.item("connectionDiagramView")
                                                     ->property("model").value<ConnectionDiagramModel *>()),
                                 20000);
        // The step seen on arrival and the button's visibility are recorded first, so each entry
        // in steps pairs with the entry at the same index in buttonShown.
        QList<int> steps{model->revealStep()};
        QList<bool> buttonShown{studio.item("enterWorkshop") && studio.item("enterWorkshop")->isVisible()};
        std::optional<QString> cloudDetail;
        bool shotAtLastStep = false;
        connect(model, &ConnectionDiagramModel::revealStepChanged, model, [&] {
            steps << model->revealStep();
            QQuickItem *button = studio.item("enterWorkshop");
            buttonShown << (button && button->isVisible());
            // At step 5 the fifth node's detail and the screenshot are taken inside the handler,
            // because the stage may leave before a polling check would look again.
            if (model->revealStep() == 5) {
                cloudDetail = model->nodes().at(4).detail;
                shotAtLastStep = studio.shoot("onboarding-connection-diagram.png");
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(steps.contains(5), 10000);
        // Steps may skip but never go back, and must end at 5: for example [1,3,5] passes and
        // [2,1,5] fails. On failure the whole list is printed.
        QVERIFY2(std::is_sorted(steps.cbegin(), steps.cend()) && steps.last() == 5, qPrintable(QDebug::toString(steps)));
        // enterWorkshop must be hidden exactly while the step is 0, and visible from step 1 on.
        for (qsizetype i = 0; i < steps.size(); ++i)
            QCOMPARE(buttonShown.at(i), steps.at(i) >= 1);
        QVERIFY(shotAtLastStep);
        QCOMPARE(cloudDetail, std::optional<QString>("API key set"));
        // The model may already have moved on by itself; enterWorkshop is clicked only if it has
        // not.
        if (model && !model->didAdvance())
            studio.click("enterWorkshop");
        QTRY_VERIFY(studio.settledOn("mainWindow"));
        QCOMPARE(savedProfile().value("didSeeConnectionDiagram"), QJsonValue(true));
        QCOMPARE(savedProfile().value("didChooseBrain"), QJsonValue(true));
        studio.window->close();
        // The endpoint is set to a fixed local address before the fake server goes out of scope,
        // so later tests do not keep its URL.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
    }

    void aRestartResumesAtTheFirstUnfinishedStage()
    {
        const ScreenOverrides partners{{"ChooseBrainView", QUrl()}, {"FleetScanConsentView", QUrl()}};
        {
            // This first studio lives only in the block, so it is gone before the second one reads
            // the profile it left.
            Studio studio;
            QVERIFY(studio.show());
            // Creating the profile and setting the persona through the store moves the router to
            // chooseBrain without going through the sign-up and persona screens.
            studio.app.profileStore().createProfile(QStringLiteral("ann@example.org"), QStringLiteral("email"));
            studio.app.profileStore().setPersona(Persona::student);
            QTRY_VERIFY(studio.settledOn("chooseBrain"));
            studio.click("standInContinue");
            QTRY_VERIFY(studio.settledOn("fleetScan"));
            studio.window->close();
        }
        Studio again;
        QVERIFY(again.show());
        // The fresh studio must show fleetScan, the first unfinished stage, as soon as show
        // returns; this is checked without waiting.
        QVERIFY(again.settledOn("fleetScan"));
        again.window->close();
    }
};

DZ_TEST(OnboardingInStudioTest)
#include "tst_OnboardingInStudio.moc"
