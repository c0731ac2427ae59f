/*
 * Checks the phone server inside two private network namespaces that it builds with the `ip` tool,
 * so its address and peer checks run against known links. PhoneTestNetwork does the setup: build()
 * creates the namespaces, joins them with two veth pairs, gives addresses, brings links up and
 * moves the calling thread into the "here" namespace. Its destructor moves the thread back and
 * deletes both namespaces. Each test needs root and a working build(), and skips otherwise. One
 * test reads the server's local URL under two interface settings and again after the LAN link is
 * gone; the other sends the right token from the peer namespace and from this machine.
 */
#include "PhoneServerRig.h"

#include "support/TestMain.h"

#include "Fleet/MobileAppServerService.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Two network namespaces of the test's own joined by a veth pair, whose end
// here carries `hereName` and `hereAddress`; a second veth pair puts a
// "docker0" link here too. This thread enters "here"; both go with this.
class PhoneTestNetwork
{
public:
    // Only stores names; nothing exists until build(). The PID suffix keeps the names of
    // concurrent test processes apart, and even a 7-digit PID keeps the link names at 11
    // characters, under Linux's 15-character limit.
    PhoneTestNetwork(QString hereName, QString hereAddress, QString peerAddress)
        : m_suffix(QString::number(QCoreApplication::applicationPid()))
        , m_here("dzphone-a-" + m_suffix)
        , m_peer("dzphone-b-" + m_suffix)
        , m_hereName(std::move(hereName))
        , m_hereAddress(std::move(hereAddress))
        , m_peerAddress(std::move(peerAddress))
    {
    }
    ~PhoneTestNetwork()
    {
        // Stays -1 if build() never reached the open or the open failed, so the thread is then
        // left where it is.
        if (m_original >= 0) {
            ::setns(m_original, CLONE_NEWNET);
            ::close(m_original);
        }
        // Runs after returning to the original namespace, so this thread is not left in a
        // namespace being deleted; failures of these deletions are ignored.
        for (const QString &name : {m_here, m_peer})
            run({"netns", "del", name});
    }
    // A copy would restore the namespace and delete the same namespaces a second time.
    PhoneTestNetwork(const PhoneTestNetwork &) = delete;
    PhoneTestNetwork &operator=(const PhoneTestNetwork &) = delete;

    QString peerNamespace() const { return m_peer; }

    // Empty when the network stands and this thread is in "here".
    QString build()
    {
        const QString peerLink = "dzp" + m_suffix + "b";
        const QString dockerPeer = "dzp" + m_suffix + "d";
        // Order matters: both namespaces must exist before links are put into them, and each end
        // is created directly inside its namespace. The docker0 pair gives "here" a second IPv4
        // link besides the LAN-like one.
        const QList<QStringList> steps{
            {"netns", "add", m_here},
            {"netns", "add", m_peer},
            {"link", "add", m_hereName, "netns", m_here, "type", "veth", "peer", "name", peerLink, "netns", m_peer},
            {"link", "add", "docker0", "netns", m_here, "type", "veth", "peer", "name", dockerPeer, "netns", m_peer},
            {"-n", m_here, "addr", "add", m_hereAddress + "/24", "dev", m_hereName},
            {"-n", m_here, "addr", "add", "172.17.0.1/16", "dev", "docker0"},
            {"-n", m_peer, "addr", "add", m_peerAddress + "/24", "dev", peerLink},
            {"-n", m_here, "link", "set", "lo", "up"},
            {"-n", m_here, "link", "set", m_hereName, "up"},
            {"-n", m_here, "link", "set", "docker0", "up"},
            {"-n", m_peer, "link", "set", "lo", "up"},
            {"-n", m_peer, "link", "set", peerLink, "up"},
            {"-n", m_peer, "link", "set", dockerPeer, "up"},
        };
        // Stops at the first failing step and returns its error; whatever was already made is
        // still removed by the destructor.
        for (const QStringList &step : steps) {
            if (const QString problem = run(step); !problem.isEmpty())
                return problem;
        }
        // Opened before entering "here" so the destructor can setns back to the thread's own
        // namespace; setns changes only the calling thread.
        m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int here = ::open(qPrintable("/var/run/netns/" + m_here), O_RDONLY | O_CLOEXEC);
        // Short-circuits, so setns is never called with a failed descriptor.
        const bool entered = here >= 0 && ::setns(here, CLONE_NEWNET) == 0;
        if (here >= 0)
            ::close(here);
        return entered ? QString() : QStringLiteral("cannot enter the namespace");
    }

