/*
 * Tests MainCanvasState without a window: its initial values, the soul dashboard's agent and tab
 * under its two ways of closing, the setup and brief shortcuts, the chat caption's tie to a
 * ChatViewModel, and the life of the phone web app server it owns. Before each test init picks a
 * free loopback port, writes it into the temporary home as the phone web app's endpoint and
 * installs PhoneWebAppServer::make as the static server factory; cleanup clears the factory again.
 * The server tests probe the port with a QTcpServer of their own to tell whether the canvas's
 * server holds it.
 */
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"


#include "App/MainCanvasState.h"
#include "App/PhoneWebAppServer.h"
#include "Fleet/MobileAppServerService.h"
#include "Chat/ChatViewModel.h"
#include "Core/NotificationNames.h"
#include "Lanes/ClusterClient.h"
#include "Platform/NotificationCenter.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// Binding port 0 lets the system choose a free port; the probe closes it on return, so the port is
// only likely to be free when the server binds it later.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True when a listener can bind the port at this moment; the probe releases it again on return.
bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// The briefing service as the canvas sees it, counting its dismissals.
class DismissalCounter : public QObject
{
    Q_OBJECT
public:
    // Raised by each call to dismissBrief, which is Q_INVOKABLE so it can also be called through
    // the meta-object system.
    int dismissals = 0;
    Q_INVOKABLE void dismissBrief() { ++dismissals; }
};

} // namespace

class MainCanvasStateTest : public QObject
{
    Q_OBJECT

