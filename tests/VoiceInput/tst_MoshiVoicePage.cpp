#include "Core/QmlScene.h"
#include "support/FakeHttpServer.h"
#include "support/PageProbe.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Platform/Endpoints.h"
#include "VoiceInput/MoshiVoiceState.h"
#include "VoiceInput/VoiceInputQmlTypes.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

// The voice server's page: a link to follow and a way to ask for a device,
// whose outcome the page writes into its title.
QByteArray serverPage(const QString &link)
{
    return QStringLiteral(
               "<!doctype html><html><head><title>ready</title></head>"
               "<body style='background:#102030;color:#fff'><a id='link' href='%1'>go</a>"
               "<script>function ask(constraints) { document.title = 'asking';"
               " navigator.mediaDevices.getUserMedia(constraints).then("
               " function (s) { s.getTracks().forEach(function (t) { t.stop() }); document.title = 'granted' },"
               " function (e) { document.title = 'denied: ' + e.name }) }</script></body></html>")
        .arg(link)
        .toUtf8();
}

} // namespace

// The full-duplex overlay with the voice server's page loaded in the real web
// engine: which pages it follows and which devices the page gets.
class MoshiVoicePageTest : public QObject
{
    Q_OBJECT

    struct Overlay
    {
        std::unique_ptr<QmlScene> scene;
        std::unique_ptr<PageProbe> probe;
        QQuickItem *web = nullptr;

        QString ask(const QString &constraints)
        {
            probe->run(web, QStringLiteral("ask(%1); true").arg(constraints));
            // No prompt is ever shown: the request settles by itself.
            probe->waitFor(web, QStringLiteral("document.title !== 'asking'"));
            return probe->run(web, QStringLiteral("document.title")).toString();
        }
        QString path() { return probe->run(web, QStringLiteral("location.pathname")).toString(); }
    };

    // The overlay showing `server`'s page.
    static bool open(Overlay &overlay, FakeHttpServer &server)
    {
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, server.baseUrl().toString());
        overlay.scene = std::make_unique<QmlScene>("MoshiVoiceView { anchors.fill: parent; isOpen: true }",
                                                   QSize(900, 600));
        if (!overlay.scene->ready())
            return false;
        overlay.probe = std::make_unique<PageProbe>(&overlay.scene->engine());
        QQuickItem *root = overlay.scene->root();
        QQuickItem *notRunning = QmlScene::itemBelow(root, QStringLiteral("moshiVoiceNotRunning"));
        if (!notRunning)
            return false;
        // The probe has 3 s of real time, and this process plays the server:
        // on a starved machine its answer can come too late. The overlay then
        // says the server is not running and offers Retry, as a user would use.
        for (int attempt = 1;; ++attempt) {
            const bool settled = QTest::qWaitFor(
                [&] {
                    overlay.web = QmlScene::itemBelow(root, QStringLiteral("moshiWebView"));
                    return overlay.web || notRunning->isVisible();
                },
                PageProbe::pageTimeoutMs);
            if (overlay.web)
                break;
            if (!settled || attempt == 3) {
                qWarning("the overlay showed no web view (attempt %d)", attempt);
                return false;
            }
            qWarning("the probe missed the fake server on a busy machine; Retry");
            overlay.scene->click(QmlScene::centreOf(QmlScene::itemBelow(root, QStringLiteral("moshiVoiceRetry"))));
            if (!QTest::qWaitFor([&] { return !notRunning->isVisible(); }, PageProbe::pageTimeoutMs)) {
                qWarning("Retry started no new probe");
                return false;
            }
        }
        if (!overlay.probe->waitFor(overlay.web, QStringLiteral("document.title === 'ready'"))) {
            qWarning() << "the voice server's page did not load; the view is at"
                       << overlay.web->property("url").toString() << "loading:" << overlay.web->property("loading");
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // Chromium's stand-in camera and microphone; the permission answers
        // stay the overlay's own.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
        registerVoiceInputQmlTypes();
    }

