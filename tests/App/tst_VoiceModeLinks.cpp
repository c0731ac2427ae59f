#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/VoiceModeLinks.h"
#include "Core/ProfileStore.h"
#include "Platform/Endpoints.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

// How the studio's voice loop asks the routing daemon which agent takes a
// spoken turn (no answer means the turn goes to the agent the chat already
// targets), and how the loop follows the profile's voice settings.
class VoiceModeLinksTest : public QObject
{
    Q_OBJECT

private slots:
    // The setup page writes the profile; the running loop takes each change
    // at once, with no other view on screen, and a chat-header choice holds
    // through profile changes that are not about the voice loop.
    void theLoopFollowsTheProfilesVoiceSettings()
    {
        ProfileStore store;
        store.createProfile(QStringLiteral("ann@example.com"), QStringLiteral("email"), QString());
        store.setVoiceModeSilenceThreshold(2.0);
        VoiceModeService loop;
        VoiceModeLinks::followVoiceSettings(&loop, &store);
        QVERIFY(!loop.continuousMode());
        QCOMPARE(loop.silenceThreshold(), 2.0);

        store.setVoiceModeContinuous(true);
        QVERIFY(loop.continuousMode());
        store.setVoiceModeSilenceThreshold(1.0);
        QCOMPARE(loop.silenceThreshold(), 1.0);

        loop.setContinuousMode(false); // the chat header's mode chip
        store.setLane(QStringLiteral("local"), true);
        QVERIFY(!loop.continuousMode());
        store.setVoiceModeContinuous(false);
        store.setVoiceModeContinuous(true);
        QVERIFY(loop.continuousMode());
    }

    void classifyAsksTheDaemon_data()
    {
        QTest::addColumn<int>("kind"); // 0 respond, 1 garbage, 2 silent
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("agent"); // empty: no answer
        QTest::newRow("the reviewer") << 0 << QByteArray(R"({"agent": "reviewer"})") << "reviewer";
        QTest::newRow("nobody named") << 0 << QByteArray(R"({"agent": ""})") << "";
        QTest::newRow("not JSON") << 0 << QByteArray("<html>busy</html>") << "";
        QTest::newRow("garbage bytes") << 1 << QByteArray("\x01\x02 not http\r\n\r\n") << "";
        QTest::newRow("10 MB body") << 0 << QByteArray(10 * 1024 * 1024, 'x') << "";
        QTest::newRow("no answer") << 2 << QByteArray() << "";
    }
    void classifyAsksTheDaemon()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, agent);
        FakeHttpServer daemon;
        auto &route = daemon.on("POST", "/classify");
        if (kind == 0)
            route.respond(200, body);
        else if (kind == 1)
            route.garbage(body);
        else
            route.neverAnswer();
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());

        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> routed =
            QCoro::waitFor(VoiceModeLinks::routerClassify()(QStringLiteral("  make the header blue \n"),
                                                            QStringLiteral("designer")));
        QCOMPARE(routed.value_or(QString()), agent);
        // A silent daemon is given up on after 3.8 s; a loaded machine may take longer.
        QVERIFY(timer.elapsed() < 5 * 3800);
        QVERIFY(!daemon.requests().isEmpty());
        const FakeHttpServer::Request asked = daemon.requests().first();
        QCOMPARE(asked.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(asked.json(), (QJsonObject{{"text", "make the header blue"}, {"current", "designer"}}));
    }
};

DZ_TEST(VoiceModeLinksTest)
#include "tst_VoiceModeLinks.moc"
