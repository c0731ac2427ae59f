/*
 * Tests how DazerorPeerDiscovery follows phones advertised as _dazeror._tcp in local., through a
 * FakeServiceBrowser that the test drives by hand. show() replaces the current result set, and
 * answer() or answerFailure() completes the pending resolution. The discovery takes the peer
 * count, name and engine TXT value from the first result and resolves only that result to an http
 * base URL. It pushes reachability and engine into the attached ComputeStatusService. DiscoveryRig
 * wires the three together, and browsing has already started once by the time the rig is built.
 */
#include "support/FakeServiceBrowser.h"
#include "support/PatientWaits.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Fleet/ComputeStatusService.h"
#include "Fleet/DazerorPeerDiscovery.h"

#include <QSignalSpy>
#include <QTest>

using HostKind = ServiceBrowser::Resolution::HostKind;

// Registers the enum with Qt's metatype system so QTest data columns can hold it.
Q_DECLARE_METATYPE(ServiceBrowser::Resolution::HostKind)

namespace {

struct DiscoveryRig
{
    // A raw pointer is kept to drive the fake, while ownership passes to discovery. It is declared
    // first so it is already set when discovery is initialized.
    FakeServiceBrowser *browser = new FakeServiceBrowser;
    // Declared before discovery, so it is destroyed after the discovery that is attached to it.
    ComputeStatusService status;
    DazerorPeerDiscovery discovery{std::unique_ptr<ServiceBrowser>(browser)};

    DiscoveryRig() { discovery.attach(&status); }

    // "none" stands for no URL, so a single string column can cover both the resolved and
    // unresolved cases.
    QString url() const { return discovery.peerHTTPBaseURL() ? discovery.peerHTTPBaseURL()->toString() : "none"; }
    QString phoneEngine() const { return status.iphoneEngine().value_or(QStringLiteral("none")); }
};

ServiceBrowser::Result advertised(const QString &name, const QMap<QString, QByteArray> &txt = {})
{
    return ServiceBrowser::Result{name, txt};
}

} // namespace