    // A server that answers 200 fills the overlay below its bar with its own
    // page, whatever the probe's body said; nothing of the bar covers the page.
    void thePageFillsTheOverlay()
    {
        FakeHttpServer server;
        server.on("GET", "/").respond(200, serverPage(QStringLiteral("/")), "text/html");
        Overlay overlay;
        QVERIFY(open(overlay, server));
        QQuickItem *root = overlay.scene->root();
        const QRectF page = overlay.web->mapRectToItem(root, QRectF(QPointF(), overlay.web->size()));
        QCOMPARE(page.width(), root->width());
        QCOMPARE(page.bottom(), root->height());
        for (const char *name : {"moshiVoiceBack", "moshiVoicePill"}) {
            QQuickItem *item = QmlScene::itemBelow(root, name);
            QVERIFY2(item, name);
            QVERIFY2(item->mapToItem(root, QPointF(0, item->height())).y() <= page.top(), name);
        }
        QCOMPARE(QmlScene::itemBelow(overlay.scene->root(), "moshiVoiceDot")->property("color").value<QColor>(),
                 Colours::shared().dark()->success);
        QVERIFY(!QmlScene::itemBelow(overlay.scene->root(), "moshiVoiceNotRunning")->isVisible());
        QVERIFY(overlay.scene->window().grabWindow().save(artifactsDir() + QStringLiteral("/moshi-page.png")));
    }

    // Only the configured server's pages load; a link, a script or a redirect
    // elsewhere is cancelled and the page stays.
    void linksLeaveOnlyForTheSameServer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("another path") << "/other" << true;
        QTest::newRow("another port") << "http://127.0.0.1:<other>/" << false;
        QTest::newRow("https") << "https://127.0.0.1:<port>/" << false;
        QTest::newRow("redirected to 127.0.0.2") << "/jump" << false;
    }
    void linksLeaveOnlyForTheSameServer()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        FakeHttpServer server;
        FakeHttpServer elsewhere;
        FakeHttpServer otherHost(QStringLiteral("127.0.0.2"));
        target.replace(QLatin1String("<other>"), QString::number(elsewhere.port()))
            .replace(QLatin1String("<port>"), QString::number(server.port()));
        server.on("GET", "/").respond(200, serverPage(target), "text/html");
        server.on("GET", "/favicon.ico").respond(404, "", "text/plain");
        server.on("GET", "/other").respond(200, serverPage(QStringLiteral("/")), "text/html");
        server.on("GET", "/jump").respond(302, "", "text/html").header("Location", otherHost.url("/").toEncoded());
        elsewhere.on("GET", "/").respond(200, serverPage(QStringLiteral("/")), "text/html");
        otherHost.on("GET", "/").respond(200, serverPage(QStringLiteral("/")), "text/html");
        Overlay overlay;
        QVERIFY(open(overlay, server));

        overlay.probe->run(overlay.web, QStringLiteral("document.getElementById('link').click(); true"));
        if (followed) {
            QTRY_COMPARE_WITH_TIMEOUT(overlay.path(), QStringLiteral("/other"), PageProbe::pageTimeoutMs);
        } else {
            QTest::qWait(1500);
            QCOMPARE(overlay.path(), QStringLiteral("/"));
        }
        QVERIFY(elsewhere.requests().isEmpty());
        QVERIFY(otherHost.requests().isEmpty());
        QVERIFY(server.unexpected().isEmpty());

        // A script's own navigation off the server is held the same way.
        overlay.probe->run(overlay.web, QStringLiteral("location.href = '%1'; true").arg(elsewhere.url("/").toString()));
        QTest::qWait(1000);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // The server's page gets the microphone without a prompt; the camera, and
    // any page that is not the configured server's, are refused.
    void onlyTheServersPageHearsTheMicrophone()
    {
        FakeHttpServer server;
        server.on("GET", "/").respond(200, serverPage(QStringLiteral("/")), "text/html");
        Overlay overlay;
        QVERIFY(open(overlay, server));

        // The same page as seen by an overlay configured for another loopback port.
        FakeHttpServer elsewhere;
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, elsewhere.baseUrl().toString());
        MoshiVoiceState another;
        const QVariant own = overlay.web->property("voice");
        QVERIFY(QQmlProperty::write(overlay.web, QStringLiteral("voice"), QVariant::fromValue(&another)));
        QCOMPARE(overlay.ask(QStringLiteral("{audio: true}")), QStringLiteral("denied: NotAllowedError"));

        QVERIFY(QQmlProperty::write(overlay.web, QStringLiteral("voice"), own));
        QCOMPARE(overlay.ask(QStringLiteral("{audio: true}")), QStringLiteral("granted"));
        QCOMPARE(overlay.ask(QStringLiteral("{video: true}")), QStringLiteral("denied: NotAllowedError"));
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

DZ_TEST(MoshiVoicePageTest)
#include "tst_MoshiVoicePage.moc"
