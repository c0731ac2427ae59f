/*
 * Drives the setup page in two hosts. The first test writes a profile, builds the onboarding shell
 * and waits for it to settle on the "setup" stage. It then checks the page's size against the
 * stage layer, saves a screenshot and presses Continue to reach the next stage. The second test
 * also opens the page in the main window's drawer through the reopen-setup notification. It checks
 * that both hosts show the same privacy switch states read from one profile, and that a lane set
 * through the drawer's view model shows on the stage. Each test writes the profile, exposes
 * SetupServices and installs an empty key store before the shell is built.
 */
#include "support/TestMain.h"

#include "Onboarding/OnboardingFixture.h"
#include "SetupRig.h"

#include "App/AppQmlTypes.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QFile>

using namespace SetupTesting;

// The page as the first-run flow's "setup" stage: it fills the window, and
// Continue leads on to the next stage.
class SetupFirstRunStageTest : public QObject
{
    Q_OBJECT
private slots:
    void fillsTheWindowAndContinueLeadsOn()
    {
        // The profile has the first four onboarding flags set, and the test expects the shell to
        // settle on "setup" from it.
        QJsonObject profile = Onboarding::profileWith(Onboarding::flagKeys.mid(0, 4));
        profile.insert("connectedLanes", QJsonObject{{"free", true}});
        Onboarding::writeProfile(profile);
        SetupServices services;
        services.expose();
        SeamsScope seams;
        // Set before the shell exists, so the page already sees an empty key store when it first
        // appears.
        seams->keyStore = emptyKeyStore();
        Onboarding::ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QTRY_VERIFY(rig.settledOn("setup"));
        QQuickItem *page = rig.screen();
        QCOMPARE(page->objectName(), QStringLiteral("setupView"));
        // The whole window but the companion's band at its foot.
        QQuickItem *stage = QmlScene::itemBelow(rig.shell(), "stageLayer");
        QCOMPARE(page->size(), stage->size());
        QCOMPARE(page->width(), 1280.0);
        // The height gets only a range, because the band below the stage takes an unfixed share of
        // the window.
        QVERIFY(page->height() > 600 && page->height() < 800);
        auto *model = page->property("viewModel").value<SetupViewModel *>();
        // Waits up to 30 s for the page's appear work, then for layout, so the screenshot shows
        // the loaded page and not a half-built one.
        QTRY_VERIFY_WITH_TIMEOUT(model->onAppearFinished(), 30000);
        QVERIFY(rig.scene->waitForLayout());
        // The screenshot goes to the artifacts directory, and the test fails if it can't be saved.
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + "/SetupView-first-run.png"));

        QVERIFY(model->canContinue());
        model->pressContinue();
        // Pressing Continue stores didSeeSetup in the saved profile before the shell moves on to
        // connectionDiagram.
        QCOMPARE(Onboarding::savedProfile().value("didSeeSetup").toBool(), true);
        QTRY_VERIFY(rig.settledOn("connectionDiagram"));
    }

    // The stage and the window's setup drawer read the one profile: the
    // privacy card's switches agree.
    void privacySwitchesAgreeInBothHosts()
    {
        // The window scene below is built from ContentView, so the app's QML types must be
        // registered first.
        registerAppQmlTypes();
        QJsonObject profile = Onboarding::profileWith(Onboarding::flagKeys.mid(0, 4));
        profile.insert("connectedLanes", QJsonObject{{"personalize", false}, {"o-learning", true}});
        profile.insert("voiceModeEnabled", false);
        profile.insert("autoSpeakAgentMessages", false);
        Onboarding::writeProfile(profile);
        SetupServices services;
        services.expose();
        SeamsScope seams;
        seams->keyStore = emptyKeyStore();
        // Each name pairs by position with expected, so both lists must keep the same order and
        // length.
        const QStringList switches{"personalizeRowSwitch", "oLearningRowSwitch", "contributeRowSwitch",
                                   "localOnlySwitch", "voiceGuidanceSwitch", "autoSpeakRowSwitch", "handsFreeSwitch"};
        const QList<bool> expected{false, true, false, false, true, false, false};
        // Reads the checked state of every named switch under the given page, in the order of
        // switches.
        auto shown = [&](QQuickItem *page) {
            QList<bool> values;
            for (const QString &name : switches)
                values << QmlScene::itemBelow(page, name)->property("checked").toBool();
            return values;
        };

        Onboarding::ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QTRY_VERIFY(rig.settledOn("setup"));
        QQuickItem *stagePage = rig.screen();
        QTRY_VERIFY_WITH_TIMEOUT(stagePage->property("viewModel").value<SetupViewModel *>()->onAppearFinished(), 30000);
        QCOMPARE(shown(stagePage), expected);

        // A second host: the main window at 1280 by 800, with a plain white canvas in place of the
        // real one.
        QmlScene window("ContentView { width: 1280; height: 800;"
                        " mainCanvas: Component { Rectangle { color: 'white' } } }",
                        {1280, 800});
        QVERIFY_SCENE(window);
        // The window answers this notification by showing the setup page in its drawer, which the
        // test then finds by object name at 480 wide.
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        QQuickItem *drawerPage = nullptr;
        QTRY_VERIFY((drawerPage = window.find("setupView")));
        QCOMPARE(drawerPage->width(), 480.0);
        QTRY_VERIFY_WITH_TIMEOUT(drawerPage->property("viewModel").value<SetupViewModel *>()->onAppearFinished(), 30000);
        QCOMPARE(shown(drawerPage), expected);

        // A turn in the drawer shows on the stage at once.
        drawerPage->property("viewModel").value<SetupViewModel *>()->setLane("contribute", true);
        // Polls the stage's switch, because the change reaches the other host through the shared
        // profile and not through this call's return.
        QTRY_VERIFY(QmlScene::itemBelow(stagePage, "contributeRowSwitch")->property("checked").toBool());
    }
};

DZ_TEST(SetupFirstRunStageTest)
#include "tst_SetupInFirstRun.moc"
