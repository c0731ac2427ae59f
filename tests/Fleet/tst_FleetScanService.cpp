#include "FleetScanRig.h"

#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Fleet/FleetScanService.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>

using namespace FleetScanRig;
using namespace std::chrono_literals;

namespace {

// The display name falls back to the address, and the MAC is the fifth space-separated field of
// that address's neighbour line.
FleetNode lanNode(const QString &address, const QString &kind, bool runsOllama, const QString &name = {})
{
    FleetNode node;
    node.id = address;
    node.displayName = name.isEmpty() ? address : name;
    node.kind = kind;
    node.reachable = true;
    node.ipAddress = address;
    node.macAddress = neighbourLine(address).section(' ', 4, 4);
    node.runsOllama = runsOllama;
    return node;
}

// Nodes as their stored JSON, so a difference shows in the test's output.
QStringList described(const QList<FleetNode> &nodes)
{
    QStringList texts;
    for (const FleetNode &node : nodes)
        texts << QString::fromUtf8(QJsonDocument(node.toJson()).toJson(QJsonDocument::Compact));
    return texts;
}

// Every value the service publishes while it runs.
struct ProgressLines : QObject
{
    QStringList lines;
    // The recording lambda holds the service by reference, so a recorder must go before its
    // service; in these tests it is declared after the service for that reason.
    explicit ProgressLines(FleetScanService &service)
    {
        connect(&service, &FleetScanService::progressLineChanged, this,
                [this, &service] { lines << service.progressLine(); });
    }
};

} // namespace

