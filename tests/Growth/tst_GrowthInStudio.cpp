/*
 * Runs the whole app against `FakeGrowthDaemon`, which answers every public agent's progress and
 * an initially empty feed. The daemon is built once in `initTestCase` and shared by all tests. The
 * first test checks each rail card's compact progress meter. The second speeds up the toast
 * controller's polling, grows the feed, and checks the toast's placement, text and contrast. The
 * last test destroys the daemon, so QtTest's declaration order must keep it last.
 */
#include "GrowthRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "Cast/StudioRail.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Core/StandardAgents.h"
#include "Growth/GrowthToastController.h"

#include <QQuickWindow>
#include <QTest>

namespace {

using namespace StudioRail;

// The card's `progressMeter` exposes the loaded meter through its "item" property. The result is
// nullptr until that meter exists.
QQuickItem *railMeterOf(QQuickWindow *window, const QString &agentID)
{
    QQuickItem *place = QmlScene::itemBelow(railCard(window, agentID), "progressMeter");
    return place ? place->property("item").value<QQuickItem *>() : nullptr;
}

// Returns an empty string while no level label is visible, so `QTRY_COMPARE` keeps retrying until
// the text appears.
QString railLevelShownBy(QQuickItem *meter)
{
    QQuickItem *level = visibleItem(meter, "meterLevel");
    return level ? level->property("text").toString() : QString();
}

} // namespace

// The running studio: every card of the agent rail shows its agent's compact
// progress meter from the growth daemon, and nothing when the daemon is down;
// the main canvas announces a new growth event at its top-trailing corner.
class GrowthInStudioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGrowthDaemon> m_daemon;
    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;

