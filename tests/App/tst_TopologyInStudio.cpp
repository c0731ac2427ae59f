/*
 * Launches the full studio with a mocked routing daemon and local model server, then opens the
 * topology drawer from its edge tab. It sends a chat turn and follows this machine's node from
 * STANDBY to THINKING and back. While the turn is in flight it checks that the connector dot moves
 * and frames are drawn, that diagram texts meet contrast, and saves a screenshot. After the reply
 * it checks the last-turn line and closes the drawer.
 */
#include "CanvasStudio.h"
#include "support/Contrast.h"
#include "support/TestMain.h"

#include "BrainViews/TopologyConnectors.h"
#include "Chat/ChatViewModel.h"

#include <QTest>

using namespace std::chrono_literals;

// Named, not anonymous: the folder's tests compile in one batch.
namespace TopologyStudioTests {

// Returns an empty string when no visible item of that name is under the node, so QTRY_COMPARE
// keeps polling while the node fills in.
QString textOf(QQuickItem *node, const char *name)
{
    QQuickItem *text = visibleItem(node, QString::fromLatin1(name));
    return text ? text->property("text").toString() : QString();
}

// Gathers every visible text item that has non-empty text, pruning hidden subtrees. Because
// inherits is used, subclasses of QQuickText count too.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}


// The topology drawer of the studio's own window, opened from its edge tab,
// following a turn that this machine's loopback Ollama answers.
class TopologyInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aTurnOnThisMachineLightsItsNode()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // The routing daemon has no answer, so the turn takes this machine's lane.
        studio.daemon.on("POST", "/route").clear().respond(503, R"({"detail": "down"})");
        // The reply is held back four seconds, so the node stays THINKING long enough to check the
        // moving dot, the contrast and the screenshot.
        studio.ollama.on("POST", "/api/generate").respond(200, generateReply(QStringLiteral("All set."))).after(4000ms);

        QQuickItem *tab = nullptr;
        QTRY_VERIFY((tab = studio.find("topologyTab")));
        studio.tap(tab);
        QQuickItem *drawer = nullptr;
        QTRY_VERIFY((drawer = studio.find("topologyDrawer")));
        // The drawer has fully slid in once its right edge reaches the window's right edge.
        QTRY_COMPARE(drawer->mapToScene(QPointF(drawer->width(), 0)).x(), qreal(studio.window->width()));
        QQuickItem *diagram = nullptr;
        QTRY_VERIFY((diagram = studio.find("dazerorDiagramView")));
        QQuickItem *mac = studio.find("topologyNode_mac");
        QVERIFY(mac);
        QTRY_COMPARE(textOf(mac, "nodeLabel"), QStringLiteral("This machine"));
        QTRY_COMPARE(textOf(mac, "nodeBadge"), QStringLiteral("STANDBY"));
        auto *connectors = qobject_cast<TopologyConnectors *>(studio.find("diagramConnectors"));
        QVERIFY(connectors);

        // The diagram starts below the drawer's "Close" and compute strip.
        QQuickItem *close = studio.find("topologyClose");
        QQuickItem *strip = studio.find("topologyComputeDots");
        QQuickItem *title = studio.find("diagramTitle");
        // The lower of the two bottoms marks where the header band ends.
        const qreal bandBottom = std::max(close->mapToScene(QPointF(0, close->height())).y(),
                                          strip->mapToScene(QPointF(0, strip->height())).y());
        QVERIFY(title->mapToScene(QPointF(0, 0)).y() > bandBottom);

        studio.app->chat().setTargetAgent(QStringLiteral("designer"));
        studio.app->chat().send(QStringLiteral("hello from the drawer"));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(mac, "nodeBadge") == QLatin1String("THINKING"), 20000);
        QCOMPARE(textOf(mac, "nodeStatus"), QStringLiteral("gemma3:4b"));
        QTRY_COMPARE(connectors->dotCentres().size(), 1);
        const QPointF first = connectors->dotCentres().constFirst();
        // The dot centre and the frame count are sampled 300 ms apart. Both must change, which
        // shows the dot is animating rather than sitting still.
        const int framesBefore = connectors->framesDrawn();
        QTest::qWait(300);
        QVERIFY(connectors->dotCentres().constFirst() != first);
        QVERIFY(connectors->framesDrawn() > framesBefore);
        // The chat's corner figure, which works beside the list, keeps out of the open drawer.
        QTRY_COMPARE(studio.find("embodiedAgentLayer")->opacity(), 0.0);
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));
        QVERIFY(studio.window->grabWindow().save(screenshotPath("TopologyDrawer-thinking.png")));

        QList<QQuickItem *> texts;
        collectTexts(diagram, texts);
        for (QQuickItem *text : texts) {
            const double worst = Contrast::worstBehind(*studio.window, text);
            QVERIFY2(worst >= Contrast::required(text),
                     qPrintable(text->property("text").toString() + ": " + QString::number(worst)));
        }

        // After the delayed reply the node returns to STANDBY, still showing the model it used,
        // and its dot is gone.
        QTRY_VERIFY_WITH_TIMEOUT(textOf(mac, "nodeBadge") == QLatin1String("STANDBY"), 30000);
        QCOMPARE(textOf(mac, "nodeStatus"), QStringLiteral("gemma3:4b"));
        QVERIFY(connectors->dotCentres().isEmpty());
        QQuickItem *lastTurn = nullptr;
        QTRY_VERIFY((lastTurn = studio.find("diagramLastTurn")));
        const QString line = lastTurn->property("text").toString();
        // Only the start and the trailing "s" of the duration are fixed, since the elapsed time
        // varies.
        QVERIFY2(line.startsWith(QStringLiteral("Last turn: mac · gemma3:4b · ")) && line.endsWith(QLatin1Char('s')),
                 qPrintable(line));
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));
        QVERIFY(studio.window->grabWindow().save(screenshotPath("TopologyDrawer-after.png")));

        studio.tap(close);
        // Once the drawer is closed, the diagram view is no longer found.
        QTRY_VERIFY(!studio.find("dazerorDiagramView"));
    }
};
DZ_TEST(TopologyInStudioTest)

} // namespace TopologyStudioTests

#include "tst_TopologyInStudio.moc"
