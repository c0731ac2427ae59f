#include "support/TestMain.h"

#include "Fleet/DazerorPeerDiscovery.h"
#include "Platform/ServiceBrowser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

const QString phoneName = QStringLiteral("Test Phone");
const QString phoneAddress = QStringLiteral("192.0.2.9");
constexpr quint16 phonePort = 8765;

// Two network namespaces joined only by a veth pair on TEST-NET-1, each with
// an mDNS daemon of its own that sees nothing but its end of the pair:
// "phone" (192.0.2.9) announces one "_dazeror._tcp" service from a static
// service file and talks to no bus; "here" (192.0.2.1) answers browsers on a
// private system bus. Each daemon runs in the private mount namespace that
// `ip netns exec` gives it, with /run and the static services folder of its
// own, so neither touches the machine's files, interfaces or buses. Daemons,
// bus and namespaces all go when this does, whatever the test's outcome.
class MdnsTestNetwork
{
public:
    MdnsTestNetwork()
        : m_suffix(QString::number(QCoreApplication::applicationPid()))
        , m_here(QStringLiteral("dzmdns-a-") + m_suffix)
        , m_phone(QStringLiteral("dzmdns-b-") + m_suffix)
        , m_hereLink(QStringLiteral("dzm%1a").arg(m_suffix))
        , m_phoneLink(QStringLiteral("dzm%1b").arg(m_suffix))
    {
    }
    ~MdnsTestNetwork()
    {
        for (QProcess *process : {&m_hereDaemon, &m_phoneDaemon, &m_bus})
            end(*process);
        for (const QString &name : {m_here, m_phone})
            run(QStringLiteral("ip"), {"netns", "del", name});
    }
    MdnsTestNetwork(const MdnsTestNetwork &) = delete;
    MdnsTestNetwork &operator=(const MdnsTestNetwork &) = delete;

    // Empty when the namespaces stand; else why they could not be made.
    QString buildNamespaces()
    {
        const QList<QStringList> steps{
            {"netns", "add", m_here},
            {"netns", "add", m_phone},
            {"link", "add", m_hereLink, "netns", m_here, "type", "veth", "peer", "name", m_phoneLink, "netns", m_phone},
            {"-n", m_here, "addr", "add", "192.0.2.1/24", "dev", m_hereLink},
            {"-n", m_phone, "addr", "add", phoneAddress + "/24", "dev", m_phoneLink},
            {"-n", m_here, "link", "set", "lo", "up"},
            {"-n", m_here, "link", "set", m_hereLink, "up"},
            {"-n", m_phone, "link", "set", "lo", "up"},
            {"-n", m_phone, "link", "set", m_phoneLink, "up"},
        };
        for (const QStringList &step : steps) {
            if (const QString problem = run(QStringLiteral("ip"), step); !problem.isEmpty())
                return problem;
        }
        return {};
    }

    // Empty when the bus and both daemons were started; else why not.
    QString startDaemons()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        if (!writeFiles())
            return QStringLiteral("cannot write the daemons' files in ") + m_dir.path();

        m_bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + m_dir.filePath("bus.conf"), "--nofork"});
        if (!m_bus.waitForStarted(10000))
            return QStringLiteral("dbus-daemon: ") + m_bus.errorString();
        const QDeadlineTimer socketDeadline(30000);
        while (!QFile::exists(m_dir.filePath("bus")) && m_bus.state() == QProcess::Running
               && !socketDeadline.hasExpired())
            QTest::qWait(50);
        if (!QFile::exists(m_dir.filePath("bus")))
            return QStringLiteral("dbus-daemon did not listen: ") + QString::fromUtf8(m_bus.readAllStandardError());

        // The phone's daemon is told of no bus at all, so it can never reach the machine's.
        startDaemon(m_phoneDaemon, m_phone, "phone", QStringLiteral("unix:path=") + m_dir.filePath("no-bus"));
        startDaemon(m_hereDaemon, m_here, "here", busAddress());
        for (QProcess *daemon : {&m_phoneDaemon, &m_hereDaemon}) {
            if (!daemon->waitForStarted(10000))
                return QStringLiteral("avahi-daemon: ") + daemon->errorString();
        }
        return {};
    }

    QString busAddress() const { return QStringLiteral("unix:path=") + m_dir.filePath("bus"); }

    // Empty while both daemons run; else what the first to stop said.
    QString daemonFailure()
    {
        for (QProcess *daemon : {&m_hereDaemon, &m_phoneDaemon}) {
            if (daemon->state() != QProcess::Running)
                return QStringLiteral("avahi-daemon stopped: ") + QString::fromUtf8(daemon->readAll()).trimmed();
        }
        return {};
    }

private:
    bool writeFiles()
    {
        const QByteArray bus = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + m_dir.filePath("bus").toUtf8()
                               + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
        const QByteArray service = R"(<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>)" + phoneName.toUtf8() + R"(</name>
  <service protocol="ipv4">
    <type>_dazeror._tcp</type>
    <port>)" + QByteArray::number(phonePort)
                                   + R"(</port>
    <txt-record>engine=mlx</txt-record>
  </service>
