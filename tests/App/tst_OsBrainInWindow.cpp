#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/VoiceModeCommands.h"
#include "BrainViews/BrainPageProfile.h"
#include "Chat/ChatViewModel.h"
#include "Core/QmlScene.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace std::chrono_literals;

// O's brain in the studio's own window: opened from the menu shortcut, the
// brand mark and the rail, fed by a real turn answered by the loopback
// routing daemon.
class OsBrainInWindowTest : public QObject
{
    Q_OBJECT

    FakeHttpServer m_daemon;
    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_layout = nullptr;

    QQuickItem *find(const QString &name) const { return QmlScene::itemBelow(m_window->contentItem(), name); }
    bool open() const { return m_layout->property("oBrainOpen").toBool(); }
    bool overlayShown() const
    {
        QQuickItem *overlay = find(QStringLiteral("osBrainView"));
        QQuickItem *layer = find(QStringLiteral("oBrainLayer"));
        return overlay && overlay->isVisible() && layer && layer->opacity() == 1.0;
    }
    // The pointer rests on the brain page, so no tooltip of what lay under it
    // stays open (an open popup takes Escape first).
    bool closeWithEscape()
    {
        QQuickItem *page = find(QStringLiteral("brainPage"));
        if (!page)
            return false;
        QTest::mouseMove(m_window, QmlScene::centreOf(page));
        if (!QTest::qWaitFor([&] { return !m_layout->property("popupOpen").toBool(); }, 20000))
            return false;
        QTest::keyClick(m_window, Qt::Key_Escape);
        return QTest::qWaitFor([&] { return !open() && !find(QStringLiteral("osBrainView")); }, 20000);
    }

private slots:
    void initTestCase()
    {
        m_daemon.on("POST", "/route")
            .respond(200, R"({"text": "A calm answer. With a card.\n```html\n<h1 id='card'>Card</h1>\n```"})")
            .after(2500ms);
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_daemon.baseUrl().toString());
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        m_window->requestActivate();
        QVERIFY(WindowFocus::activate(m_window));
        m_layout = find(QStringLiteral("contentView"));
        QVERIFY(m_layout);
    }

    void cleanupTestCase() { m_app.reset(); }

    void opensFromTheShortcutTheMarkAndTheRail()
    {
        m_app->chat().setTargetAgent(QStringLiteral("designer"));
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(overlayShown());
        QCOMPARE(m_app->chat().targetAgent(), QStringLiteral("o"));
        QVERIFY(closeWithEscape());
        QCOMPARE(m_app->chat().targetAgent(), QStringLiteral("o"));

        QQuickItem *mark = find(QStringLiteral("brandMark"));
        QVERIFY(mark);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(mark));
        QTRY_VERIFY(overlayShown());
        QVERIFY(closeWithEscape());

        // The rail's O card selects O through the rail's state (the card may
        // lie below the rail's fold in this window).
        QQuickItem *rail = find(QStringLiteral("agentRail"));
        QVERIFY(rail);
        QObject *railState = rail->property("railState").value<QObject *>();
        QVERIFY(railState);
        QMetaObject::invokeMethod(railState, "selectAgent", Q_ARG(QString, QStringLiteral("o")));
        QTRY_VERIFY(overlayShown());
        QVERIFY(closeWithEscape());
    }

    // A running turn shows as thinking; the reply's document brings the card
    // and the DOC chip. With everything closed, Escape interrupts again.
    void aTurnReachesTheOverlay()
    {
        int interrupts = 0;
        const auto counting = connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                                      [&](const QString &name) {
                                          if (name == VoiceModeCommands::dazerorVoiceModeInterrupt)
                                              ++interrupts;
                                      });
        QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(overlayShown());
        QQuickItem *status = find(QStringLiteral("statusLine"));
        QVERIFY(status);
        m_app->chat().send(QStringLiteral("hello O"));
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("memory in motion — nodes firing"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("documentChip"))->isVisible(), 60000);
        QTRY_COMPARE(status->property("text").toString(), QStringLiteral("a document rests in the mind"));
        QTRY_COMPARE(find(QStringLiteral("documentCard"))->opacity(), 1.0);
        QTest::qWait(3000);
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/OsBrain-in-window.png"));

        QVERIFY(closeWithEscape());
        QTest::qWait(200);
        QCOMPARE(interrupts, 0);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(interrupts, 1);
        disconnect(counting);
    }

    // Opened and closed many times: no page outlives its overlay.
    void openAndCloseRepeatedly()
    {
        // The rail's brain orb keeps its own page the whole time, made
        // shortly after the window shows.
        QTRY_VERIFY(find(QStringLiteral("appleBrainWebPage")));
        const int railPages = BrainPageProfile::shared().livePages();
        for (int round = 0; round < 50; ++round) {
            m_layout->setProperty("oBrainOpen", true);
            QTRY_VERIFY(find(QStringLiteral("osBrainView")));
            m_layout->setProperty("oBrainOpen", false);
            QTRY_VERIFY(!find(QStringLiteral("osBrainView")));
        }
        QTRY_COMPARE(BrainPageProfile::shared().livePages(), railPages);
    }
};

DZ_TEST(OsBrainInWindowTest)
#include "tst_OsBrainInWindow.moc"
