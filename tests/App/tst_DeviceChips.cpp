/*
 * Tests the device chips at two levels. DeviceChipTextTest passes values straight into
 * DeviceChipText's formatting functions through data rows. DeviceChipsTest drives the DeviceChips
 * view model through a MainCanvasState, with fake inputs: a memory rig, a private sound server, a
 * fake paired phone and a local port. Each DeviceChipsTest slot attaches the chips with
 * setCanvasState and attaches a service to the canvas. It then changes the fake input and waits
 * for the chip's properties with QTRY or QCoro::waitFor, because updates arrive asynchronously.
 */
#include "CanvasRig.h"
#include "DeviceRigs.h"

#include "Fleet/FleetFakes.h"
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/FakeServiceBrowser.h"
#include "support/PatientWaits.h"
#include "support/PrivateSoundServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/DeviceChipText.h"
#include "App/DeviceChips.h"
#include "App/MainCanvasState.h"
#include "App/PhoneWebAppServer.h"
#include "Capture/GlassesContextService.h"
#include "Core/AppPaths.h"
#include "Core/Colours.h"
#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/MobileAppServerService.h"
#include "Fleet/iPhoneComputeService.h"
#include "Platform/Endpoints.h"
#include "Platform/UserDefaults.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using Capabilities = iPhoneComputeService::Capabilities;
using Speaker = HomePodRoutingService::HomePodDevice;

// Registers the struct so QTest::addColumn<Capabilities> and QFETCH can carry it through a data
// row's QVariant.
Q_DECLARE_METATYPE(Capabilities)

namespace {

// Expected tooltip whenever the glasses chip is not showing a recent scene, shared by several rows
// of glasses_data.
const QString connectGlassesHelp =
    "Connect Meta glasses. When paired as audio, voice capture auto-tags glasses-live for training.";

// embedDim is fixed at 512, which the iPhone tooltip prints as "embed(512)". battery is a
// fraction, so 0.85 reads as 85% in labels.
Capabilities phoneWith(bool stt, bool embed, bool llm, double battery)
{
    Capabilities capabilities;
    capabilities.sttAvailable = stt;
    capabilities.embedAvailable = embed;
    capabilities.embedDim = 512;
    capabilities.llmAvailable = llm;
    capabilities.batteryLevel = battery;
    return capabilities;
}

// Port 0 makes the OS pick an unused port. The probe is destroyed on return, which releases the
// port so the caller can bind it later.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

} // namespace

// The chips' words, from the services' published values.
class DeviceChipTextTest : public QObject
{
    Q_OBJECT
private slots:
    // Free memory shows one decimal and total shows whole GB, so 15.9 prints as 16. Free values
    // below zero, above total or NaN are printed as they are, not clamped.
    void memoryFigures_data()
    {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<double>("totalGB");
        QTest::addColumn<QString>("figures");
        QTest::newRow("normal") << 12.34 << 64.0 << "12.3/64GB";
        QTest::newRow("critical") << 1.5 << 8.0 << "1.5/8GB";
        QTest::newRow("total rounds") << 3.2 << 15.9 << "3.2/16GB";
        QTest::newRow("negative free") << -1.0 << 8.0 << "-1.0/8GB";
        QTest::newRow("free above total") << 10.0 << 8.0 << "10.0/8GB";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 8.0 << "nan/8GB";
    }
    void memoryFigures()
    {
        QFETCH(double, freeGB);
        QFETCH(double, totalGB);
        QFETCH(QString, figures);
        QCOMPARE(DeviceChipText::memoryFigures(freeGB, totalGB), figures);
    }

