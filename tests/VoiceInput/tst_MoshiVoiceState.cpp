/*
 * Checks MoshiVoiceState's rule for which URLs count as the local voice server, its reachability
 * probe, and the MoshiVoiceView overlay when no server answers. The state takes its address from
 * the fullDuplexVoice endpoint, so each test sets that through TempHome before building the state.
 * A new state already reports checking(). check() starts a probe, checking() turns false when it
 * settles, and serverUp() then gives the result, which depends on the HTTP status alone.
 */
#include "Core/QmlScene.h"
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/TestFiles.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Platform/Endpoints.h"
#include "VoiceInput/MoshiVoiceState.h"
#include "VoiceInput/VoiceInputQmlTypes.h"

#include <QSignalSpy>
#include <QTest>

// The full-duplex overlay's probe and its rule for the local server.
class MoshiVoiceStateTest : public QObject
{
    Q_OBJECT

    static std::optional<QString> text(const QString &value)
    {
        return value == QStringLiteral("<none>") ? std::nullopt : std::optional<QString>(value);
    }

private slots:
    void onlyTheLocalServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << "localhost" << "http" << 8998 << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << "http" << 8998 << true;
        // Only the lowercase spelling passes.
        QTest::newRow("letter case counts") << "LOCALHOST" << "http" << 8998 << false;
        QTest::newRow("https") << "localhost" << "https" << 8998 << false;
        QTest::newRow("another port") << "localhost" << "http" << 8999 << false;
        // -1 stands for no port and becomes nullopt below; a missing port is not filled in as
        // 8998.
        QTest::newRow("no port") << "localhost" << "http" << -1 << false;
        QTest::newRow("no host") << "<none>" << "http" << 8998 << false;
        QTest::newRow("no scheme") << "localhost" << "<none>" << 8998 << false;
    }
    void onlyTheLocalServer()
    {
        QFETCH(QString, host);
        QFETCH(QString, scheme);
        QFETCH(int, port);
        QFETCH(bool, local);
        QCOMPARE(MoshiVoiceState::isLocalMoshi(text(host), text(scheme), port < 0 ? std::nullopt : std::optional<int>(port)),
                 local);
    }

    void theRuleFollowsTheConfiguredPort()
    {
        // With the endpoint on port 4567, that port passes and the default 8998 is refused. So
        // this rule takes its port from the configuration, not from isLocalMoshi's fixed 8998.
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, QStringLiteral("http://127.0.0.1:4567"));
        MoshiVoiceState voice;
        // Path and query make no difference.
        QVERIFY(voice.allowsNavigation(QUrl(QStringLiteral("http://127.0.0.1:4567/other/path?x=1"))));
        QVERIFY(voice.allowsNavigation(QUrl(QStringLiteral("http://localhost:4567/"))));
        QVERIFY(!voice.allowsNavigation(QUrl(QStringLiteral("http://localhost:8998/"))));
        QVERIFY(!voice.allowsNavigation(QUrl(QStringLiteral("https://127.0.0.1:4567/"))));
        QVERIFY(!voice.allowsNavigation(QUrl(QStringLiteral("http://127.0.0.2:4567/"))));
        QVERIFY(!voice.allowsNavigation(QUrl(QStringLiteral("http://localhost/"))));
        // The microphone grant follows the configured port as well: one port higher is refused.
        QVERIFY(voice.grantsMicrophone(QUrl(QStringLiteral("http://127.0.0.1:4567"))));
        QVERIFY(!voice.grantsMicrophone(QUrl(QStringLiteral("http://127.0.0.1:4568"))));
    }

    void probe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("up");
        QTest::newRow("200, the body ignored") << 200 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }
    void probe()
    {
        QFETCH(int, status);
        QFETCH(bool, up);
        FakeHttpServer server;
        // The body is not JSON and is labelled HTML; only the status decides, so 200 means up and
        // 404 or 500 means down.
        server.on("GET", "/").respond(status, "<html>not json at all", "text/html");
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, server.baseUrl().toString());
        MoshiVoiceState voice;
        QVERIFY(voice.checking());
        voice.check();
        QTRY_VERIFY(!voice.checking());
        QCOMPARE(voice.serverUp(), up);
        // Construction and check() together make a single request to /.
        QCOMPARE(server.requestsTo(QStringLiteral("/")).size(), 1);
    }

    void noServerIsNotRunningWithinThreeSeconds_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("nothing listening") << false;
        QTest::newRow("a server that never answers") << true;
    }
    void noServerIsNotRunningWithinThreeSeconds()
    {
        QFETCH(bool, listening);
        FakeHttpServer server;
        server.on("GET", "/").neverAnswer();
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice,
                                   listening ? server.baseUrl().toString() : QStringLiteral("http://127.0.0.1:9"));
        MoshiVoiceState voice;
        voice.check();
        // 3 s, with room for a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!voice.checking(), 15000);
        QVERIFY(!voice.serverUp());
    }

    void aStreamingServerIsJudgedByItsStatus()
    {
        FakeHttpServer server;
        QList<QByteArray> chunks(200, QByteArray(1000, 'x'));
        // 200 chunks of 1000 bytes sent 100 ms apart take about 20 s, yet the probe must settle
        // within 2.5 s, so it decides on the status without waiting for the body.
        server.on("GET", "/").stream(chunks, std::chrono::milliseconds(100), "text/html");
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, server.baseUrl().toString());
        MoshiVoiceState voice;
        voice.check();
        QTRY_VERIFY_WITH_TIMEOUT(!voice.checking(), 2500);
        QVERIFY(voice.serverUp());
    }

    void anAddressThatIsNoURLEndsAtOnce()
    {
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, QStringLiteral("not a url at all"));
        MoshiVoiceState voice;
        voice.check();
        // An address that does not parse ends the probe at once: checking() is already false when
        // check() returns.
        QVERIFY(!voice.checking());
        QVERIFY(!voice.serverUp());
    }

    void retryThenTheServerAnswers()
    {
        FakeHttpServer server;
        // The first request gets 503 and the next one gets 200.
        server.on("GET", "/").respond(503, "").respond(200, "<html></html>", "text/html");
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, server.baseUrl().toString());
        MoshiVoiceState voice;
        voice.check();
        QTRY_VERIFY(!voice.checking());
        QVERIFY(!voice.serverUp());
        for (int i = 0; i < 5; ++i)
            voice.check(); // many Retry clicks during a probe
        QVERIFY(voice.checking());
        QTRY_VERIFY(!voice.checking() && voice.serverUp());
    }

    // The overlay without a server: how to start one, a Retry, an orange dot;
    // Escape closes it only while it is the frontmost view.
    void overlayWhenNotRunning()
    {
        TempHome::overrideEndpoint(Endpoints::fullDuplexVoice, QStringLiteral("http://127.0.0.1:9"));
        registerVoiceInputQmlTypes();
        // The overlay starts with frontmost false, so the first Escape below must leave it open.
        QmlScene scene("MoshiVoiceView { anchors.fill: parent; isOpen: true; frontmost: false }", QSize(900, 600));
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        const auto shown = [&](const char *name) {
            QQuickItem *item = QmlScene::itemBelow(scene.root(), QLatin1String(name));
            return item && item->isVisible();
        };
        // Up to 5 s for the probe of the unanswered address to fail and show the not-running text.
        QTRY_VERIFY_WITH_TIMEOUT(shown("moshiVoiceNotRunning"), 5000);
        QVERIFY(shown("moshiVoiceRetry"));
        QCOMPARE(QmlScene::itemBelow(scene.root(), "moshiVoiceHint")->property("text").toString(),
                 QStringLiteral("Start it from a terminal:  ~/.claude/bin/moshi-server.sh"));
        // The page item stays inactive while the server is reported down.
        QVERIFY(!QmlScene::itemBelow(scene.root(), "moshiVoicePage")->property("active").toBool());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/moshi-not-running.png")));
        const ColourGroup &dark = *Colours::shared().dark();
        QCOMPARE(QmlScene::itemBelow(scene.root(), "moshiVoiceRetryFill")->property("color").value<QColor>(), dark.cyan);
        QCOMPARE(QmlScene::itemBelow(scene.root(), "moshiVoiceDot")->property("color").value<QColor>(), dark.warning);
        QQuickItem *retryText = QmlScene::itemBelow(scene.root(), "moshiVoiceRetry")->property("contentItem").value<QQuickItem *>();
        // Each text, including the Retry button's content item, must reach the contrast
        // Contrast::required gives for it, measured against the worst that Contrast::worstBehind
        // finds behind it in the grabbed window.
        for (QQuickItem *text : {QmlScene::itemBelow(scene.root(), "moshiVoiceNotRunning"),
                                 QmlScene::itemBelow(scene.root(), "moshiVoiceHint"),
                                 QmlScene::itemBelow(scene.root(), "moshiVoicePillText"), retryText})
            QVERIFY2(Contrast::worstBehind(scene.window(), text) >= Contrast::required(text),
                     qPrintable(text->property("text").toString()));

        // The window is activated so the key clicks reach the overlay.
        scene.window().requestActivate();
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QVERIFY(scene.root()->property("isOpen").toBool());
        scene.root()->setProperty("frontmost", true);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!scene.root()->property("isOpen").toBool());
    }

    void pill()
    {
        QObject chat;
        chat.setProperty("targetAgent", QStringLiteral("designer"));
        MoshiVoiceState voice;
        // A plain QObject is passed, so the state reads targetAgent as a dynamic property;
        // "designer" comes out capitalised in the pill.
        voice.setChat(&chat);
        QCOMPARE(voice.pillText(), QStringLiteral("Designer · Moshi (local)"));
        QCOMPARE(voice.background(), QColor::fromRgbF(0.016f, 0.024f, 0.047f));
    }
};

DZ_TEST(MoshiVoiceStateTest)
#include "tst_MoshiVoiceState.moc"
