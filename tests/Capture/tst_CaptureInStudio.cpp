#include "CaptureRig.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Capture/VoiceCaptureTagsService.h"
#include "Chat/ChatViewModel.h"
#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatReplyActions.h"
#include "Core/DazerorConversationStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"
#include "Souls/SoulLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A turn through the real engine lands in today's file, and the reply
// actions' thumbs rewrite it on disk.
class CaptureInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aTurnIsCapturedAndItsThumbsDownReachesTheFile()
    {
        FakeHttpServer daemon;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, R"({"text": "A calm hero, centred."})");
        CaptureRig rig;
        rig.capture.setClock({});
        ClusterClient cluster;
        SoulLoader souls;
        DazerorConversationStore conversations;
        ChatViewModel chat(cluster);
        chat.setSoulLoader(&souls);
        chat.attachConversationStore(&conversations);
        chat.attachCaptureService(&rig.capture);
        ChatPaneState pane;
        pane.setChat(&chat);
        pane.replyActions()->setProfileStore(&rig.profiles);

        chat.send(QStringLiteral("Make a calm hero"));
        const QString today = CaptureService::localPath(QDateTime::currentDateTimeUtc());
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isSending() && QFileInfo::exists(today), 20000);
        QList<CaptureService::CaptureRecord> records = rig.capture.recentCaptures(10);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).prompt, QStringLiteral("Make a calm hero"));
        QCOMPARE(records.at(0).feedback, QStringLiteral("none"));
        QCOMPARE(rig.capture.capturesTodayCount(), 1);

        pane.replyActions()->recordFeedback(records.at(0).response, QStringLiteral("down"));
        records = rig.capture.recentCaptures(10);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).feedback, QStringLiteral("down"));
    }
};

// With tags set, a typed turn and its reply both go to the tagged file.
class TaggedCaptureInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aTypedTurnAndItsReplyAreTagged()
    {
        FakeHttpServer daemon;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, R"({"text": "A calm hero, centred."})");
        ClusterClient cluster;
        SoulLoader souls;
        ChatViewModel chat(cluster);
        chat.setSoulLoader(&souls);
        VoiceCaptureTagsService tags;
        chat.setVoiceCaptureTags(&tags);
        tags.setTagsFromString(QStringLiteral("acme, retail"));

        chat.send(QStringLiteral("Make a calm hero"));
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isSending() && tags.capturedTurnsThisSession() == 2, 20000);
        QFile file(tags.lastCaptureURL()->toLocalFile());
        QVERIFY(file.fileName().contains(QStringLiteral("/voice-capture-acme-retail-")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject user = QJsonDocument::fromJson(lines.at(0)).object();
        const QJsonObject reply = QJsonDocument::fromJson(lines.at(1)).object();
        QCOMPARE(user.value("speaker").toString(), QStringLiteral("user"));
        QCOMPARE(user.value("source").toString(), QStringLiteral("typed"));
        QCOMPARE(user.value("text").toString(), QStringLiteral("Make a calm hero"));
        QVERIFY(!user.contains("agent_id"));
        QCOMPARE(reply.value("speaker").toString(), QStringLiteral("assistant"));
        QCOMPARE(reply.value("agent_id").toString(), chat.targetAgent());
        QCOMPARE(reply.value("session_id").toString(), user.value("session_id").toString());
    }
};

DZ_TEST(CaptureInStudioTest)
DZ_TEST(TaggedCaptureInStudioTest)
#include "tst_CaptureInStudio.moc"
