/*
 * Integration tests that put the companion chip inside the real shell and studio windows. ShellRig
 * opens each first-run screen from a profile written beforehand, Studio shows the full window at
 * its default size, and RodozizUvezirApp supplies the chat engine the ambient popover sends to.
 * One FakeHttpServer held by the class serves /route for every test, set up through TempHome in
 * initTestCase, so chat turns can be counted and their bodies read. init clears profiles and the
 * saved chip centre, so each screen follows only from the flags a test writes.
 */
#include "CompanionChipRig.h"
#include "StudioRig.h"

#include "support/Contrast.h"
#include "support/CoveredControls.h"
#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Platform/Endpoints.h"

#include <QDebug>

using namespace Onboarding;
using namespace std::chrono_literals;

namespace {

QRectF sceneRectOf(const QQuickItem *item)
{
    // Item bounds in window coordinates, so rects of items under different parents can be
    // compared.
    return item->mapRectToScene(item->boundingRect());
}

// The chip the shell shows, or null while it shows none.
QQuickItem *shownChip(QQuickItem *from)
{
    // A missing loader and a loader with no item both give null, so QTRY loops can wait for the
    // chip to come or to go.
    QQuickItem *loader = QmlScene::itemBelow(from, "companionChip");
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}

QStringList routedTexts(const FakeHttpServer &router, qsizetype from = 0)
{
    // Collects the text field of each /route body from index from onward; passing a count taken
    // earlier skips turns sent by earlier tests.
    QStringList texts;
    for (const FakeHttpServer::Request &request : router.requestsTo("/route").mid(from))
        texts << request.json().value("text").toString();
    return texts;
}

} // namespace

// The chip where the studio shows it: over each first-run screen inside the
// real shell, over the main window until the chat landing has been used, and
// its questions answered by the real chat engine.
class CompanionChipInStudioTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_router;