    // Run without "-n", so it acts in the namespace this thread is in, which is "here" after
    // build().
    QString removeHereLink() { return run({"link", "del", m_hereName}); }

private:
    static QString run(const QStringList &arguments)
    {
        QProcess process;
        process.start("ip", arguments);
        // Gives up after 10 s; a crash or nonzero exit counts as failure, and the message carries
        // the command line and its trimmed stderr.
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return "ip " + arguments.join(' ') + ": " + QString::fromUtf8(process.readAllStandardError()).trimmed();
        return {};
    }

    QString m_suffix;
    QString m_here;
    QString m_peer;
    QString m_hereName;
    QString m_hereAddress;
    QString m_peerAddress;
    int m_original = -1;
};

} // namespace

// The server inside networks of the test's own: its address on a LAN-like
// link, and a peer outside the local ranges refused even with the token.
class PhoneServerInNamespaceTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Creating and entering network namespaces needs root, so every test is skipped otherwise.
        if (::geteuid() != 0)
            QSKIP("making network namespaces needs root");
    }

    void theLocalAddressIsTheLanLinksFirstIPv4()
    {
        PhoneTestNetwork network("en0", "192.0.2.7", "192.0.2.9");
        if (const QString problem = network.build(); !problem.isEmpty())
            QSKIP(qPrintable("this machine makes no network namespaces: " + problem));
        // Both an empty list and {"en0", "en1"} must pick en0's address over docker0's 172.17.0.1.
        // A fresh Rig per setting checks each setting against a newly made server.
        for (const QStringList &names : {QStringList(), QStringList{"en0", "en1"}}) {
            UserDefaults::standard().setValue("dazeror.mobileInterfaces", names);
            PhoneServerRig::Rig rig;
            QVERIFY(rig.server->isRunning());
            QCOMPARE(rig.server->localURL(), "http://192.0.2.7:" + QString::number(rig.port) + "/");
        }
        // With the setting gone and the LAN link deleted, only loopback is left, so the URL falls
        // back to 127.0.0.1.
        UserDefaults::standard().remove("dazeror.mobileInterfaces");
        QCOMPARE(network.removeHereLink(), QString());
        PhoneServerRig::Rig rig;
        QCOMPARE(rig.server->localURL(), "http://127.0.0.1:" + QString::number(rig.port) + "/");
    }

    void aPeerOutsideTheLocalRangesIsRefusedWithTheRightToken()
    {
        PhoneTestNetwork network("veth-here", "198.51.100.1", "198.51.100.2");
        if (const QString problem = network.build(); !problem.isEmpty())
            QSKIP(qPrintable("this machine makes no network namespaces: " + problem));
        PhoneServerRig::Rig rig;
        QVERIFY(rig.server->isRunning());
        const QString address = "198.51.100.1:" + QString::number(rig.port);
        QProcess curl;
        // curl runs inside the peer namespace, so the request comes from 198.51.100.2. --noproxy
        // "*" keeps proxy variables out of it, and --write-out appends "\n" plus the status code,
        // which the check below reads from the output's end.
        curl.start("ip", {"netns", "exec", network.peerNamespace(), "curl", "--silent", "--noproxy", "*",
                          "--max-time", "20", "--write-out", "\n%{http_code}",
                          "http://" + address + "/" + rig.token() + "/"});
        // The event loop keeps running while waiting, so the server in this process can answer the
        // peer.
        QVERIFY(QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, patientWaitMs));
        const QString output = QString::fromUtf8(curl.readAllStandardOutput());
        QVERIFY2(output.endsWith("\n403"), qPrintable(output + curl.readAllStandardError()));
        QVERIFY(output.contains("This link no longer works. Scan the code in the studio again."));
        // The same request from this machine is served.
        QCOMPARE(PhoneServerRig::statusLine(PhoneServerRig::exchange(
                     rig.port, "GET /" + rig.token() + "/ HTTP/1.1\r\nHost: " + address.toLatin1() + "\r\n\r\n")),
                 "HTTP/1.1 200 OK");
    }
};

DZ_TEST(PhoneServerInNamespaceTest)

#include "tst_PhoneServerInNamespace.moc"