    // The tooltip always ends in ". ". The "Last evicted" sentence is added only when evicted is
    // non-empty, so the ok and low rows keep a trailing space.
    void memoryTooltip_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("evicted");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("ok") << "RAM OK" << "full" << "" << "System memory · RAM OK · recommended: full. ";
        QTest::newRow("evicted") << "RAM critical" << "cloudOnly" << "qwen3:14b"
                                 << "System memory · RAM critical · recommended: cloudOnly. Last evicted: qwen3:14b.";
        QTest::newRow("low") << "RAM low" << "smallLocal" << "" << "System memory · RAM low · recommended: smallLocal. ";
    }
    void memoryTooltip()
    {
        QFETCH(QString, label);
        QFETCH(QString, mode);
        QFETCH(QString, evicted);
        QFETCH(QString, tooltip);
        QCOMPARE(DeviceChipText::memoryTooltip(label, mode, evicted), tooltip);
    }

    // shortScene keeps at most the first four whitespace-separated words, joined by single spaces.
    // For example, "\na\tred\r\nmug  on a desk\n" gives "a red mug on".
    void shortScene_data()
    {
        QTest::addColumn<QVariant>("caption"); // none while invalid
        QTest::addColumn<QString>("shown");
        QTest::newRow("five words, loose blanks") << QVariant("  one  two three four five ")
                                                  << "one two three four";
        QTest::newRow("tabs and line breaks") << QVariant("\na\tred\r\nmug  on a desk\n")
                                              << "a red mug on";
        QTest::newRow("blanks only") << QVariant(" \n ") << "";
        QTest::newRow("none") << QVariant() << "";
        // 2048 copies of "word " make 10240 characters, and the result still stops at four words.
        QTest::newRow("10 KB") << QVariant(QString("word ").repeated(2048)) << "word word word word";
    }
    void shortScene()
    {
        QFETCH(QVariant, caption);
        QFETCH(QString, shown);
        // An invalid QVariant becomes std::nullopt, so the "none" row tests an absent caption
        // rather than an empty string.
        const std::optional<QString> text = caption.isValid() ? std::optional(caption.toString()) : std::nullopt;
        QCOMPARE(DeviceChipText::shortScene(text), shown);
    }

    // Only the newest (last) caption counts, and only while recent is true. An empty last caption
    // falls back to "connect". A blanks-only caption still reads "seeing " with nothing after it.
    // Seeing rows set only the capsule flags (0011), paired sets disc and capsule active (0110),
    // and live sets all four.
    void glasses_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("recent");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("looks"); // disc live, disc active, capsule active, capsule green
        const QString seeing = "Glasses connected · seeing ";
        QTest::newRow("nothing") << false << false << false << QStringList() << "connect" << connectGlassesHelp
                                 << "0000";
        QTest::newRow("paired") << true << false << false << QStringList() << "paired" << connectGlassesHelp << "0110";
        QTest::newRow("live") << true << true << false << QStringList() << "live" << connectGlassesHelp << "1111";
        QTest::newRow("seeing, newest last")
            << false << false << true << QStringList{"an old scene", "a red mug on a wooden desk"}
            << "seeing a red mug on" << seeing + "a red mug on a wooden desk" << "0011";
        QTest::newRow("blank caption still sees") << false << false << true << QStringList{"   "} << "seeing "
                                                  << seeing + "   " << "0011";
        QTest::newRow("empty caption") << false << false << true << QStringList{""} << "connect" << connectGlassesHelp
                                       << "0000";
        QTest::newRow("caption no longer recent") << false << false << false << QStringList{"a cat"} << "connect"
                                                  << connectGlassesHelp << "0000";
        QTest::newRow("live and seeing") << true << true << true << QStringList{"a cat"} << "seeing a cat"
                                         << seeing + "a cat" << "1111";
    }
    void glasses()
    {
        QFETCH(bool, paired);
        QFETCH(bool, live);
        QFETCH(bool, recent);
        QFETCH(QStringList, captions);
        QFETCH(QString, status);
        QFETCH(QString, tooltip);
        QFETCH(QString, looks);
        const DeviceChipText::GlassesLooks shown = DeviceChipText::glassesLooks(paired, live, recent, captions);
        QCOMPARE(shown.status, status);
        QCOMPARE(shown.tooltip, tooltip);
        // Encodes the four flags as a '1'/'0' string, so one QCOMPARE checks them all and prints a
        // readable mismatch.
        const auto bit = [](bool on) { return on ? u'1' : u'0'; };
        QCOMPARE(QString() + bit(shown.discLive) + bit(shown.discActive) + bit(shown.capsuleActive)
                     + bit(shown.capsuleGreen),
                 looks);
    }

    // The battery percent is truncated (0.999 gives 99) and capped at 100 (1.5 gives 100). A
    // negative or NaN battery drops the battery part; 0 still shows 🔋0%. A phone with nothing
    // available gives an empty label.
    void capChipLabel_data()
    {
        QTest::addColumn<Capabilities>("phone");
        QTest::addColumn<QString>("label");
        QTest::newRow("everything") << phoneWith(true, true, true, 0.85) << "STT·emb·ack·🔋85%";
        QTest::newRow("cut, not rounded") << phoneWith(true, true, true, 0.999) << "STT·emb·ack·🔋99%";
        QTest::newRow("empty battery") << phoneWith(false, false, true, 0) << "ack·🔋0%";
        QTest::newRow("nothing") << phoneWith(false, false, false, -1) << "";
        QTest::newRow("above full") << phoneWith(false, false, false, 1.5) << "🔋100%";
        QTest::newRow("not a number")
            << phoneWith(true, false, false, std::numeric_limits<double>::quiet_NaN()) << "STT";
    }
    void capChipLabel()
    {
        QFETCH(Capabilities, phone);
        QFETCH(QString, label);
        QCOMPARE(DeviceChipText::capChipLabel(phone), label);
    }

    // The tooltip names the device, then each capability with the embed dimension, then the
    // battery. It then adds the fixed routing note.
    void iphoneTooltip()
    {
        Capabilities phone = phoneWith(true, true, true, 0.85);
        phone.device = "Studio iPhone";
        QCOMPARE(DeviceChipText::iphoneHelpText(phone),
                 QStringLiteral("iPhone compute server reachable · Studio iPhone · STT · embed(512) · LLM · 🔋85%. "
                                "STT + embed always; quick-LLM only for short replies (≤ 200 chars). Substantive "
                                "Designer work routes to Mac / Zode1 / Cloud — Apple's 3B on-device model is generic, "
                                "not persona-trained."));
        // A 1024-character device name is kept whole. A NaN battery drops the battery part, so the
        // capability list ends at "LLM. ".
        phone.device = QString(1024, u'x');
        phone.batteryLevel = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(DeviceChipText::iphoneHelpText(phone).contains(phone.device + " · STT · embed(512) · LLM. "));
    }

    void speakerMenu()
    {
        // Two speakers share the name "Kitchen", and the fourth has an empty name and no third
        // field.
        const QList<Speaker> speakers{{1, "Kitchen", "a", true}, {2, "Kitchen", "b", true}, {3, "Den", "c", true},
                                      {4, "", std::nullopt, true}};
        QStringList rows;
        for (const auto &item : DeviceChipText::speakerMenu(speakers, QStringLiteral("Kitchen")))
            rows << QStringLiteral("%1 %2 %3").arg(item.id).arg(item.title, item.symbol);
        // The active mark matches by name, not id, so both Kitchen entries are marked. The
        // empty-named speaker keeps an empty title, hence the two spaces in "4  hifispeaker".
        QCOMPARE(rows, (QStringList{"1 Kitchen · active checkmark.circle.fill", "2 Kitchen · active checkmark.circle.fill",
                                    "3 Den hifispeaker", "4  hifispeaker"}));
        // With no active name, no title gains the " · active" suffix.
        QCOMPARE(DeviceChipText::speakerMenu(speakers, std::nullopt).first().title, QStringLiteral("Kitchen"));
    }
};

