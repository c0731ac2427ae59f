/*
 * Runs HomePodRoutingService against a private sound server through pactl. The server holds six
 * null sinks with chosen descriptions and properties, plus a null source, and its default sink is
 * desk. Tests check which sinks are offered and switch the default sink, reading the result back
 * with pactl. They also cover the built-in output, polling and control tools that are missing or
 * broken. Every service takes its waits from m_clock, a SteppedWaits, so the 5 s poll and the 3 s
 * tool timeout only pass when a test elapses them.
 */
#include "support/FakeTools.h"
#include "support/PrivateSoundServer.h"
#include "support/SteppedWaits.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "VoiceOutput/HomePodRoutingService.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// Runs pactl with the arguments for up to 10 s and returns its trimmed standard output, or its
// standard error when errors is set.
QString pactlText(const QStringList &arguments, bool errors = false)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(errors ? process.readAllStandardError() : process.readAllStandardOutput()).trimmed();
}

QString defaultSink()
{
    return pactlText({QStringLiteral("get-default-sink")});
}

// Turns each offered device into "name uid kind", with "-" for a missing uid or a non-AirPlay
// device, so the whole list compares as strings.
QStringList offered(const HomePodRoutingService &service)
{
    QStringList rows;
    for (const HomePodRoutingService::HomePodDevice &device : service.availableHomePods())
        rows << QStringLiteral("%1 %2 %3").arg(device.name, device.uid.value_or(QStringLiteral("-")),
                                                device.isAirPlay ? QStringLiteral("AirPlay") : QStringLiteral("-"));
    return rows;
}

// A property map given to three sinks so they carry a raop.ip entry.
const QMap<QString, QString> raop{{QStringLiteral("raop.ip"), QStringLiteral("192.0.2.7")}};

} // namespace

