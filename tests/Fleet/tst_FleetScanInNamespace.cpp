#include "FleetScanRig.h"

#include "support/TestMain.h"

#include "Fleet/FleetScanService.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace FleetScanRig;

namespace {

// Two network namespaces of the test's own, joined by a veth pair on
// TEST-NET-1: "here" holds 192.0.2.1/24 with a permanent neighbour entry for
// its peer and a default route through it; "peer" holds 192.0.2.9. Nothing
// else is reachable from either. Both go when this does.
class TestNetwork
{
public:
    static inline const QString hereAddress = QStringLiteral("192.0.2.1");
    static inline const QString peerAddress = QStringLiteral("192.0.2.9");
    static inline const QString peerHardware = QStringLiteral("02:00:00:00:00:09");

    TestNetwork()
        : m_suffix(QString::number(QCoreApplication::applicationPid()))
        , m_here(QStringLiteral("dzfleet-a-") + m_suffix)
        , m_peer(QStringLiteral("dzfleet-b-") + m_suffix)
    {
    }
    ~TestNetwork()
    {
        leave();
        if (m_original >= 0)
            ::close(m_original);
        for (const QString &name : {m_here, m_peer})
            ip({"netns", "del", name});
    }
    TestNetwork(const TestNetwork &) = delete;
    TestNetwork &operator=(const TestNetwork &) = delete;

    // Empty when the network stands; else why it could not be made.
    QString build()
    {
        const QString hereLink = QStringLiteral("dzv%1a").arg(m_suffix);
        const QString peerLink = QStringLiteral("dzv%1b").arg(m_suffix);
        const QList<QStringList> steps{
            {"netns", "add", m_here},
            {"netns", "add", m_peer},
            {"link", "add", hereLink, "netns", m_here, "type", "veth", "peer", "name", peerLink, "netns", m_peer},
            {"-n", m_peer, "link", "set", peerLink, "address", peerHardware},
            {"-n", m_here, "addr", "add", hereAddress + "/24", "dev", hereLink},
            {"-n", m_peer, "addr", "add", peerAddress + "/24", "dev", peerLink},
            {"-n", m_here, "link", "set", "lo", "up"},
            {"-n", m_here, "link", "set", hereLink, "up"},
            {"-n", m_peer, "link", "set", "lo", "up"},
            {"-n", m_peer, "link", "set", peerLink, "up"},
            {"-n", m_here, "neigh", "replace", peerAddress, "lladdr", peerHardware, "dev", hereLink, "nud",
             "permanent"},
            {"-n", m_here, "route", "add", "default", "via", peerAddress},
        };
        for (const QStringList &step : steps) {
            if (const QString problem = ip(step); !problem.isEmpty())
                return problem;
        }
        m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        return m_original < 0 ? QStringLiteral("cannot open this thread's network namespace") : QString();
    }

    // This thread (and so the children it starts and the threads it makes
    // from now on) moves into one of the two.
    bool enterHere() { return enter(m_here); }
    bool enterPeer() { return enter(m_peer); }
    void leave()
    {
        if (m_original >= 0)
            ::setns(m_original, CLONE_NEWNET);
    }

private:
    static QString ip(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("ip"), arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("ip %1: %2").arg(arguments.join(' '),
                                                    QString::fromUtf8(process.readAllStandardError()).trimmed());
        return {};
    }

    bool enter(const QString &name)
    {
        const int fd = ::open(qPrintable(QStringLiteral("/var/run/netns/") + name), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        return entered;
    }

    QString m_suffix;
    QString m_here;
    QString m_peer;
    int m_original = -1;
};

} // namespace

// The scan with the real `ip`, inside a network the test makes: it finds the
// one peer, sees that it is the gateway and that it runs Ollama, and asks
// nothing of any other address.
class FleetScanInNamespaceTest : public QObject
{
    Q_OBJECT
private slots:
    void findsTheOllamaPeerWithTheRealTool()
    {
        if (::geteuid() != 0)
            QSKIP("making network namespaces needs root");
        TestNetwork network;
        if (const QString problem = network.build(); !problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("this machine makes no network namespaces: ") + problem));

        QVERIFY(network.enterPeer());
        FakeHttpServer ollama(TestNetwork::peerAddress);
        network.leave();
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});

        TempHome::overrideEndpoint(Endpoints::ipTool, QStringLiteral("ip"));
        FleetScanService::Options options;
        options.hostFacts = &workstation;
        options.ollamaPort = ollama.port();
        FleetScanService service(options);
        QVERIFY(network.enterHere());
        const FleetSnapshot snapshot = QCoro::waitFor(service.scan());
        network.leave();

        QCOMPARE(snapshot.nodes.size(), 2);
        QCOMPARE(snapshot.nodes.first().id, QStringLiteral("this-mac"));
        const FleetNode peer = snapshot.nodes.last();
        QCOMPARE(peer.id, TestNetwork::peerAddress);
        QCOMPARE(peer.kind, QStringLiteral("gpuBox"));
        QCOMPARE(peer.displayName, QStringLiteral("Router · 192.0.2.9"));
        QCOMPARE(peer.macAddress, TestNetwork::peerHardware);
        QVERIFY(peer.runsOllama);
        QCOMPARE(ollama.requestsTo("/api/tags").size(), 1);
        QVERIFY(ollama.unexpected().isEmpty());
        QCOMPARE(service.progressLine(), QStringLiteral("Found 2 devices."));
    }
};

DZ_TEST(FleetScanInNamespaceTest)
#include "tst_FleetScanInNamespace.moc"