// Finding the phone through a browser that stands in for the daemon.
class DazerorPeerDiscoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void onePhoneResolvesToItsBaseURL()
    {
        DiscoveryRig rig;
        QCOMPARE(rig.browser->starts, 1);
        QCOMPARE(rig.browser->browsedType, QStringLiteral("_dazeror._tcp"));
        QCOMPARE(rig.browser->browsedDomain, QStringLiteral("local."));
        StdoutCapture output;
        rig.browser->show({advertised("Test iPhone", {{"engine", "gemma3n"}})});
        QCOMPARE(rig.discovery.peerCount(), 1);
        QCOMPARE(rig.discovery.lastPeerName(), std::optional<QString>("Test iPhone"));
        QCOMPARE(rig.discovery.advertisedEngine(), std::optional<QString>("gemma3n"));
        // Before resolution there is no URL, yet the phone already counts as reachable;
        // reachability comes from the advertisement alone.
        QCOMPARE(rig.url(), QStringLiteral("none"));
        QVERIFY(rig.status.iphoneReachable());
        QCOMPARE(rig.phoneEngine(), QStringLiteral("gemma3n"));
        // Exactly one resolution is requested, for the shown peer.
        QCOMPARE(rig.browser->pending.values(), QStringList{"Test iPhone"});

        rig.browser->answer(HostKind::ipv4, QStringLiteral("192.0.2.10"), 8080);
        QCOMPARE(rig.url(), QStringLiteral("http://192.0.2.10:8080"));
        QCOMPARE(rig.discovery.pendingResolutions(), 0);
        QVERIFY(output.text().contains("[PeerDiscovery] iPhone resolved → http://192.0.2.10:8080\n"));
    }

    // IPv6 hosts are bracketed and their zone suffix after '%' is dropped, while names are used as
    // given. An "other" kind, an empty name, a name with spaces, '/' or ':', or an IPv6 text that
    // is empty once the zone is dropped all give no URL.
    void hostTexts_data()
    {
        QTest::addColumn<HostKind>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("IPv4") << HostKind::ipv4 << "192.0.2.10" << "http://192.0.2.10:8080";
        QTest::newRow("IPv6 with interface") << HostKind::ipv6 << "fe80::1%en0" << "http://[fe80::1]:8080";
        QTest::newRow("IPv6") << HostKind::ipv6 << "2001:db8::5" << "http://[2001:db8::5]:8080";
        QTest::newRow("host name") << HostKind::name << "phone.local" << "http://phone.local:8080";
        QTest::newRow("other kind") << HostKind::other << "192.0.2.10" << "none";
        QTest::newRow("empty name") << HostKind::name << "" << "none";
        QTest::newRow("name that is no host") << HostKind::name << "a phone/with:parts" << "none";
        QTest::newRow("empty IPv6") << HostKind::ipv6 << "%en0" << "none";
    }
    void hostTexts()
    {
        QFETCH(HostKind, kind);
        QFETCH(QString, host);
        QFETCH(QString, url);
        DiscoveryRig rig;
        rig.browser->show({advertised("Test iPhone")});
        rig.browser->answer(kind, host, 8080);
        QCOMPARE(rig.url(), url);
    }

    void changesOfTheResultSet()
    {
        DiscoveryRig rig;
        // Without an engine in its record.
        rig.browser->show({advertised("Test iPhone", {{"model", "x"}})});
        QVERIFY(!rig.discovery.advertisedEngine());
        QVERIFY(rig.status.iphoneReachable());
        QCOMPARE(rig.phoneEngine(), QStringLiteral("none"));
        rig.browser->answer(HostKind::ipv4, QStringLiteral("192.0.2.10"), 8080);

        // Two phones: name, engine and address of the same one.
        rig.browser->show({advertised("A phone", {{"engine", "a-engine"}}), advertised("B phone", {{"engine", "b-engine"}})});
        QCOMPARE(rig.discovery.peerCount(), 2);
        // The name, engine and the one resolution all come from the first result in the set.
        QCOMPARE(rig.discovery.lastPeerName(), std::optional<QString>("A phone"));
        QCOMPARE(rig.discovery.advertisedEngine(), std::optional<QString>("a-engine"));
        QCOMPARE(rig.browser->pending.values(), QStringList{"A phone"});
        // The earlier address stays, under its own name, until the new one resolves.
        QCOMPARE(rig.url(), QStringLiteral("http://192.0.2.10:8080"));
        QCOMPARE(rig.discovery.resolvedPeerName(), std::optional<QString>("Test iPhone"));
        rig.browser->answer(HostKind::ipv4, QStringLiteral("192.0.2.11"), 9000);
        QCOMPARE(rig.url(), QStringLiteral("http://192.0.2.11:9000"));
        // The resolved name now follows the new address.
        QCOMPARE(rig.discovery.resolvedPeerName(), std::optional<QString>("A phone"));

        // A set that changes again supersedes a pending resolution.
        rig.browser->show({advertised("B phone", {{"engine", "b-engine"}})});
        // Pending resolutions are keyed by id, so firstKey is the one started for B phone.
        const quint64 superseded = rig.browser->pending.firstKey();
        rig.browser->show({advertised("B phone", {{"engine", "b-engine"}}), advertised("C phone")});
        // Showing a changed set cancels the superseded resolution and leaves exactly one pending,
        // for the new first result.
        QVERIFY(rig.browser->cancelled.contains(superseded));
        QCOMPARE(rig.discovery.pendingResolutions(), 1);
        // A failed resolution leaves the address as it was.
        rig.browser->answerFailure();
        // A failure clears the pending resolution but keeps the earlier URL.
        QCOMPARE(rig.discovery.pendingResolutions(), 0);
        QCOMPARE(rig.url(), QStringLiteral("http://192.0.2.11:9000"));

        // Odd TXT values pass as text.
        rig.browser->show({advertised("D phone", {{"engine", QByteArray("\xff\x00\x01", 3)}})});
        QVERIFY(rig.discovery.advertisedEngine());
        rig.browser->show({advertised("D phone", {{"engine", QByteArray(1 << 20, 'e')}})});
        QCOMPARE(rig.discovery.advertisedEngine()->size(), 1 << 20);
        rig.browser->show({advertised("D phone", {{"engine", QByteArray()}})});
        // An empty value gives a present but empty engine, which differs from a missing key.
        QCOMPARE(rig.discovery.advertisedEngine(), std::optional<QString>(QString()));

        // Nobody left: everything at once.
        QSignalSpy urlChanged(&rig.discovery, &DazerorPeerDiscovery::peerHTTPBaseURLChanged);
        rig.browser->show({});
        QCOMPARE(rig.discovery.peerCount(), 0);
        QVERIFY(!rig.discovery.lastPeerName());
        QVERIFY(!rig.discovery.advertisedEngine());
        QCOMPARE(rig.url(), QStringLiteral("none"));
        QVERIFY(!rig.discovery.resolvedPeerName());
        // Clearing everything emits the URL change signal exactly once.
        QCOMPARE(urlChanged.count(), 1);
        QVERIFY(!rig.status.iphoneReachable());
        QCOMPARE(rig.discovery.pendingResolutions(), 0);
        QVERIFY(rig.browser->pending.isEmpty());
    }

    // A second start() doesn't start the browser again. stop() ends browsing, cancels the pending
    // resolution, clears the peer data and marks the phone unreachable, while the status
    // snapshot's engine falls back to the presumed text. A later start() begins browsing again.
    void startOnceAndStopClearsEverything()
    {
        DiscoveryRig rig;
        rig.discovery.start();
        rig.discovery.start();
        QCOMPARE(rig.browser->starts, 1);
        rig.browser->show({advertised("Test iPhone", {{"engine", "gemma3n"}})});
        rig.browser->answer(HostKind::ipv4, QStringLiteral("192.0.2.10"), 8080);
        rig.browser->show({advertised("Test iPhone", {{"engine", "gemma3n"}}), advertised("Other")});
        QCOMPARE(rig.discovery.pendingResolutions(), 1);

        rig.discovery.stop();
        QVERIFY(!rig.browser->isBrowsing());
        QCOMPARE(rig.discovery.peerCount(), 0);
        QVERIFY(!rig.discovery.lastPeerName());
        QVERIFY(!rig.discovery.advertisedEngine());
        QCOMPARE(rig.url(), QStringLiteral("none"));
        QCOMPARE(rig.discovery.pendingResolutions(), 0);
        QVERIFY(rig.browser->pending.isEmpty());
        QVERIFY(!rig.status.iphoneReachable());
        QCOMPARE(rig.phoneEngine(), QStringLiteral("none"));
        QCOMPARE(rig.status.snapshot(ComputeStatusService::Surface::iphone).engine,
                 std::optional<QString>("iPhone — presumed"));
        rig.discovery.start();
        QCOMPARE(rig.browser->starts, 2);
    }

    void withoutTheDaemonItSaysSoOnceAndStaysEmpty()
    {
        auto *browser = new FakeServiceBrowser;
        browser->startError = QStringLiteral("Daemon not running");
        ComputeStatusService status;
        // Stale reachability is set before attach so the test can show that discovery clears it,
        // even though browsing never starts.
        status.setIPhonePeer(true, QStringLiteral("stale"));
        DazerorPeerDiscovery discovery{std::unique_ptr<ServiceBrowser>(browser)};
        StdoutCapture output;
        discovery.attach(&status);
        discovery.stop();
        discovery.start();
        const QStringList lines = output.text().split('\n', Qt::SkipEmptyParts);
        // Output is captured before attach, stop and start, and exactly one [PeerDiscovery] line
        // appears in that span: the unavailability message carrying the browser's error text.
        QCOMPARE(lines.filter("[PeerDiscovery]"), QStringList{"[PeerDiscovery] Avahi unavailable: Daemon not running"});
        QCOMPARE(discovery.peerCount(), 0);
        QVERIFY(!status.iphoneReachable());
        QVERIFY(!status.iphoneEngine());
    }
};
DZ_TEST(DazerorPeerDiscoveryTest)

#include "tst_DazerorPeerDiscovery.moc"