// Speakers on a sound server of the test's own: null sinks with the
// descriptions and properties the routing reads.
class AudioRoutingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSoundServer> m_server;
    // A stepped clock shared by every service in this class; time moves only when a test calls
    // elapse.
    SteppedWaits m_clock;

    // Returns the first offered device with that name, or nullopt.
    std::optional<HomePodRoutingService::HomePodDevice> speaker(const HomePodRoutingService &service,
                                                                 const QString &name)
    {
        for (const auto &device : service.availableHomePods()) {
            if (device.name == name)
                return device;
        }
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        // The routing endpoint is set to plain "pactl" so the service talks to the private server
        // the same way pactlText does.
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        m_server = std::make_unique<PrivateSoundServer>();
        QVERIFY(m_server->isRunning());
        QVERIFY(m_server->addNullSink(QStringLiteral("desk"), QStringLiteral("Desk Speakers")));
        QVERIFY(m_server->addNullSink(QStringLiteral("kitchen"), QStringLiteral("Kitchen HomePod")));
        QVERIFY(m_server->addNullSink(QStringLiteral("livingroom"), QStringLiteral("Living Room Apple TV")));
        QVERIFY(m_server->addNullSink(QStringLiteral("applespeaker"), QStringLiteral("Apple Speaker"), raop));
        QVERIFY(m_server->addNullSink(QStringLiteral("lounge"), QStringLiteral("AirPlay Lounge"), raop));
        QVERIFY(m_server->addNullSink(QStringLiteral("bedroom"), QStringLiteral("Bedroom"), raop));
        // A source with a microphone name, which must never appear among the offered speakers.
        QVERIFY(m_server->addNullSource(QStringLiteral("homepodmic"), QStringLiteral("HomePod_Microphone")));
        QVERIFY(m_server->setDefaultSink(QStringLiteral("desk")));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        // Set again before each test because brokenToolsAreFailedReads points the endpoint at fake
        // tools, and earlier tests move the default sink.
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        QVERIFY(m_server->setDefaultSink(QStringLiteral("desk")));
    }

    // HomePods and Apple TVs by name wherever they are; AirPlay speakers
    // whose name says Apple or AirPlay; never a microphone.
    void listsTheSpeakers()
    {
        // Expected: kitchen and livingroom are offered for their descriptions alone. applespeaker
        // and lounge qualify through raop.ip together with their descriptions. bedroom has raop.ip
        // but a plain description and is left out, as are desk and the source.
        HomePodRoutingService service(m_clock.waits());
        QCoro::waitFor(service.refresh());
        QCOMPARE(offered(service), (QStringList{"Kitchen HomePod kitchen -", "Living Room Apple TV livingroom -",
                                                "Apple Speaker applespeaker AirPlay",
                                                "AirPlay Lounge lounge AirPlay"}));
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("Desk Speakers"));
        QVERIFY(!service.isRoutedToHomePod());
        QCOMPARE(service.lastError(), std::nullopt);
        // The ids are the server's own indexes.
        const QString shortList = pactlText({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        // Lines of "list short sinks" begin with the index, a tab and the name, so the kitchen row
        // must start with the id the service reported.
        QVERIFY2(shortList.contains(QStringLiteral("%1\tkitchen\t").arg(speaker(service, "Kitchen HomePod")->id)),
                 qPrintable(shortList));
    }

    void routesToASpeakerAndBack()
    {
        HomePodRoutingService service(m_clock.waits());
        QCoro::waitFor(service.refresh());
        const auto kitchen = speaker(service, QStringLiteral("Kitchen HomePod"));
        QVERIFY(kitchen);
        QVERIFY(QCoro::waitFor(service.route(*kitchen)));
        QCOMPARE(service.lastError(), std::nullopt);
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("Kitchen HomePod"));
        QVERIFY(service.isRoutedToHomePod());
        QCOMPARE(defaultSink(), QStringLiteral("kitchen"));

        const auto lounge = speaker(service, QStringLiteral("AirPlay Lounge"));
        QVERIFY(QCoro::waitFor(service.route(*lounge)));
        QCOMPARE(defaultSink(), QStringLiteral("lounge"));
        QVERIFY(service.isRoutedToHomePod());

        // A speaker that went away meanwhile: the server's own words.
        HomePodRoutingService::HomePodDevice gone = *kitchen;
        gone.id = 4000;
        // Index 4000 is treated as one the server does not have; pactl's own stderr for that
        // switch is the expected tail of lastError.
        const QString serverError = pactlText({QStringLiteral("set-default-sink"), QStringLiteral("4000")}, true);
        QVERIFY(!serverError.isEmpty());
        QVERIFY(!QCoro::waitFor(service.route(gone)));
        // A failed switch leaves the default sink and the current name at the lounge sink.
        QCOMPARE(service.lastError(), std::optional<QString>(QStringLiteral("Could not switch output: ") + serverError));
        QCOMPARE(defaultSink(), QStringLiteral("lounge"));
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("AirPlay Lounge"));

        // The next switch that works clears the error.
        QVERIFY(QCoro::waitFor(service.route(*kitchen)));
        QCOMPARE(service.lastError(), std::nullopt);
    }

    void builtInOutput()
    {
        HomePodRoutingService service(m_clock.waits());
        // Before the card sink exists, no sink qualifies as built-in.
        QVERIFY(!QCoro::waitFor(service.routeToBuiltIn()));
        QCOMPARE(service.lastError(), std::optional<QString>("No built-in output found."));

        // device.api alsa and device.bus pci mark this sink as built-in, and the default moves to
        // kitchen first so the switch is a real change.
        QVERIFY(m_server->addNullSink(QStringLiteral("card"), QStringLiteral("Built-in Audio Analog Stereo"),
                                      {{QStringLiteral("device.api"), QStringLiteral("alsa")},
                                       {QStringLiteral("device.bus"), QStringLiteral("pci")}}));
        QVERIFY(m_server->setDefaultSink(QStringLiteral("kitchen")));
        QVERIFY(QCoro::waitFor(service.routeToBuiltIn()));
        QCOMPARE(service.lastError(), std::nullopt);
        QCOMPARE(defaultSink(), QStringLiteral("card"));
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("Built-in Audio Analog Stereo"));
        QVERIFY(!service.isRoutedToHomePod());
    }

    // The polls follow the server every 5 s, keep the last switching error,
    // and live through the server going away and coming back.
    void pollsFollowTheServer()
    {
        HomePodRoutingService service(m_clock.waits());
        // A switch to the absent index 4000 fails before polling starts, so lastError is already
        // set and later polls must keep it unchanged.
        QVERIFY(!QCoro::waitFor(service.route({4000, QStringLiteral("Gone"), std::nullopt, true})));
        const std::optional<QString> error = service.lastError();
        QVERIFY(error);
        service.start();
        QVERIFY(service.isPolling());
        // No elapse is needed here: the first read after start comes without stepping the clock.
        QTRY_COMPARE(service.currentOutputDeviceName(), std::optional<QString>("Desk Speakers"));

        QVERIFY(m_server->setDefaultSink(QStringLiteral("livingroom")));
        // One 5 s step lets the next poll run and pick up the new default sink.
        QVERIFY(m_clock.elapse(5s));
        QTRY_COMPARE(service.currentOutputDeviceName(), std::optional<QString>("Living Room Apple TV"));
        QVERIFY(service.isRoutedToHomePod());
        QCOMPARE(service.lastError(), error);

        const QByteArray server = qgetenv("PULSE_SERVER");
        // Pointing PULSE_SERVER at a socket that doesn't exist makes pactl fail to connect. That
        // failed read empties the speaker list but keeps the current name, the routed flag and the
        // error.
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        QVERIFY(m_clock.elapse(5s));
        QTRY_VERIFY(service.availableHomePods().isEmpty());
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("Living Room Apple TV"));
        QVERIFY(service.isRoutedToHomePod());
        QCOMPARE(service.lastError(), error);

        // With the server restored, the next 5 s poll brings back all four speakers.
        qputenv("PULSE_SERVER", server);
        QVERIFY(m_clock.elapse(5s));
        QTRY_COMPARE(service.availableHomePods().size(), 4);
        service.stop();
        QVERIFY(!service.isPolling());
        // After stop, no wait is left pending on the clock.
        QTRY_VERIFY(m_clock.pending().isEmpty());
    }

    // A control tool that is missing, hangs or prints what is not JSON: a
    // failed read leaves the names alone; a switch says what went wrong.
    void brokenToolsAreFailedReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("switchError"); // empty: the switch goes through
        QTest::newRow("missing") << "missing" << "could not start /nonexistent/pactl";
        QTest::newRow("hangs") << "hangs" << "timed out";
        // Only reading the sinks needs JSON, so with malformed output the switch still goes
        // through.
        QTest::newRow("malformed JSON") << "malformed" << "";
        QTest::newRow("no server") << "fails" << "Connection failure: Connection refused";
    }
    void brokenToolsAreFailedReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, switchError);
        HomePodRoutingService service(m_clock.waits());
        QCoro::waitFor(service.refresh());
        // The real tool first fills the list with four speakers, so an empty list afterwards shows
        // the broken read cleared it.
        QCOMPARE(service.availableHomePods().size(), 4);

        FakeTools tools;
        if (kind == QLatin1String("missing")) {
            TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("/nonexistent/pactl"));
        } else {
            FakeTools::Tool &tool = tools.add(QStringLiteral("pactl"));
            if (kind == QLatin1String("hangs"))
                tool.sleepUntilTerminated();
            else if (kind == QLatin1String("fails"))
                tool.printError(QStringLiteral("Connection failure: Connection refused")).exitWith(1);
            else
                tool.printLine(QStringLiteral("[{\"index\": 0, \"name\": \"kitchen\", \"description\": "));
            TempHome::overrideEndpoint(Endpoints::soundServerTool, tool.install());
        }
        bool refreshed = false;
        // The refresh runs in a coroutine that sets a flag, so the test can step the clock while
        // the read is waiting on the tool.
        const auto refresh = [&]() -> QCoro::Task<> {
            co_await service.refresh();
            refreshed = true;
        };
        auto refreshing = refresh();
        // A hung tool is ended when its 3 s have passed, one read after the other.
        while (kind == QLatin1String("hangs") && !refreshed && m_clock.elapse(3s, 2s)) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(refreshed, 20000);
        QVERIFY(service.availableHomePods().isEmpty());
        QCOMPARE(service.currentOutputDeviceName(), std::optional<QString>("Desk Speakers"));

        bool switched = true;
        bool done = false;
        const auto body = [&]() -> QCoro::Task<> {
            // A switch to index 1 with uid "kitchen"; every kind except malformed must fail with
            // its own error.
            switched = co_await service.route({1, QStringLiteral("Kitchen HomePod"), QStringLiteral("kitchen"), false});
            done = true;
        };
        auto task = body();
        if (kind == QLatin1String("hangs"))
            QVERIFY(m_clock.elapse(3s));
        QTRY_VERIFY(done);
        QCOMPARE(switched, switchError.isEmpty());
        if (switched)
            return;
        QVERIFY(service.lastError());
        // Only the start of the message is compared, the fixed prefix plus the expected text,
        // because the tool's output may add more.
        QVERIFY2(service.lastError()->startsWith(QStringLiteral("Could not switch output: ") + switchError),
                 qPrintable(*service.lastError()));
    }
};

DZ_TEST(AudioRoutingTest)
#include "tst_AudioRouting.moc"