</service-group>
)";
        return QDir(m_dir.path()).mkpath("phone-services") && QDir(m_dir.path()).mkpath("here-services")
               && write("bus.conf", bus) && write("phone-services/phone.service", service)
               && write("phone.conf", daemonConfig("phone", m_phoneLink, false))
               && write("here.conf", daemonConfig("here", m_hereLink, true));
    }

    // IPv4 only, so that the one address a resolution can give is the veth's.
    QByteArray daemonConfig(const QString &role, const QString &link, bool onBus) const
    {
        return QStringLiteral("[server]\nhost-name=dz%1-%2\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                              "allow-interfaces=%3\nenable-dbus=%4\nratelimit-interval-usec=1000000\n"
                              "ratelimit-burst=1000\n[wide-area]\nenable-wide-area=no\n"
                              "[publish]\npublish-hinfo=no\npublish-workstation=no\n"
                              "[reflector]\nenable-reflector=no\n")
            .arg(role, m_suffix, link, onBus ? QStringLiteral("yes") : QStringLiteral("no"))
            .toUtf8();
    }

    bool write(const QString &name, const QByteArray &contents)
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }

    void startDaemon(QProcess &daemon, const QString &space, const QString &role, const QString &bus)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus);
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = QStringLiteral("mount -t tmpfs tmpfs /run && mount --bind \"$1\" /etc/avahi/services "
                                              "&& exec avahi-daemon -f \"$2\" --no-drop-root --no-chroot --no-rlimits");
        daemon.start(QStringLiteral("ip"), {"netns", "exec", space, "sh", "-c", script, "sh",
                                            m_dir.filePath(role + "-services"), m_dir.filePath(role + ".conf")});
    }

    static void end(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("%1 %2: %3")
                .arg(program, arguments.join(' '), QString::fromUtf8(process.readAllStandardError()).trimmed());
        return {};
    }

    QTemporaryDir m_dir;
    QString m_suffix;
    QString m_here;
    QString m_phone;
    QString m_hereLink;
    QString m_phoneLink;
    QProcess m_bus;
    QProcess m_phoneDaemon;
    QProcess m_hereDaemon;
};

// Starts `browser` once the daemon on the private bus answers; empty when it
// did, else why not.
QString startWhenTheDaemonAnswers(ServiceBrowser &browser, MdnsTestNetwork &network)
{
    const QDeadlineTimer deadline(60000);
    while (!browser.start(DazerorPeerDiscovery::serviceType, DazerorPeerDiscovery::domain)) {
        if (const QString failure = network.daemonFailure(); !failure.isEmpty())
            return failure;
        if (deadline.hasExpired())
            return QStringLiteral("the daemon never answered on the private bus: ") + browser.errorString();
        QTest::qWait(200);
    }
    return {};
}

} // namespace

// The real Avahi browser, through a daemon of the test's own: it lists the
// phone announced across the veth pair with its engine, and resolves it to
// the phone's address and port; discovery built on it publishes the same.
class ServiceBrowseInNamespaceTest : public QObject
{
    Q_OBJECT
private slots:
    void findsAndResolvesThePhoneAcrossTheVethPair()
    {
        if (::geteuid() != 0)
            QSKIP("making network namespaces and running avahi-daemon needs root");
        for (const QString &tool : {QStringLiteral("ip"), QStringLiteral("dbus-daemon"), QStringLiteral("avahi-daemon")}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/bootstrap installs it)")));
        }
        MdnsTestNetwork network;
        if (const QString problem = network.buildNamespaces(); !problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("this machine makes no network namespaces: ") + problem));
        if (const QString problem = network.startDaemons(); !problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no system bus or avahi-daemon can run here: ") + problem));
        // Avahi's client finds its daemon on the system bus, which for this
        // process is now the private one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", network.busAddress().toUtf8());

        ServiceBrowser browser;
        QSignalSpy ready(&browser, &ServiceBrowser::ready);
        QSignalSpy failed(&browser, &ServiceBrowser::failed);
        if (const QString problem = startWhenTheDaemonAnswers(browser, network); !problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no system bus or avahi-daemon can run here: ") + problem));
        QTRY_COMPARE_WITH_TIMEOUT(browser.results().size(), 1, 60000);
        QCOMPARE(ready.size(), 1);
        const ServiceBrowser::Result phone = browser.results().constFirst();
        QCOMPARE(phone.name, phoneName);
        QCOMPARE(phone.txt.value(QStringLiteral("engine")), QByteArray("mlx"));

        QSignalSpy resolved(&browser, &ServiceBrowser::resolved);
        QSignalSpy resolveFailed(&browser, &ServiceBrowser::resolveFailed);
        const quint64 request = browser.resolve(phoneName);
        QVERIFY(request != 0);
        QTRY_COMPARE_WITH_TIMEOUT(resolved.size() + resolveFailed.size(), 1, 60000);
        QCOMPARE(resolved.size(), 1);
        QCOMPARE(resolved.constFirst().at(0).value<quint64>(), request);
        const auto resolution = resolved.constFirst().at(1).value<ServiceBrowser::Resolution>();
        QCOMPARE(resolution.kind, ServiceBrowser::Resolution::HostKind::ipv4);
        QCOMPARE(resolution.host, phoneAddress);
        QCOMPARE(resolution.port, phonePort);
        QVERIFY(failed.isEmpty());
        browser.stop();

        DazerorPeerDiscovery discovery(std::make_unique<ServiceBrowser>());
        discovery.start();
        QTRY_COMPARE_WITH_TIMEOUT(discovery.peerCount(), 1, 60000);
        QCOMPARE(discovery.lastPeerName(), std::optional<QString>(phoneName));
        QCOMPARE(discovery.advertisedEngine(), std::optional<QString>(QStringLiteral("mlx")));
        QTRY_COMPARE_WITH_TIMEOUT(discovery.peerHTTPBaseURL(), std::optional<QUrl>(QUrl("http://192.0.2.9:8765")),
                                  60000);
        discovery.stop();
        QVERIFY2(network.daemonFailure().isEmpty(), qPrintable(network.daemonFailure()));
    }
};

DZ_TEST(ServiceBrowseInNamespaceTest)
#include "tst_ServiceBrowseInNamespace.moc"
