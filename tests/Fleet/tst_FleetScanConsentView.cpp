/*
 * Drives the fleet-scan consent view in a QML scene and checks what it shows and what it writes to
 * the profile. Each test builds a ConsentRig, which first readies a profile and exposes the store
 * and the scan service to QML, then loads the view. The test presses named items or calls the
 * model directly, and reads three things: the model's phase, the texts of named items and the
 * stored profile. The scan runs against a loopback network whose `ip` calls and progress can be
 * inspected, so a test can tell whether any scanning happened at all.
 */
#include "FleetScanRig.h"

#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlEnvironment.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Core/QmlScene.h"
#include "Fleet/FleetScanConsentModel.h"

#include <QTest>

using namespace FleetScanRig;

namespace {

// A user at the fleet-scan stage, the consent view over the real store and
// a scan of the loopback network, in a window of the studio's least size.
struct ConsentRig
{
    ProfileStore store;
    FleetScanService service;
    std::unique_ptr<QmlScene> scene;

    explicit ConsentRig(FleetScanService::Options options)
        : service(std::move(options))
    {
        // Creating the profile, choosing a persona and marking the brain chosen are the steps that
        // come before this stage, so the profile sits where the view expects it.
        store.createProfile(QStringLiteral("ann@example.org"), QStringLiteral("email"));
        store.setPersona(Persona::explorer);
        store.markBrainChosen(std::nullopt, std::nullopt);
        // Both objects are exposed under these names before the scene is built, so the view can
        // reach them as it loads.
        QmlEnvironment::expose(store, "ProfileStore");
        QmlEnvironment::expose(service, "FleetScanService");
        scene = std::make_unique<QmlScene>("FleetScanConsentView { objectName: 'view'; width: 1280; height: 800 }",
                                           QSize(1280, 800), QColor(0, 0, 0));
    }

    // The model is read through the view's own property, so the test acts on the same instance the
    // view is bound to.
    FleetScanConsentModel *model() const { return scene->find("view")->property("model").value<FleetScanConsentModel *>(); }
    QQuickItem *item(const QString &name) const { return scene->find(name); }
    // The press lands at the centre of the named item, so the item must be on screen and not
    // covered by another.
    void click(const QString &name) { scene->click(QmlScene::centreOf(item(name))); }
    // The phase's pane alone on screen, fully faded in.
    bool showsOnly(const QString &phase) const
    {
        for (const QString &pane : {QStringLiteral("intro"), QStringLiteral("scanning"), QStringLiteral("done")}) {
            QQuickItem *shown = item(pane + QStringLiteral("Phase"));
            // The wanted pane fails unless its opacity is exactly 1.0, so a pane still fading in
            // counts as not shown; every other pane fails if it is visible at all, even when fully
            // transparent.
            if (pane == phase ? shown->opacity() != 1.0 : shown->isVisible())
                return false;
        }
        // Pane names and the model's phase strings must agree, e.g. "done" selects "donePhase" and
        // must also be the model's phase.
        return model()->phase() == phase;
    }
    // Every named text reads at its WCAG ratio against what is drawn behind it.
    void checkContrast(const QStringList &texts, const QString &shot)
    {
        for (const QString &name : texts) {
            QQuickItem *text = item(name);
            // A missing, hidden or empty text fails here with its name, before any contrast is
            // measured.
            QVERIFY2(text && text->isVisible() && !text->property("text").toString().isEmpty(), qPrintable(name));
            const double worst = Contrast::worstBehind(scene->window(), text);
            // The required ratio comes from the item itself, and a failure reports the name and
            // the measured ratio, e.g. "introBody: 3.2:1".
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }
        // The screenshot is only saved once every text has passed, since a failed QVERIFY2 returns
        // from the function first.
        QVERIFY(scene->window().grabWindow().save(screenshotPath(shot)));
    }
};

} // namespace

// The consent stage on its own: what each phase shows, and that nothing
// reaches the profile before one of the two final presses.
class FleetScanConsentViewTest : public QObject
{
    Q_OBJECT
private slots:
    void skippingRecordsOnlyThatTheStepWasSeen()
    {
        LoopbackLan lan;
        ConsentRig rig(lan.options());
        QVERIFY2(rig.scene->ready(), qPrintable(rig.scene->errors()));
        QVERIFY(rig.showsOnly("intro"));
        QCOMPARE(rig.item("introBody")->property("text").toString(),
                 QStringLiteral("O can run on more than this machine. Let it map your hardware — this machine's "
                                "processor, GPU and memory, plus the devices on your network — so it knows "
                                "everywhere it can think."));
        QCOMPARE(rig.item("machineFeatureSubtitle")->property("text").toString(),
                 QStringLiteral("Processor · GPU · memory · storage"));
        rig.checkContrast({"introTitle", "introBody", "machineFeatureTitle", "machineFeatureSubtitle",
                           "nearbyFeatureTitle", "nearbyFeatureSubtitle", "peersFeatureTitle", "peersFeatureSubtitle",
                           "privacyLine", "skipButtonText", "scanButtonText"},
                          "fleet-consent-1-intro.png");

        rig.click("skipButton");
        QVERIFY(rig.store.profile()->didSeeFleetScan);
        QVERIFY(!rig.store.profile()->didConsentToFleetScan);
        QVERIFY(!rig.store.profile()->fleetSnapshot);
        // No `ip` call at all shows that skipping never started a scan, not even reading the
        // neighbour table.
        QVERIFY(lan.tools.calls("ip").isEmpty());
        QVERIFY(!rig.service.hasLastSnapshot());
    }

