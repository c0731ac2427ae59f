#include "support/FakeHttpServer.h"
#include "support/PatientWaits.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BrainPageRig.h"
#include "BrainViews/TwinBridge.h"
#include "Platform/Endpoints.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The pane with a record of its page's loads, "<status> <url>" each
// (0 started, 1 stopped, 2 finished, 3 failed), kept from its very first load.
QByteArray twinScene(int loadLimitMs = TwinBridge::defaultLoadLimitMs)
{
    return QByteArray("TwinWebView { id: twin; width: 480; height: 360; agent: 'designer'\n"
                      "  property var loads: []\n"
                      "  Component.onCompleted: bridge.loadLimit = ")
         + QByteArray::number(loadLimitMs)
         + "\n  Connections { target: twin.page\n"
           "    function onLoadingChanged(request) {\n"
           "      twin.loads = twin.loads.concat([request.status + ' ' + request.url]) } } }";
}

// A loopback port nothing listens on: connections to it are refused.
quint16 refusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A resource bundle holding only the twin page, and the pane over it.
struct TwinRig
{
    QTemporaryDir bundle;
    std::unique_ptr<BrainPageRig> rig;

    explicit TwinRig(const QString &daemon, bool withPage = true, int loadLimitMs = TwinBridge::defaultLoadLimitMs)
    {
        TempHome::overrideEndpoint(Endpoints::twinDaemon, daemon);
        if (withPage)
            writeFile(bundle.filePath("Brain/twin.html"),
                      "<html><head><title>bundled twin</title></head><body>twin</body></html>");
        rig = std::make_unique<BrainPageRig>(twinScene(loadLimitMs), bundle.path());
    }

    QUrl bundled() const { return QUrl::fromLocalFile(bundle.filePath("Brain/twin.html")); }
    QObject *page() const { return rig->page(); }
    QUrl pageUrl() const { return page() ? page()->property("url").toUrl() : QUrl(); }
    QStringList loads() const { return rig->view()->property("loads").toStringList(); }
    QStringList loadsWith(int status) const { return loads().filter(QRegularExpression(QStringLiteral("^%1 ").arg(status))); }
    bool finished(const QUrl &url) const { return loads().contains(QStringLiteral("2 ") + url.toString()); }
    bool waitForFinished(const QUrl &url) const
    {
        return QTest::qWaitFor([&] { return finished(url); }, PageProbe::pageTimeoutMs);
    }
};

constexpr int started = 0;
constexpr int failed = 3;

} // namespace

// The daemon's address as the pane asks for it: a web address with a query
// that changes every second, or nothing at all.
class TwinAddressTest : public QObject
{
    Q_OBJECT

private slots:
    void daemonAddress_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("asked");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("LAN page") << "http://192.168.1.20:8765/twin" << "http://192.168.1.20:8765/twin?_cb=1700000000";
        QTest::newRow("with a query") << "http://twin.lan:8765/twin?x=1" << "http://twin.lan:8765/twin?x=1&_cb=1700000000";
        QTest::newRow("empty query") << "http://twin.lan:8765/twin?" << "http://twin.lan:8765/twin?_cb=1700000000";
        QTest::newRow("fragment stays last") << "http://twin.lan/twin#top" << "http://twin.lan/twin?_cb=1700000000#top";
        QTest::newRow("https") << "https://twin.lan/twin" << "https://twin.lan/twin?_cb=1700000000";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("no host") << "http:///twin" << "";
        QTest::newRow("other scheme") << "javascript:alert(1)" << "";
        QTest::newRow("not an address") << "http://exa mple/twin" << "";
    }

    void daemonAddress()
    {
        QFETCH(QString, entry);
        QFETCH(QString, asked);
        TempHome::overrideEndpoint(Endpoints::twinDaemon, entry);
        QCOMPARE(TwinBridge::daemonUrl(1700000000).toString(QUrl::FullyEncoded), asked);
    }
};

