/*
 * Sends one chat turn through a chat view model wired to a fake router daemon, then checks two
 * things. The capture service must write that turn to today's day file as a single record. A
 * thumbs-down from the pane's reply actions must then rewrite that record's feedback on disk.
 * Every attach happens before the send, so the turn sees the capture service and the profile
 * store.
 */
#include "CaptureRig.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatReplyActions.h"
#include "Core/DazerorConversationStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"
#include "Souls/SoulLoader.h"

#include <QFileInfo>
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
        // Points the router endpoint at the loopback fake, so the send gets a fixed reply without
        // a real daemon.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, R"({"text": "A calm hero, centred."})");
        CaptureRig rig;
        // Today's path below is built from the current UTC time, so the capture clock is left
        // empty here instead of being fixed.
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
        // Waits up to 20 s for both conditions together, because the send can finish before the
        // day file appears.
        QTRY_VERIFY_WITH_TIMEOUT(!chat.isSending() && QFileInfo::exists(today), 20000);
        QList<CaptureService::CaptureRecord> records = rig.capture.recentCaptures(10);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).prompt, QStringLiteral("Make a calm hero"));
        QCOMPARE(records.at(0).feedback, QStringLiteral("none"));
        QCOMPARE(rig.capture.capturesTodayCount(), 1);

        // Feedback is matched by the captured record's reply text. The list still holds one record
        // afterwards, so the line was rewritten rather than appended.
        pane.replyActions()->recordFeedback(records.at(0).response, QStringLiteral("down"));
        records = rig.capture.recentCaptures(10);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).feedback, QStringLiteral("down"));
    }
};

DZ_TEST(CaptureInStudioTest)
#include "tst_CaptureInStudio.moc"