private slots:
    void initTestCase()
    {
        // Points the routing daemon at the fake server, which answers every /route POST with one
        // fixed reply that the chat tests search for.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_router.baseUrl().toString());
        m_router.on("POST", "/route").respondJson({{"text", "A lane is a road to a model."}});
    }
    void init()
    {
        // Each test starts with no profile and no saved chip position.
        removeProfileFiles();
        forgetChipPosition();
    }
    void cleanupTestCase() { removeProfileFiles(); }

    void overEachFirstRunScreen_data()
    {
        // Each row writes the flags that bring the shell to one first-run screen. It also gives
        // the bubble line expected there and a control of that screen beside the chip. The none
        // marker writes no profile, which leaves sign-up.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QString>("control");
        QTest::newRow("sign-up") << QStringList{"none"} << "signUp"
                                 << "Just your email — we'll never share it. It lives on this machine only."
                                 << "emailField";
        QTest::newRow("brain") << QStringList{"didPickPersona"} << "chooseBrain"
                               << "Pick the brain that fits your machine. You can change later — your hardware decides "
                                  "what works best."
                               << "standInContinue";
        QTest::newRow("fleet scan") << QStringList{"didPickPersona", "didChooseBrain"} << "fleetScan"
                                    << "I can map this machine and your network, so I know where models can run. "
                                       "Skip it if you'd rather not."
                                    << "standInContinue";
        QTest::newRow("cast") << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan"} << "castIntro"
                              << "This is Designer. She plans, designs, builds, and ships. Tap her face to hear her "
                                 "voice."
                              << "standInContinue";
        QTest::newRow("setup") << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan", "didSeeCastIntro"}
                               << "setup" << "Skip any lane you don't want. I work without a network."
                               << "standInContinue";
        // The first five stage flags lead to the connection diagram.
        QTest::newRow("diagram") << stageFlags().mid(0, 5) << "connectionDiagram"
                                 << "This is how your tokens travel: this machine first, the cloud only where you "
                                    "connected it."
                                 << "standInContinue";
    }
    void overEachFirstRunScreen()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, screen);
        QFETCH(QString, control);
        // The none marker leaves the profile file absent.
        if (flags != QStringList{"none"})
            writeProfile(profileWith(flags));
        const ScreenOverrides partners{{"ChooseBrainView", QUrl()}, {"FleetScanConsentView", QUrl()},
                                       {"CastPage", QUrl()},        {"SetupView", QUrl()},
                                       {"ConnectionDiagramView", QUrl()},
                                       {"ContentView", fixtureUrl("MainWindowProbe.qml")},
                                       {"AppAnnotationLayer", QUrl()}};
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        // Waits for the shell to settle on the screen the flags select before looking for the
        // chip.
        QTRY_VERIFY(rig.settledOn(screen));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = shownChip(rig.shell())));
        QQuickItem *bubble = QmlScene::itemBelow(chip, "bubbleCopy");
        QTEST(bubble->property("text").toString(), "bubble");
        // On first-run screens the chip shows its bubble form, never the ambient one.
        QVERIFY(!chip->property("model").value<QObject *>()->property("ambient").toBool());

        QQuickWindow &window = rig.scene->window();
        QmlScene::waitForLayoutOf(chip);
        const QRectF placed = sceneRectOf(chip);
        // Centred at x 640, with its bottom 36 above the foot at 764 of the 800-high scene.
        QCOMPARE(placed.bottom(), 800.0 - 36);
        QCOMPARE(placed.center().x(), 640.0);
        // The chip and its line take a band of their own: the screen ends above it.
        QQuickItem *stageLayer = QmlScene::itemBelow(rig.shell(), "stageLayer");
        QVERIFY2(sceneRectOf(stageLayer).bottom() <= placed.top(),
                 qPrintable(QDebug::toString(sceneRectOf(stageLayer)) + QDebug::toString(placed)));
        const double worst = Contrast::worstBehind(window, bubble);
        QVERIFY2(worst >= Contrast::required(bubble), qPrintable(QString::number(worst)));

        // The chip answers nothing but a long press; the screen's own
        // control beside it still takes the click.
        rig.scene->click(QmlScene::centreOf(QmlScene::itemBelow(chip, "onboardingChip")));
        QTest::qWait(200);
        // A plain click on the chip leaves the screen and the popover as they were.
        QVERIFY(rig.settledOn(screen));
        QVERIFY(!chip->property("model").value<QObject *>()->property("popoverOpen").toBool());
        QQuickItem *target = rig.inWindow(control);
        QVERIFY(target);
        // The control lies outside the chip's rect, so the click reaches it: the email field takes
        // focus, and any other control moves the shell on.
        QVERIFY(!sceneRectOf(target).intersects(placed));
        rig.scene->click(QmlScene::centreOf(target));
        if (control == QLatin1String("emailField"))
            QTRY_VERIFY(target->hasActiveFocus());
        else
            QTRY_VERIFY(!rig.settledOn(screen));
    }

    void overThePersonaPickerInTheStudio()
    {
        // An empty flag list gives the persona picker in the full studio. The chip must keep off
        // the skip link, and the caption marks the second of seven steps.
        writeProfile(profileWith({}));
        Studio studio;
        QVERIFY(studio.show());
        QTRY_VERIFY(studio.settledOn("personaPicker"));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = shownChip(studio.window->contentItem())));
        QCOMPARE(QmlScene::itemBelow(chip, "bubbleCopy")->property("text").toString(),
                 QStringLiteral("Tell me how you'll use the studio — I'll tune the agents and Setup to fit. You can "
                                "change it anytime."));
        QVERIFY(!sceneRectOf(chip).intersects(sceneRectOf(studio.item("skipLink"))));
        QCOMPARE(studio.item("stepCaption")->property("text").toString(), QStringLiteral("DAZEROR · STEP 2 OF 7"));
        // Waits half a second before the screenshot.
        QTest::qWait(500);
        QVERIFY(studio.shoot("companion-chip-persona-picker.png"));
        studio.window->close();
    }

    // The real first-run screens at the window's default size: the chip and
    // its line take the band at the foot, and no control of the screen lies
    // under them, however long the screen.
    void theRealScreensKeepClearOfTheChip_data()
    {
        // The same screens in the full studio window, plus the persona picker, which the shell
        // test does not cover.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("screen");
        QTest::newRow("sign-up") << QStringList{"none"} << "signUp";
        QTest::newRow("persona") << QStringList{} << "personaPicker";
        QTest::newRow("brain") << QStringList{"didPickPersona"} << "chooseBrain";
        QTest::newRow("fleet scan") << QStringList{"didPickPersona", "didChooseBrain"} << "fleetScan";
        QTest::newRow("cast") << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan"} << "castIntro";
        QTest::newRow("setup") << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan", "didSeeCastIntro"}
                               << "setup";
        QTest::newRow("diagram") << stageFlags().mid(0, 5) << "connectionDiagram";
    }
    void theRealScreensKeepClearOfTheChip()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, screen);
        if (flags != QStringList{"none"})
            writeProfile(profileWith(flags));
        Studio studio;
        QVERIFY(studio.show());
        // The checks hold at the window's default 1440 × 900.
        QCOMPARE(studio.window->size(), QSize(1440, 900));
        QTRY_VERIFY(studio.settledOn(screen));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = shownChip(studio.window->contentItem())));
        QTest::qWait(500);
        QmlScene::waitForLayoutOf(chip);
        // The chip must lie inside the window, and CoveredControls must find no control under it;
        // the names it finds are printed on failure.
        QVERIFY(CoveredControls::insideWindow(chip));
        const QStringList under = CoveredControls::controlsUnder(chip);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(", ")));
        QVERIFY(studio.shoot(QStringLiteral("companion-chip-%1.png").arg(screen)));
        studio.window->close();
    }

    // The main window at the chat landing: the chip stands clear of every
    // landing control, and goes when the landing has been used.
    void overTheChatLanding_data()
    {
        // Two ways to use the landing: typing and sending a brief, or opening the design plane.
        QTest::addColumn<bool>("sendsABrief");
        QTest::newRow("a brief") << true;
        QTest::newRow("the design plane") << false;
    }
    void overTheChatLanding()
    {
        QFETCH(bool, sendsABrief);
        // All stage flags lead past the first-run screens to the main window, where the chip shows
        // the chatLanding stage.
        writeProfile(profileWith(stageFlags()));
        Studio studio;
        QVERIFY(studio.show());
        QTRY_VERIFY(studio.settledOn("mainWindow"));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = shownChip(studio.window->contentItem())));
        QCOMPARE(chip->property("stage").toString(), QStringLiteral("chatLanding"));
        QTRY_VERIFY(studio.item("briefField") && studio.item("briefField")->isVisible());
        QTest::qWait(500);
        QmlScene::waitForLayoutOf(chip);

        QStringList controls{"briefField", "sendAndOpenButton", "openPlaneButton"};
        // Adds starterChip0, starterChip1 and so on until a name is missing; more than three names
        // means at least one starter chip was found.
        for (int i = 0; studio.item("starterChip" + QString::number(i)); ++i)
            controls << "starterChip" + QString::number(i);
        QVERIFY(controls.size() > 3);
        const QRectF placed = sceneRectOf(chip);
        for (const QString &name : controls) {
            const QRectF control = sceneRectOf(studio.item(name));
            QVERIFY2(!control.intersects(placed),
                     qPrintable(name + QDebug::toString(control) + " under the chip " + QDebug::toString(placed)));
        }
        QQuickItem *bubble = QmlScene::itemBelow(chip, "bubbleCopy");
        QCOMPARE(bubble->property("text").toString(),
                 QStringLiteral("Type a brief or pick a chip. I'll help you think it through first."));
        const double worst = Contrast::worstBehind(*studio.window, bubble);
        QVERIFY2(worst >= Contrast::required(bubble), qPrintable(QString::number(worst)));
        // Only the brief row takes the shot, so the two rows write one file.
        if (sendsABrief)
            QVERIFY(studio.shoot("companion-chip-chat-landing.png"));

        if (sendsABrief) {
            studio.click("briefEditor");
            QTRY_VERIFY(studio.item("briefEditor")->hasActiveFocus());
            typeInto(studio.window, QStringLiteral("hello"));
            studio.click("sendAndOpenButton");
        } else {
            studio.click("openPlaneButton");
        }
        // Using the landing either way saves didSeeChatLanding, after which the loader holds no
        // chip.
        QTRY_VERIFY(savedProfile().value("didSeeChatLanding").toBool());
        QTRY_VERIFY(!shownChip(studio.window->contentItem()));
        studio.window->close();
    }

    // Questions from the ambient chip's popover, answered by the studio's
    // own chat engine through the loopback routing daemon.
    void questionsReachTheCompanion()
    {
        RodozizUvezirApp app;
        ChatViewModel &chat = app.chat();
        auto scene = chipScene("design");
        QVERIFY_SCENE(*scene);
        CompanionChipModel *model = chipModelOf(*scene);
        // The scene's model must hold the very engine of this app, compared by address.
        QCOMPARE(model->chat(), &chat);
        QQuickWindow *window = &scene->window();
        const auto openPopover = [&] {
            if (!model->popoverOpen())
                scene->click(QmlScene::centreOf(scene->find("ambientChip")));
            QQuickItem *field = nullptr;
            QTRY_VERIFY((field = QmlScene::itemBelow(window->contentItem(), "questionField")) && field->isVisible());
            QTRY_VERIFY(field->hasActiveFocus());
        };
        // Earlier turns of this class went to the same daemon.
        const qsizetype before = m_router.requestsTo("/route").size();
        // Waits until exactly routed new /route requests have arrived since the test began and the
        // engine has stopped sending.
        const auto turnEnds = [&](int routed) {
            QTRY_COMPARE(m_router.requestsTo("/route").size() - before, routed);
            QTRY_VERIFY(!chat.isSending());
        };

        // A conversation of an earlier test may be back from disk.
        const auto replies = [&] {
            return std::count_if(chat.messages().cbegin(), chat.messages().cend(), [](const auto &message) {
                return message.body().contains(QStringLiteral("A lane is a road to a model."));
            });
        };
        // Counted once at the start, so only replies this test brings are seen by hasReply.
        const auto repliesBefore = replies();
        const auto hasReply = [&] { return replies() > repliesBefore; };

        // Blank: nothing goes, nothing closes, nothing is lost.
        openPopover();
        // Whitespace alone: Return leaves the popover open and the text in the box, and no request
        // goes out within 300 ms.
        model->setQuestion(QStringLiteral("   \n"));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(model->popoverOpen());
        QCOMPARE(model->question(), QStringLiteral("   \n"));
        QTest::qWait(300);
        QVERIFY(routedTexts(m_router, before).isEmpty());

        // Typed, then Return twice: one question, trimmed, to the companion.
        model->setQuestion(QString());
        // Typed as key events, so the question reaches the model through the field.
        typeInto(window, QStringLiteral(" what is a lane? "));
        QCOMPARE(model->question(), QStringLiteral(" what is a lane? "));
        // The first Return sends: the popover closes, the box empties and the chat targets the
        // companion before any reply comes. The second Return comes with the popover shut, and
        // turnEnds(1) proves it sends nothing more.
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(!model->popoverOpen());
        QCOMPARE(model->question(), QString());
        QCOMPARE(chat.targetAgent(), QStringLiteral("companion"));
        QVERIFY(!hasReply());
        QTest::keyClick(window, Qt::Key_Return);
        turnEnds(1);
        const QJsonObject routed = m_router.requestsTo("/route").at(before).json();
        // The routed text is trimmed of the spaces typed around it and goes to the companion
        // agent.
        QCOMPARE(routed.value("text").toString(), QStringLiteral("what is a lane?"));
        QCOMPARE(routed.value("agent").toString(), QStringLiteral("companion"));
        QTRY_VERIFY(hasReply());
        QCOMPARE(chat.targetAgent(), QStringLiteral("companion"));

        // The canned rows send their prompts, never their labels.
        const QList<std::pair<int, QString>> canned{{3, "Help me connect a stronger LLM lane."},
                                                    {1, "Where do I find the design tools?"}};
        int sent = 1;
        for (const auto &[row, prompt] : canned) {
            openPopover();
            scene->click(QmlScene::centreOf(
                QmlScene::itemBelow(window->contentItem(), "cannedQuestion" + QString::number(row))));
            QTRY_VERIFY(!model->popoverOpen());
            turnEnds(++sent);
            QCOMPARE(routedTexts(m_router).last(), prompt);
        }

        // A long question goes whole.
        model->setQuestion(QString(100'000, QLatin1Char('q')));
        model->sendQuestion();
        QCOMPARE(model->question(), QString());
        turnEnds(++sent);
        QCOMPARE(routedTexts(m_router).last().size(), 100'000);
    }

    // A question sent while a turn runs is the engine's to drop; the chip
    // empties its box and says nothing.
    void aQuestionDuringATurnIsDropped()
    {
        FakeHttpServer slow;
        // A second server answers after two seconds, so the first turn is still running when the
        // second question is sent.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, slow.baseUrl().toString());
        slow.on("POST", "/route").respondJson({{"text", "Thinking slowly."}}).after(2s);
        RodozizUvezirApp app;
        CompanionChipModel model;
        model.setChat(&app.chat());
        model.setQuestion(QStringLiteral("first"));
        model.sendQuestion();
        QTRY_VERIFY(app.chat().isSending());
        model.setQuestion(QStringLiteral("second"));
        // The second send empties the box even though the engine drops it, and only first reaches
        // the server.
        model.sendQuestion();
        QCOMPARE(model.question(), QString());
        QTRY_VERIFY(!app.chat().isSending());
        QTest::qWait(300);
        QCOMPARE(routedTexts(slow), QStringList{"first"});
        // Points the endpoint back at the class's server for the tests that follow.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_router.baseUrl().toString());
    }
};

DZ_TEST(CompanionChipInStudioTest)
#include "tst_CompanionChipInStudio.moc"