private slots:
    void initTestCase()
    {
        m_daemon = std::make_unique<FakeGrowthDaemon>();
        // Levels rise in `publicIDs()` order: the first agent answers level 1, the second level 2,
        // and so on.
        qint64 level = 1;
        for (const QString &id : StandardAgents::publicIDs())
            m_daemon->progress(id).respondJson(GrowthBodies::progress(level++, 40, 60));
        // An empty feed gives the toast nothing to announce until the toast test replaces it.
        m_daemon->feed().respondJson({{"feed", QJsonArray()}});
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(below(m_window, "agentRail"));
    }
    void cleanupTestCase()
    {
        if (m_window)
            m_window->close();
        m_app.reset();
    }

    void everyRailCardShowsItsAgentsMeter()
    {
        // Counts in the same order as `initTestCase`, so the nth agent must show "LV n".
        qint64 level = 1;
        for (const QString &id : StandardAgents::publicIDs()) {
            QTRY_VERIFY2(railMeterOf(m_window, id), qPrintable(id));
            QQuickItem *meter = railMeterOf(m_window, id);
            QCOMPARE(meter->property("compact").toBool(), true);
            const QString expected = QStringLiteral("LV %1").arg(level++);
            QTRY_COMPARE(railLevelShownBy(meter), expected);
            // The compact meter shows a 5-pixel bar and hides the to-next text.
            QCOMPARE(visibleItem(meter, "meterBar")->height(), 5.0);
            QVERIFY(!visibleItem(meter, "meterToNext"));
        }
        QVERIFY(m_daemon->server.unexpected().isEmpty());
        QQuickItem *rail = below(m_window, "agentRail");
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 10000));
        // The rail's scene rectangle is scaled by the device pixel ratio because `grabWindow`
        // returns an image in device pixels.
        const QRectF area = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        QVERIFY(m_window->grabWindow()
                    .copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect())
                    .save(screenshotPath("GrowthRailMeters.png")));
    }

    void theToastAnnouncesANewEventOverTheCanvas()
    {
        QQuickItem *layer = below(m_window, "growthToastLayer");
        QVERIFY(layer);
        QTRY_VERIFY(layer->property("item").value<QQuickItem *>());
        auto *view = layer->property("item").value<QQuickItem *>();
        auto *toast = view->property("controller").value<GrowthToastController *>();
        QVERIFY(toast);
        // A 300 ms poll picks up feed changes quickly, and the 60 s hide delay keeps the toast on
        // screen through the checks. Only the poll interval is restored at the end.
        toast->setPollInterval(300);
        toast->setHideDelay(60000);
        QJsonArray feed{QJsonObject{{"agent", "o"}, {"kind", "skill"}, {"ts", "1"}, {"what", "Routing"}},
                        QJsonObject{{"agent", "lex"}, {"kind", "skill"}, {"ts", "2"}, {"what", "Law"}}};
        m_daemon->feed().clear().respondJson({{"feed", feed}});
        // The first two events are recorded as seen before the third is added, so the third is the
        // only new one.
        QTRY_COMPARE(toast->seenIDs().size(), 2);
        feed.append(QJsonObject{{"agent", "data-designer"}, {"kind", "skill"}, {"ts", "3"},
                                {"what", "Colour ramps for dark surfaces"}, {"xp", 15}});
        m_daemon->feed().clear().respondJson({{"feed", feed}});
        QTRY_VERIFY(toast->isVisible());
        QQuickItem *capsule = QmlScene::itemBelow(view, "growthToast");
        QQuickItem *canvas = layer->parentItem();
        // Settled: the capsule has slid in and faded up.
        QTRY_COMPARE(capsule->opacity(), 1.0);
        // In the header's free stretch, just before its chips.
        QQuickItem *header = below(m_window, "canvasHeader");
        QQuickItem *chips = below(m_window, "chipScroller");
        QVERIFY(header && chips);
        const auto inCanvas = [canvas](QQuickItem *item) {
            return item->mapRectToItem(canvas, QRectF(0, 0, item->width(), item->height()));
        };
        // The capsule's right edge must sit exactly 12 px left of the chip scroller, measured in
        // canvas coordinates.
        QTRY_COMPARE(inCanvas(capsule).right(), inCanvas(chips).left() - 12);
        QVERIFY(inCanvas(header).contains(inCanvas(capsule)));
        // Agent "data-designer" is shown as "Data Designer". The event's xp of 15 becomes "+15
        // XP".
        QCOMPARE(visibleItem(capsule, "toastTitle")->property("text").toString(),
                 QStringLiteral("Data Designer learned"));
        QCOMPARE(visibleItem(capsule, "toastXP")->property("text").toString(), QStringLiteral("+15 XP"));
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 10000));
        for (const QString name : {"toastTitle", "toastWhat", "toastXP", "toastGlyph"}) {
            QQuickItem *text = visibleItem(capsule, name);
            const double worst = Contrast::worstBehind(*m_window, text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QVERIFY(m_window->grabWindow().save(screenshotPath("GrowthToastOverCanvas.png")));
        toast->setPollInterval(int(GrowthToastController::defaultPollInterval.count()));
    }

    void aDaemonThatIsDownLeavesTheMetersEmpty()
    {
        // The fake daemon is destroyed and the client is pointed where nothing listens, so every
        // fetch from here fails.
        m_daemon.reset();
        pointGrowthDaemonNowhere();
        // Shown again, each meter asks again and has nothing to show.
        QQuickItem *rail = below(m_window, "agentRail");
        // Hiding and showing the rail makes each meter fetch again.
        rail->setVisible(false);
        rail->setVisible(true);
        for (const QString &id : StandardAgents::publicIDs()) {
            QQuickItem *meter = railMeterOf(m_window, id);
            QVERIFY2(meter, qPrintable(id));
            QTRY_COMPARE(meter->property("model").value<QObject *>()->property("state").toString(),
                         QStringLiteral("failed"));
            // A failed meter collapses to zero height with its layout hidden, leaving the card as
            // if it had no meter.
            QCOMPARE(meter->implicitHeight(), 0.0);
            QVERIFY(!visibleItem(meter, "meterLayout"));
        }
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 10000));
        QVERIFY(m_window->grabWindow().save(screenshotPath("GrowthRailDaemonDown.png")));
    }
};

DZ_TEST(GrowthInStudioTest)

#include "tst_GrowthInStudio.moc"