// The chips' view model over the real services, their inputs faked.
class DeviceChipsTest : public QObject
{
    Q_OBJECT
private slots:
    // Without any services on the canvas, every shown flag is false and the glasses chip reads
    // "connect". openPhoneWebApp opens nothing without a mobile app server, while
    // openGlassesConnect still shows the connect sheet.
    void absentServicesGiveThePlainForms()
    {
        MainCanvasState canvas;
        DeviceChips chips;
        chips.setCanvasState(&canvas);
        QVERIFY(!chips.memoryShown());
        QVERIFY(!chips.iphoneShown());
        QVERIFY(!chips.homePodShown());
        QCOMPARE(chips.glassesStatus(), QStringLiteral("connect"));
        QVERIFY(!chips.phoneAppRunning());
        chips.openPhoneWebApp();
        QVERIFY(!canvas.showingMobileInstall());
        chips.openGlassesConnect();
        QVERIFY(canvas.showingGlassesConnect());
    }

    void memoryFollowsTheGuard()
    {
        MemoryRig rig;
        // setMemory takes total then free, so 64 and 12.34 produce the figures "12.3/64GB".
        rig.setMemory(64, 12.34);
        MemoryPressureGuard guard(rig.options());
        MainCanvasState canvas;
        DeviceChips chips;
        chips.setCanvasState(&canvas);
        canvas.setMemGuard(&guard);
        QVERIFY(!chips.memoryShown()); // no snapshot yet
        QSignalSpy looks(&chips, &DeviceChips::looksChanged);
        // The guard only publishes once started, so memoryShown is polled with QTRY and
        // looksChanged must have fired at least once.
        guard.start();
        QTRY_VERIFY(chips.memoryShown());
        QVERIFY(looks.count() > 0);
        QCOMPARE(chips.memoryFigures(), QStringLiteral("12.3/64GB"));
        QCOMPARE(chips.memorySymbol(), QStringLiteral("memorychip"));
        QCOMPARE(chips.memoryTint(), MemoryPressureGuard::color(MemoryPressureGuard::Pressure::normal));
        QVERIFY(!chips.memoryCloudOnly());
        QCOMPARE(chips.memoryTooltip(), QStringLiteral("System memory · RAM OK · recommended: full. "));

        rig.setMemory(8, 1.5);
        // The new figures are awaited only after the source raises the critical level. Symbol,
        // tint, cloud-only flag and tooltip then all follow the critical pressure.
        rig.source->raise(MemoryPressureSource::Level::critical);
        QTRY_COMPARE(chips.memoryFigures(), QStringLiteral("1.5/8GB"));
        QCOMPARE(chips.memorySymbol(), QStringLiteral("memorychip.fill"));
        QCOMPARE(chips.memoryTint(), MemoryPressureGuard::color(MemoryPressureGuard::Pressure::critical));
        QVERIFY(chips.memoryCloudOnly());
        QCOMPARE(chips.memoryTooltip(), QStringLiteral("System memory · RAM critical · recommended: cloudOnly. "));
    }