    quint16 m_port = 0;

private slots:
    void init()
    {
        // The port is chosen and written before any state is built, so every server made in the
        // test binds this overridden port.
        m_port = freeLoopbackPort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(m_port));
        MainCanvasState::setMobileAppServerFactory(&PhoneWebAppServer::make);
    }

    // The factory is static, so without this reset it would outlive the test and reach every later
    // MainCanvasState.
    void cleanup() { MainCanvasState::setMobileAppServerFactory({}); }

    void startsAtTheInitialValues()
    {
        MainCanvasState state;
        QVERIFY(!state.showingTagSheet() && !state.showingMobileInstall() && !state.showingGlassesConnect());
        QVERIFY(!state.showingCameraPreview() && !state.cameraVisionInFlight() && !state.brainConsoleOpen());
        QVERIFY(!state.showTopology());
        QVERIFY(state.cameraCaption().isNull());
        QVERIFY(state.soulDashboardAgent().isNull());
        QCOMPARE(state.soulDashboardInitialTab(), QString());
        QCOMPARE(state.tagDraft(), QString());
        QCOMPARE(state.briefShownToday(), QStringList());
        QCOMPARE(state.briefShownDate(), QString());
        QVERIFY(state.activeSurfaceLabel().isNull());
    }

    // Its own close action forgets the tab; the window's dismissal keeps it
    // for the next opening.
    void soulDashboardDismissals()
    {
        MainCanvasState state;
        state.setSoulDashboardAgent(QStringLiteral("designer"));
        state.setSoulDashboardInitialTab(QStringLiteral("briefs"));
        // The window's dismissal clears the agent but keeps the tab; openSoulsAndTraining then
        // reopens the designer on that tab, while dismissSoulDashboard clears both.
        state.soulDashboardDismissedByWindow();
        QVERIFY(state.soulDashboardAgent().isNull());
        QCOMPARE(state.soulDashboardInitialTab(), QStringLiteral("briefs"));

        state.openSoulsAndTraining();
        QCOMPARE(state.soulDashboardAgent().toString(), QStringLiteral("designer"));
        QCOMPARE(state.soulDashboardInitialTab(), QStringLiteral("briefs"));
        state.dismissSoulDashboard();
        QVERIFY(state.soulDashboardAgent().isNull());
        QCOMPARE(state.soulDashboardInitialTab(), QString());

        // A blank id opens nothing.
        state.setSoulDashboardAgent(QString());
        QVERIFY(state.soulDashboardAgent().isNull());
    }

    void soulsAndTrainingOpensTheDesignerWhoeverIsTheTarget()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        chat.setTargetAgent(QStringLiteral("lex"));
        MainCanvasState state;
        state.setChat(&chat);
        // Souls and training opens the designer even when the chat targets another agent, and
        // leaves the chat's target as it was.
        state.openSoulsAndTraining();
        QCOMPARE(state.soulDashboardAgent().toString(), QStringLiteral("designer"));
        QCOMPARE(chat.targetAgent(), QStringLiteral("lex"));
    }

    void setupShortcutPostsTheReopenNotificationWithNothingAttached()
    {
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        MainCanvasState state;
        state.reopenSetup();
        QCOMPARE(posts.count(), 1);
        QCOMPARE(posts.at(0).at(0).toString(), QStringLiteral("DazerorReopenSetup"));
        // The post's second argument is its payload, which must be an empty map.
        QCOMPARE(posts.at(0).at(1).toMap(), QVariantMap());
    }

    void dismissingTheBriefAsksTheBriefingService()
    {
        DismissalCounter briefing;
        MainCanvasState state;
        // Called before any briefing service is set: it must not fail, and there is nothing to
        // count yet.
        state.dismissBrief(); // no service: nothing to ask
        state.setBriefing(&briefing);
        state.dismissBrief();
        QCOMPARE(briefing.dismissals, 1);
    }

    void captionAndSurfaceFollowTheEngine()
    {
        ClusterClient cluster;
        auto chat = std::make_unique<ChatViewModel>(cluster);
        MainCanvasState state;
        QCOMPARE(state.chatCaption(), QStringLiteral("Chatting with "));
        state.setChat(chat.get());
        QCOMPARE(state.chatCaption(), QStringLiteral("Chatting with Designer"));
        QSignalSpy captions(&state, &MainCanvasState::chatCaptionChanged);
        // Changing the chat's target recomputes the caption and emits chatCaptionChanged once; the
        // id "zoruviz-claude" is shown as "Zoruviz-Claude".
        chat->setTargetAgent(QStringLiteral("zoruviz-claude"));
        QCOMPARE(state.chatCaption(), QStringLiteral("Chatting with Zoruviz-Claude"));
        QCOMPARE(captions.count(), 1);
        // The engine going away leaves a plain caption, not a dangling one.
        chat.reset();
        // After the chat is destroyed the caption falls back to its bare prefix and no surface
        // label is left.
        QCOMPARE(state.chatCaption(), QStringLiteral("Chatting with "));
        QVERIFY(state.activeSurfaceLabel().isNull());
    }

    // One server per canvas: every showing starts it, one listener stays, and
    // the port is free again when the canvas goes.
    void phoneServerLivesWithTheCanvas()
    {
        {
            MainCanvasState state;
            auto *server = qobject_cast<MobileAppServerService *>(state.mobileAppServer());
            QVERIFY(server);
            QCOMPARE(server->parent(), &state);
            QVERIFY(!server->isRunning());
            QSignalSpy runningChanges(server, &MobileAppServerService::isRunningChanged);
            // A second canvasShown must not restart the server: only one isRunningChanged is
            // recorded.
            state.canvasShown();
            state.canvasShown();
            QCOMPARE(runningChanges.size(), 1);
            QVERIFY(server->isRunning());
            QCOMPARE(server->lastError(), QString());
            // While the state lives its server holds the overridden port, so a probe cannot bind
            // it.
            QVERIFY(!portIsFree(m_port));
        }
        // Leaving the scope destroys the state and, as its child, the server with it, which
        // releases the port.
        QVERIFY(portIsFree(m_port));

        MainCanvasState next;
        // A new state can bind the same port again once the old one is gone.
        next.canvasShown();
        QVERIFY(qobject_cast<MobileAppServerService *>(next.mobileAppServer())->isRunning());
    }

    void aTakenPortIsTheServersErrorAndTheCanvasCarriesOn()
    {
        QTcpServer squatter;
        // Holding the port first makes the server's listen fail when the canvas is shown.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, m_port));
        MainCanvasState state;
        state.canvasShown();
        auto *server = qobject_cast<MobileAppServerService *>(state.mobileAppServer());
        QVERIFY(!server->isRunning());
        QVERIFY(!server->lastError().isEmpty());
        // The failure stays on the server as its lastError; the state's own properties still work.
        state.setShowTopology(true);
        QVERIFY(state.showTopology());
    }

    void withoutAServerFactoryThereIsNoServer()
    {
        // Cleared inside the test, undoing init's factory before this state is built; canvasShown
        // must then do nothing, since there is no server.
        MainCanvasState::setMobileAppServerFactory({});
        MainCanvasState state;
        QVERIFY(!state.mobileAppServer());
        state.canvasShown();
    }
};

DZ_TEST(MainCanvasStateTest)
#include "tst_MainCanvasState.moc"
