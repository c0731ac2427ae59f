/*
 * Starts the whole app with a profile file that stops just before the fleet scan, and runs its
 * scan against the loopback network. The test presses scan and then continue in the main window,
 * looking items up by name each time. It then checks that the snapshot and the consent reach the
 * app's profile store and that the onboarding shell moves on to the cast intro.
 */
#include "FleetScanRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Core/QmlScene.h"

#include <QJsonDocument>
#include <QQuickWindow>
#include <QTest>

using namespace FleetScanRig;

// The consent stage as a new user meets it in the studio's window: after the
// brain chooser, before the cast page.
class FleetScanInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aNewUserMapsTheFleetAndMovesOn()
    {
        // The app support folder is made first, so the profile file can be written into it before
        // the app reads it.
        AppPaths::ensureAppSupport();
        // Persona and brain are marked done and every later stage unseen, so the app opens at the
        // consent stage.
        writeFile(ProfileStore::profilePath(),
                  QJsonDocument(QJsonObject{{"email", "ann@example.org"},
                                            {"didPickPersona", true},
                                            {"didChooseBrain", true},
                                            {"didSeeFleetScan", false},
                                            {"didSeeCastIntro", false},
                                            {"didSeeSetup", false},
                                            {"didSeeConnectionDiagram", false}})
                      .toJson());
        LoopbackLan lan;
        RodozizUvezirApp app;
        // The scan options are replaced before the window is shown, so the scan the user starts
        // uses the loopback network.
        app.fleetScan().options() = lan.options();
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window, 20000));
        // Items are looked up afresh on every call, so views the shell creates or removes later
        // are found or missed correctly.
        const auto item = [window](const QString &name) { return QmlScene::itemBelow(window->contentItem(), name); };
        const auto click = [&](const QString &name) {
            QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(item(name)));
        };

        QTRY_VERIFY_WITH_TIMEOUT(item("fleetScanConsentView"), 10000);
        QVERIFY(!item("onboardingStandIn"));
        click("scanButton");
        // The count is read and the screenshot taken only once the continue button is visible and
        // the done pane is fully faded in.
        QTRY_VERIFY_WITH_TIMEOUT(item("continueButton") && item("continueButton")->isVisible()
                                     && item("donePhase")->opacity() == 1.0,
                                 15000);
        QCOMPARE(item("countLine")->property("text").toString(), QStringLiteral("6 devices found · 1 compute peer"));
        QVERIFY(window->grabWindow().save(screenshotPath("fleet-consent-in-studio.png")));

        click("continueButton");
        QTRY_VERIFY_WITH_TIMEOUT(!item("fleetScanConsentView"), 10000);
        QCOMPARE(app.profileStore().profile()->fleetSnapshot, app.fleetScan().lastSnapshot());
        QVERIFY(app.profileStore().profile()->didConsentToFleetScan);
        auto *shell = window->findChild<QQuickItem *>(QStringLiteral("onboardingShell"));
        // The stage moves on only after the consent view has gone, and the cast intro is the next
        // stage shown.
        QTRY_COMPARE(shell->property("shownStage").toString(), QStringLiteral("castIntro"));
        window->close();
    }
};

DZ_TEST(FleetScanInStudioTest)
#include "tst_FleetScanInStudio.moc"