    void glassesFollowTheRouterAndTheScene()
    {
        PrivateSoundServer sound;
        QVERIFY(sound.isRunning());
        // Points the sound-server tool endpoint at pactl so the router talks to the private server
        // and its null sinks.
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        QVERIFY(sound.addNullSink("desk", "Desk Speakers"));
        QVERIFY(sound.addNullSink("glasses", "Ray-Ban Meta"));
        // With the desk sink as default, the glasses are not the output, so the chip starts at
        // "connect".
        QVERIFY(sound.setDefaultSink("desk"));
        // Clears the learning directory so no scene caption left by an earlier run changes the
        // status.
        QDir(AppPaths::learningDir()).removeRecursively();
        GlassesAudioRouter router;
        GlassesContextService context(AppPaths::learningDir());
        MainCanvasState canvas;
        canvas.setGlassesAudio(&router);
        canvas.setGlassesContext(&context);
        DeviceChips chips;
        chips.setCanvasState(&canvas);
        QCOMPARE(chips.glassesStatus(), QStringLiteral("connect"));

        QVERIFY(sound.setDefaultSink("glasses"));
        // Probing directly after switching the default sink makes "live" readable at once, without
        // polling.
        QCoro::waitFor(router.probeNow(false));
        QCOMPARE(chips.glassesStatus(), QStringLiteral("live"));
        QVERIFY(chips.glassesDiscLive() && chips.glassesDiscActive() && chips.glassesActive() && chips.glassesGreen());

        // The tab in the caption shows that the status collapses whitespace to four words, while
        // the tooltip keeps the caption raw.
        writeGlassesScene("a red mug on a\twooden desk");
        context.attach();
        QTRY_COMPARE(chips.glassesStatus(), QStringLiteral("seeing a red mug on"));
        QCOMPARE(chips.glassesTooltip(), QStringLiteral("Glasses connected · seeing a red mug on a\twooden desk"));
        chips.openGlassesConnect();
        QVERIFY(canvas.showingGlassesConnect());
    }

    void thePhoneWebAppChipStartsTheServer()
    {
        const quint16 port = freePort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
        // The static factory is set only while this canvas is built and is cleared right after, so
        // it does not carry over to later canvases.
        MainCanvasState::setMobileAppServerFactory(&PhoneWebAppServer::make);
        auto canvas = std::make_unique<MainCanvasState>();
        MainCanvasState::setMobileAppServerFactory({});
        auto *server = qobject_cast<MobileAppServerService *>(canvas->mobileAppServer());
        QVERIFY(server);
        DeviceChips chips;
        chips.setCanvasState(canvas.get());

        // A port taken by someone else: the server fails and the chip keeps "start".
        auto blocker = std::make_unique<QTcpServer>();
        // The blocker holds the port first. Opening the app still shows the install sheet, but the
        // server records an error and the chip does not report it running.
        QVERIFY(blocker->listen(QHostAddress::Any, port));
        chips.openPhoneWebApp();
        QVERIFY(canvas->showingMobileInstall());
        QTRY_VERIFY(!server->lastError().isEmpty());
        QVERIFY(!chips.phoneAppRunning());

        // Hiding the sheet and releasing the port lets the second open start the server on the
        // same port.
        canvas->setShowingMobileInstall(false);
        blocker.reset();
        chips.openPhoneWebApp();
        QVERIFY(canvas->showingMobileInstall());
        QTRY_VERIFY(chips.phoneAppRunning());
    }