// The consented scan over a local network of loopback fakes.
class FleetScanServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void mapsThisMachineTheNeighboursAndTheirOllamaServers()
    {
        LoopbackLan lan;
        FleetScanService service(lan.options());
        ProgressLines progress(service);
        SignalRecorder recorder(&service);

        QElapsedTimer clock;
        clock.start();
        const FleetSnapshot snapshot = QCoro::waitFor(service.scan());
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(snapshot.nodes.size(), 6);
        const FleetNode machine = snapshot.nodes.first();
        QCOMPARE(machine.id, QStringLiteral("this-mac"));
        QCOMPARE(machine.kind, QStringLiteral("thisMac"));
        QCOMPARE(machine.displayName, QStringLiteral("ws"));
        QVERIFY(!machine.runsOllama);
        // Nodes after this machine's are compared as compact JSON in table order, and only the
        // router both runs Ollama and is the gateway, which makes it a "gpuBox" with a "Router ·"
        // name.
        QCOMPARE(described(snapshot.nodes.mid(1)),
                 described({lanNode("127.0.0.2", "gpuBox", true, "Router · 127.0.0.2"),
                                   lanNode("127.0.0.3", "lanDevice", false), lanNode("127.0.0.4", "lanDevice", false),
                                   lanNode("127.0.0.5", "lanDevice", false), lanNode("127.0.0.10", "lanDevice", false)}));
        QVERIFY(snapshot.consented);
        // The timestamp may sit either side of now by up to a minute.
        QVERIFY(std::abs(snapshot.scannedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(snapshot.gpuPeerCount(), 1);

        QCOMPARE(progress.lines, (QStringList{"Reading this machine…", "Sweeping the local network…",
                                              "Probing for compute peers…", "Found 6 devices."}));
        QCOMPARE(service.lastSnapshot(), snapshot);
        QCOMPARE(service.lastSnapshotJSON(), snapshot.bridgeJSON());
        QVERIFY(!service.isScanning());
        // The scanning flag changes twice, on and then off, and the snapshot is published once at
        // the end.
        QCOMPARE(recorder.count("isScanningChanged"), 2);
        QCOMPARE(recorder.count("lastSnapshotChanged"), 1);

        // The silent host holds the scan for one probe deadline, no longer.
        QVERIFY2(elapsed >= 1400 && elapsed < 7500, qPrintable(QString::number(elapsed)));
        // The tool is asked exactly twice, for the neighbour table first and the gateway second.
        QCOMPARE(lan.tools.calls("ip"), (QList<QStringList>{neighbourArguments, gatewayArguments}));
        // Each loopback server gets one model-list request and nothing else.
        for (FakeHttpServer *server : {&lan.router, &lan.notOllama, &lan.silent}) {
            QCOMPARE(server->requestsTo("/api/tags").size(), 1);
            QVERIFY(server->unexpected().isEmpty());
        }
    }

    void withoutTheToolOnlyThisMachineIsFound()
    {
        FleetScanService::Options options;
        // The host facts are empty and no tool is installed, so only this machine is found, under
        // the fallback name "This machine", with the singular "device".
        options.hostFacts = [] { return HostFacts(); };
        FleetScanService service(options);
        ProgressLines progress(service);
        const FleetSnapshot snapshot = QCoro::waitFor(service.scan());

        QCOMPARE(snapshot.nodes.size(), 1);
        QCOMPARE(snapshot.nodes.first().displayName, QStringLiteral("This machine"));
        QCOMPARE(progress.lines.last(), QStringLiteral("Found 1 device."));
        QCOMPARE(service.progressLine(), QStringLiteral("Found 1 device."));
    }

    void aToolThatNeverExitsIsEndedAtFiveSeconds()
    {
        FakeTools tools;
        FakeTools::Tool &ip = tools.add("ip");
        // The tool never exits by itself, so each of its two calls runs until it is ended at five
        // seconds; 9500 ms is two such limits less 5% for timers that fire early.
        ip.sleepUntilTerminated();
        TempHome::overrideEndpoint(Endpoints::ipTool, ip.install());
        FleetScanService::Options options;
        options.hostFacts = &workstation;
        FleetScanService service(options);

        QElapsedTimer clock;
        clock.start();
        const FleetSnapshot snapshot = QCoro::waitFor(service.scan());
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(snapshot.nodes.size(), 1);
        QCOMPARE(tools.calls("ip").size(), 2);
        // Once for the neighbours, once for the gateway.
        QVERIFY2(elapsed >= 9500 && elapsed < 50000, qPrintable(QString::number(elapsed)));
    }

    // A large table probes in rounds of 64, each bounded by the probe deadline.
    void probesRunAtMostSixtyFourAtOnce()
    {
        FakeTools tools;
        QStringList addresses;
        for (int i = 1; i <= 70; ++i)
            addresses << QStringLiteral("127.0.1.%1").arg(i);
        QList<qint64> arrivals;
        QElapsedTimer clock;
        std::vector<std::unique_ptr<FakeHttpServer>> servers;
        for (const QString &address : addresses) {
            // Every server after the first shares the first one's port, so the service's single
            // Ollama port reaches all 70 addresses.
            servers.push_back(servers.empty() ? std::make_unique<FakeHttpServer>(address)
                                              : std::make_unique<FakeHttpServer>(address, servers.front()->port()));
            servers.back()->on("GET", "/api/tags").neverAnswer();
            connect(servers.back().get(), &FakeHttpServer::requestReceived, this,
                    [&] { arrivals << clock.elapsed(); });
        }
        installIp(tools, addresses, {});
        FleetScanService::Options options;
        options.hostFacts = &workstation;
        options.ollamaPort = servers.front()->port();
        FleetScanService service(options);
        // The probing time is counted from the moment the probing line is published, not from the
        // start of the scan.
        qint64 probingStarted = -1;
        connect(&service, &FleetScanService::progressLineChanged, this, [&] {
            if (service.progressLine() == QLatin1String("Probing for compute peers…"))
                probingStarted = clock.elapsed();
        });

        clock.start();
        const FleetSnapshot snapshot = QCoro::waitFor(service.scan());
        const qint64 probing = clock.elapsed() - probingStarted;

        // 71 nodes are this machine plus the 70 table entries, each of which is kept even though
        // its probe times out.
        QCOMPARE(snapshot.nodes.size(), 71);
        QCOMPARE(service.progressLine(), QStringLiteral("Found 71 devices."));
        QCOMPARE(arrivals.size(), 70);
        // The first 64 go out together; the 65th waits for one of them to
        // give up, a deadline after the first went out (a slow machine may
        // take a while to send the 64, which the deadline does not wait on).
        const qint64 firstRound = arrivals.at(63) - arrivals.first();
        const qint64 wait = arrivals.at(64) - arrivals.first();
        QVERIFY2(wait >= 1000 && firstRound < wait,
                 qPrintable(QStringLiteral("first round %1 ms, the 65th after %2 ms").arg(firstRound).arg(wait)));
        // Two rounds of one deadline each.
        QVERIFY2(probing >= 2850 && probing < 15000, qPrintable(QString::number(probing)));
        for (const auto &server : servers)
            QCOMPARE(server->requests().size(), 1);
    }

    void thisMachinesNode_data()
    {
        QTest::addColumn<HostFacts>("facts");
        QTest::addColumn<FleetNode>("node");

        FleetNode full;
        full.id = "this-mac";
        full.displayName = "ws";
        full.kind = "thisMac";
        full.reachable = true;
        full.cpu = "AMD Ryzen 7 7700";
        full.cpuCores = 16;
        // The installed memory is stored as decimal GB, 17,179,869,184 / 1e9 ≈ 17.18, which the
        // tier rounds to 17 GB.
        full.ramGB = 17'179'869'184 / 1e9;
        full.gpuName = "Intel Corporation AlderLake-S GT1";
        full.storageGB = 512'110'190'592 / 1e9;
        full.tier = "AMD Ryzen 7 7700 · 17 GB";
        HostFacts facts = workstation();
        facts.gpuName = "Intel Corporation AlderLake-S GT1";
        QTest::newRow("everything known") << facts << full;

        // Without a processor name, the machine type stands in as cpu and tier; without a host
        // name, the display name is "This machine".
        FleetNode bare = full;
        bare.displayName = "This machine";
        bare.cpu = "x86_64";
        bare.tier = "x86_64 · 17 GB";
        bare.cpuCores = std::nullopt;
        bare.gpuName = std::nullopt;
        bare.storageGB = std::nullopt;
        HostFacts little;
        little.machineType = "x86_64";
        little.memoryBytes = facts.memoryBytes;
        QTest::newRow("no processor name, GPU, volume or host name") << little << bare;

        // With no memory and no machine type, the cpu, RAM and tier are all absent.
        FleetNode nothing = bare;
        nothing.cpu = std::nullopt;
        nothing.ramGB = std::nullopt;
        nothing.tier = std::nullopt;
        QTest::newRow("nothing readable") << HostFacts() << nothing;
    }
    void thisMachinesNode()
    {
        QFETCH(HostFacts, facts);
        QFETCH(FleetNode, node);
        const FleetNode built = FleetScanService::thisMachineNode(facts);
        QCOMPARE(built.toJson(), node.toJson());
        // These fields are checked apart from the JSON comparison; this machine's node never gets
        // them.
        QVERIFY(!built.hasANE && !built.vramGB && !built.runsOllama && !built.ipAddress);
    }
};

DZ_TEST(FleetScanServiceTest)
#include "tst_FleetScanService.moc"