    void scanningShowsTheStepsThenWhatWasFound()
    {
        // The network is built with a step named "sweep" that is held until the test opens it
        // below, so the scanning phase stays up long enough to be checked.
        LoopbackLan lan(QStringLiteral("sweep"));
        ConsentRig rig(lan.options());
        QVERIFY2(rig.scene->ready(), qPrintable(rig.scene->errors()));

        rig.click("scanButton");
        QTRY_VERIFY(rig.showsOnly("scanning"));
        QQuickItem *progress = rig.item("progressLine");
        QTRY_COMPARE(progress->property("text").toString(), QStringLiteral("Sweeping the local network…"));
        // The opacity is polled as well as the text, so the contrast check and the screenshot see
        // the line fully faded in.
        QTRY_COMPARE(progress->opacity(), 1.0);
        rig.checkContrast({"scanningTitle", "progressLine"}, "fleet-consent-2-scanning.png");
        QVERIFY(!rig.store.profile()->didSeeFleetScan);

        lan.tools.open("sweep");
        // The longer timeout covers the scan's probes, which run only after the sweep is released.
        QTRY_VERIFY_WITH_TIMEOUT(rig.showsOnly("done"), 15000);
        // Six devices are this machine plus five neighbours; the one neighbour that answers as an
        // Ollama server is the single compute peer.
        QCOMPARE(rig.item("countLine")->property("text").toString(), QStringLiteral("6 devices found · 1 compute peer"));
        QCOMPARE(rig.item("machineTitle")->property("text").toString(), QStringLiteral("ws"));
        // The subtitle is the machine's tier, the processor name followed by memory in decimal GB:
        // 17,179,869,184 bytes are shown as 17 GB.
        QCOMPARE(rig.item("machineSubtitle")->property("text").toString(), QStringLiteral("AMD Ryzen 7 7700 · 17 GB"));
        rig.checkContrast({"doneTitle", "countLine", "machineTitle", "machineSubtitle", "brainHint", "continueButtonText"},
                          "fleet-consent-3-done.png");
        // Seeing the result records nothing yet.
        QVERIFY(!rig.store.profile()->didSeeFleetScan);

        rig.click("continueButton");
        // The profile is copied once after the press, so all the checks below read the same state.
        const Profile profile = *rig.store.profile();
        QVERIFY(profile.didSeeFleetScan && profile.didConsentToFleetScan);
        QCOMPARE(profile.fleetSnapshot, rig.service.lastSnapshot());
        QVERIFY(profile.fleetSnapshot->consented);
        // A second store, built fresh here, sees the same snapshot, so the consent goes into the
        // store's saved profile and not only into this rig's copy.
        QCOMPARE(ProfileStore().profile()->fleetSnapshot, rig.service.lastSnapshot());
    }

    void aLoneMachineWithoutATierShowsItsSummary()
    {
        // With the `ip` endpoint set to a path that does not exist, only this machine is found.
        TempHome::overrideEndpoint(Endpoints::ipTool, QStringLiteral("/nonexistent/ip"));
        FleetScanService::Options options;
        // The host facts hold no processor name or memory, so no tier can be built and the
        // subtitle falls back to the GPU name.
        options.hostFacts = [] {
            HostFacts facts;
            facts.gpuName = QStringLiteral("Intel UHD 770");
            facts.hostName = QStringLiteral("ws");
            return facts;
        };
        ConsentRig rig(options);
        QVERIFY2(rig.scene->ready(), qPrintable(rig.scene->errors()));
        rig.click("scanButton");
        QTRY_VERIFY(rig.showsOnly("done"));
        QCOMPARE(rig.item("countLine")->property("text").toString(), QStringLiteral("1 device found"));
        QCOMPARE(rig.item("machineSubtitle")->property("text").toString(), QStringLiteral("Intel UHD 770"));
        // The buttons of a phase gone do nothing.
        rig.model()->skip();
        rig.model()->scan();
        QVERIFY(!rig.store.profile()->didSeeFleetScan);
        QVERIFY(rig.showsOnly("done"));
    }

    // The rows cover singular and plural for devices and for peers, and dropping the peer part at
    // zero peers; zero devices reads as plural.
    void countLine_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("peers");
        QTest::addColumn<QString>("line");
        QTest::newRow("two peers among five") << 5 << 2 << "5 devices found · 2 compute peers";
        QTest::newRow("one peer") << 6 << 1 << "6 devices found · 1 compute peer";
        QTest::newRow("no peer") << 3 << 0 << "3 devices found";
        QTest::newRow("this machine alone") << 1 << 0 << "1 device found";
        QTest::newRow("nothing") << 0 << 0 << "0 devices found";
    }
    void countLine()
    {
        QFETCH(int, nodes);
        QFETCH(int, peers);
        FleetSnapshot snapshot;
        // The first `peers` nodes run Ollama, e.g. with 6 nodes and 1 peer only node "0" does,
        // giving "6 devices found · 1 compute peer".
        for (int i = 0; i < nodes; ++i) {
            FleetNode node;
            node.id = QString::number(i);
            node.runsOllama = i < peers;
            snapshot.nodes << node;
        }
        QTEST(FleetScanConsentModel::countLine(snapshot), "line");
    }
};

DZ_TEST(FleetScanConsentViewTest)
#include "tst_FleetScanConsentView.moc"