    void theIPhoneChipShowsWhileThePhoneIsReachable()
    {
        PairedPhone phone;
        MainCanvasState canvas;
        canvas.setIphoneCompute(&phone.service);
        DeviceChips chips;
        chips.setCanvasState(&canvas);
        QVERIFY(!chips.iphoneShown());

        // ablePhone is the fake phone's capability reply, which yields the full label with an 85%
        // battery.
        QVERIFY(phone.find(ablePhone));
        QTRY_VERIFY(chips.iphoneShown());
        QCOMPARE(chips.iphoneLabel(), QStringLiteral("STT·emb·ack·🔋85%"));
        QVERIFY(!chips.iphoneThrottled());
        QVERIFY(chips.iphoneTooltip().startsWith("iPhone compute server reachable · Studio iPhone · STT · embed(512)"
                                                 " · LLM · 🔋85%. "));

        // Hot: only the symbol changes.
        QJsonObject hot = ablePhone;
        // Only the thermal state changes and the battery stays at 0.85, so the chip stays shown
        // with the same label while the throttled flag turns on.
        hot["device_state"] = QJsonObject{{"battery_level", 0.85}, {"thermal", "serious"}};
        // clear() drops the earlier /capabilities reply so the fake answers with the hot one.
        phone.phone.on("GET", "/capabilities").clear().respondJson(hot);
        // The probe is awaited, so the chip's state can be checked without QTRY.
        QCoro::waitFor(phone.service.probeCapabilities());
        QVERIFY(chips.iphoneShown());
        QVERIFY(chips.iphoneThrottled());

        // Let go of: no chip.
        phone.service.detach();
        QVERIFY(!chips.iphoneShown());
    }

    void theSpeakerMenuFollowsTheRouting()
    {
        PrivateSoundServer sound;
        QVERIFY(sound.isRunning());
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        // The desk sink is tagged as internal, and with only it present the chip stays hidden
        // after a refresh.
        QVERIFY(sound.addNullSink("desk", "Desk Speakers", {{"device.form_factor", "internal"}}));
        QVERIFY(sound.setDefaultSink("desk"));
        HomePodRoutingService routing;
        MainCanvasState canvas;
        canvas.setHomePod(&routing);
        DeviceChips chips;
        chips.setCanvasState(&canvas);
        QCoro::waitFor(routing.refresh());
        QVERIFY(!chips.homePodShown()); // no AirPlay speaker

        QVERIFY(sound.addNullSink("kitchen", "Kitchen HomePod"));
        QVERIFY(sound.addNullSink("lounge", "Lounge Apple TV"));
        // After the two new sinks appear, the menu lists exactly those two, in the order the
        // asserts expect.
        QCoro::waitFor(routing.refresh());
        QVERIFY(chips.homePodShown());
        QVERIFY(!chips.homePodRouted());
        QCOMPARE(chips.homePodOutputName(), QString());
        const QVariantList menu = chips.speakerMenu();
        QCOMPARE(menu.size(), 2);
        QCOMPARE(menu.at(0).toMap().value("title").toString(), QStringLiteral("Kitchen HomePod"));
        QCOMPARE(menu.at(0).toMap().value("symbol").toString(), QStringLiteral("hifispeaker"));

        // Chooses a speaker by the id taken from the menu's first entry, the way a menu click
        // would.
        chips.chooseSpeaker(menu.at(0).toMap().value("id").toInt());
        QTRY_VERIFY(chips.homePodRouted());
        QCOMPARE(chips.homePodOutputName(), QStringLiteral("Kitchen HomePod"));
        QCOMPARE(chips.speakerMenu().at(0).toMap().value("title").toString(), QStringLiteral("Kitchen HomePod · active"));
        QCOMPARE(chips.speakerMenu().at(0).toMap().value("symbol").toString(),
                 QStringLiteral("checkmark.circle.fill"));

        // Returning to built-in speakers clears the routed state and the output name.
        chips.backToBuiltInSpeakers();
        QTRY_VERIFY(!chips.homePodRouted());
        QCOMPARE(chips.homePodOutputName(), QString());
    }
};

DZ_TEST(DeviceChipTextTest)
DZ_TEST(DeviceChipsTest)

#include "tst_DeviceChips.moc"