// Where the pane's page comes from, with the daemon played by a loopback fake.
class TwinLoadingTest : public QObject
{
    Q_OBJECT

private slots:
    // The daemon's page, asked for fresh; it keeps the keyboard, and a new
    // agent neither reloads it nor calls into it.
    void daemonPageShowsAndStays()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/twin").respond(200, "<html><head><title>daemon twin</title></head></html>", "text/html");
        // The engine asks for the page's icon on its own.
        daemon.on("GET", "/favicon.ico").respond(404, "", "text/plain");
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        TwinRig twin(daemon.url("/twin").toString());
        QVERIFY_SCENE(*twin.rig->scene);
        QVERIFY(daemon.waitForRequests(1, 60s));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const FakeHttpServer::Request request = daemon.requestsTo("/twin").first();
        QVERIFY2(request.target.startsWith("/twin?_cb="), qPrintable(request.target));
        const qint64 stamp = QUrlQuery(QUrl(request.target).query()).queryItemValue("_cb").toLongLong();
        QVERIFY2(stamp >= before && stamp <= after, qPrintable(request.target));
        QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));

        QVERIFY(twin.waitForFinished(twin.pageUrl()));
        QCOMPARE(twin.pageUrl().path(), QStringLiteral("/twin"));
        QCOMPARE(twin.rig->evaluate("document.title").toString(), QStringLiteral("daemon twin"));
        QTRY_VERIFY(twin.page()->property("activeFocus").toBool());
        QVERIFY(!twin.rig->bridge()->property("triedFallback").toBool());

        twin.rig->evaluate("window.__stillHere = true");
        twin.rig->view()->setProperty("agent", "reviewer");
        twin.rig->view()->setProperty("agent", "");
        QTest::qWait(1000);
        QCOMPARE(twin.rig->evaluate("window.__stillHere === true").toBool(), true);
        QCOMPARE(twin.loadsWith(started).size(), 1);
        QCOMPARE(daemon.requestsTo("/twin").size(), 1);
        QVERIFY(daemon.unexpected().isEmpty());
    }

    // A refused daemon gives way to the bundled page, which takes the
    // keyboard; when that page fails later nothing loads again.
    void refusedDaemonThenTheBundledPageOnce()
    {
        const quint16 closed = refusingPort();
        TwinRig twin(QStringLiteral("http://127.0.0.1:%1/twin").arg(closed));
        QVERIFY_SCENE(*twin.rig->scene);
        QVERIFY(twin.waitForFinished(twin.bundled()));
        QCOMPARE(twin.loadsWith(failed).size(), 1);
        QVERIFY(twin.loadsWith(failed).first().contains(QStringLiteral(":%1/twin?_cb=").arg(closed)));
        QCOMPARE(twin.rig->evaluate("document.title").toString(), QStringLiteral("bundled twin"));
        QTRY_VERIFY(twin.page()->property("activeFocus").toBool());

        const QString away = QStringLiteral("http://127.0.0.1:%1/away").arg(closed);
        twin.rig->evaluate(QStringLiteral("location.href = '%1'").arg(away));
        QTRY_VERIFY_WITH_TIMEOUT(twin.loadsWith(failed).size() == 2, PageProbe::pageTimeoutMs);
        QTest::qWait(1000);
        const QStringList loads = twin.loads();
        QCOMPARE(loads.filter(QStringLiteral("0 ") + twin.bundled().toString()).size(), 1);
        QCOMPARE(loads.last(), QStringLiteral("3 ") + away);
    }

    // Daemon refused and no bundled page: the failed load stays, nothing else is tried.
    void refusedDaemonWithoutBundledPage()
    {
        const quint16 closed = refusingPort();
        TwinRig twin(QStringLiteral("http://127.0.0.1:%1/twin").arg(closed), false);
        QVERIFY_SCENE(*twin.rig->scene);
        QTRY_VERIFY_WITH_TIMEOUT(twin.loadsWith(failed).size() == 1, PageProbe::pageTimeoutMs);
        QTest::qWait(1000);
        QCOMPARE(twin.loadsWith(started).size(), 1);
        QVERIFY(!twin.rig->bridge()->property("triedFallback").toBool());
    }

    // With no daemon address the bundled page is the first and only load.
    void emptyEntryLoadsTheBundledPageAtOnce()
    {
        TwinRig twin(QString(), true, 100);
        QVERIFY_SCENE(*twin.rig->scene);
        QVERIFY(twin.waitForFinished(twin.bundled()));
        QTRY_VERIFY(twin.page()->property("activeFocus").toBool());
        QTest::qWait(500);
        QCOMPARE(twin.loads(), (QStringList{"0 " + twin.bundled().toString(), "2 " + twin.bundled().toString()}));
    }

    // A daemon that takes the connection and never answers is given up after
    // the (here shortened) limit.
    void silentDaemonGivesWayAfterTheLimit()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/twin").neverAnswer();
        QElapsedTimer clock;
        clock.start();
        TwinRig twin(daemon.url("/twin").toString(), true, 1500);
        QVERIFY_SCENE(*twin.rig->scene);
        QVERIFY(daemon.waitForRequests(1, 60s));
        QVERIFY(twin.waitForFinished(twin.bundled()));
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(twin.loadsWith(started).size(), 2);
    }

    // Whatever the daemon answers, the pane ends on a page within the limit.
    void brokenAnswersNeverHoldThePane_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("500") << int(FakeHttpServer::Behaviour::Kind::Respond);
        QTest::newRow("garbage") << int(FakeHttpServer::Behaviour::Kind::Garbage);
        QTest::newRow("closed") << int(FakeHttpServer::Behaviour::Kind::Close);
    }

    void brokenAnswersNeverHoldThePane()
    {
        QFETCH(int, kind);
        FakeHttpServer daemon;
        auto &route = daemon.on("GET", "/twin");
        if (kind == int(FakeHttpServer::Behaviour::Kind::Respond))
            route.respond(500, "<html><title>server error</title></html>", "text/html");
        else if (kind == int(FakeHttpServer::Behaviour::Kind::Garbage))
            route.garbage(QByteArray(4096, '\xfe'));
        else
            route.closeWithoutAnswer();
        TwinRig twin(daemon.url("/twin").toString(), true, 2000);
        QVERIFY_SCENE(*twin.rig->scene);
        QTRY_VERIFY_WITH_TIMEOUT(!twin.loadsWith(2).isEmpty() || twin.finished(twin.bundled()), PageProbe::pageTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!twin.page()->property("loading").toBool(), PageProbe::pageTimeoutMs);
    }
};

// The real limit, once: a silent daemon holds the pane for eight seconds.
class TwinLoadLimitTest : public QObject
{
    Q_OBJECT

private slots:
    void silentDaemonForEightSeconds()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/twin").neverAnswer();
        TwinRig twin(daemon.url("/twin").toString());
        QVERIFY_SCENE(*twin.rig->scene);
        QCOMPARE(twin.rig->bridge()->property("loadLimit").toInt(), 8000);
        QVERIFY(daemon.waitForRequests(1, 60s));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(twin.waitForFinished(twin.bundled()));
        // The request reached the fake after the limit's clock started.
        QVERIFY2(clock.elapsed() >= 7000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
    }
};

DZ_TEST(TwinAddressTest)
DZ_TEST(TwinLoadingTest)
DZ_TEST(TwinLoadLimitTest)
#include "tst_TwinWebView.moc"
