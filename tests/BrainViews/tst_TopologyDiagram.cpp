/*
 * Exercises the live topology diagram at four levels: the pure geometry of the connector curves,
 * the model that turns per-surface compute snapshots into node text and styling, the connectors
 * item that animates dots on an injectable clock, and the QML view built over both. Data enters as
 * ComputeStatusService snapshots, set directly through ComputeStatusTestSeam or derived from a
 * ChatPaneRig chat engine attached with a catalog. TopologyModel rebuilds its four nodes from
 * those snapshots and emits rebuilt. TopologyConnectors reads the model and its clock to place
 * dots and to limit repaints. The view tests expose the service to QML in init and destroy
 * everything again in cleanup, once per test function.
 */
#include "support/Contrast.h"
#include "support/PublishedStateSeams.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChatView/ChatPaneRig.h"

#include "BrainViews/TopologyConnectors.h"
#include "BrainViews/TopologyGeometry.h"
#include "BrainViews/TopologyModel.h"
#include "Core/Colours.h"
#include "Core/DazerorIconProvider.h"
#include "Fleet/ComputeStatusService.h"
#include "Models/OllamaCatalogService.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

// Named, not anonymous: the folder's tests compile in one batch.
namespace TopologyDiagramTests {

using Surface = ComputeStatusService::Surface;
using Snapshot = ComputeStatusService::Snapshot;

// Every expected colour below comes from this same group, and the model is built with it too, so
// expectations and results cannot drift apart through a different theme.
const ColourGroup &light()
{
    return *Colours::shared().light();
}

QColor at(const QColor &colour, qreal opacity)
{
    // The existing alpha is scaled, not replaced: opacity 0.25 on an opaque colour gives alpha
    // 0.25, and on a colour already at alpha 0.5 it gives 0.125.
    QColor result = colour;
    result.setAlphaF(colour.alphaF() * opacity);
    return result;
}

// The engine defaults to none, which lets rows test the "ready" status that stands in for an
// engine name.
Snapshot snapshot(bool reachable, bool active, const std::optional<QString> &engine = std::nullopt)
{
    Snapshot result;
    result.reachable = reachable;
    result.active = active;
    result.engine = engine;
    return result;
}

bool near(const QPointF &a, const QPointF &b)
{
    // The points come from floating arithmetic, so they are matched within 1e-6 on each axis
    // instead of with exact equality.
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// The visible texts below `item`.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    // An invisible item hides its whole subtree, so texts that are never drawn stay out of the
    // contrast check.
    if (!item->isVisible())
        return;
    // Items are matched by class name, and empty texts are skipped because they draw no glyphs to
    // measure.
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}

QString textOf(QQuickItem *node, const char *name)
{
    // Expects the named item to exist somewhere below node and reads its text property.
    return QmlScene::itemBelow(node, QString::fromLatin1(name))->property("text").toString();
}


class TopologyGeometryTest : public QObject
{
    Q_OBJECT
private slots:
    // At width 404 each slot is 83 wide and the expected centres sit 107 apart, which is 83 plus a
    // gap of 24; 4·83 + 3·24 = 404. Every curve starts at the top centre (202, 0) and ends at its
    // slot centre on the bottom edge.
    void slotsAndCurvesAt404()
    {
        QCOMPARE(TopologyGeometry::slotWidth(404), 83.0);
        const QList<double> ends{41.5, 148.5, 255.5, 362.5};
        const QSizeF area(404, 40);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(TopologyGeometry::endX(i, 404), ends.at(i));
            QVERIFY(near(TopologyGeometry::curvePoint(0, i, area), QPointF(202, 0)));
            QVERIFY(near(TopologyGeometry::curvePoint(1, i, area), QPointF(ends.at(i), 40)));
            // The painter path is checked at both ends: pointAtPercent(0) is its start and
            // currentPosition() is where its last segment ends.
            const QPainterPath path = TopologyGeometry::connectorPath(i, area);
            QVERIFY(near(path.pointAtPercent(0), QPointF(202, 0)));
            QVERIFY(near(path.currentPosition(), QPointF(ends.at(i), 40)));
        }
        // Halfway: the cubic's midpoint, (W/2·½ + x·½, ½·H) for these control points.
        QVERIFY(near(TopologyGeometry::curvePoint(0.5, 0, area), QPointF(202 * 0.5 + 41.5 * 0.5, 20)));
    }

    // Progress is elapsed milliseconds modulo 2000, divided by 2000. The row at −500 expects 0.75,
    // so negative times must wrap forward, which C++ % alone would not do because −500 % 2000 is
    // −500. The largest qint64 gives remainder 1807, so t = 0.9035, and the huge input must not
    // overflow.
    void dotProgressWrapsEveryTwoSeconds_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("t");
        QTest::newRow("start") << qint64(0) << 0.0;
        QTest::newRow("one second") << qint64(1000) << 0.5;
        QTest::newRow("two seconds") << qint64(2000) << 0.0;
        QTest::newRow("two and a half") << qint64(2500) << 0.25;
        QTest::newRow("a clock stepped back") << qint64(-500) << 0.75;
        QTest::newRow("a long run") << std::numeric_limits<qint64>::max() << double(std::numeric_limits<qint64>::max() % 2000) / 2000;
    }
    void dotProgressWrapsEveryTwoSeconds()
    {
        QFETCH(qint64, elapsed);
        // QTEST compares exactly; 0.5, 0.25 and 0.75 are exact in binary, so no tolerance is
        // needed.
        QTEST(TopologyGeometry::dotProgress(elapsed), "t");
    }

    // An area with no width still draws finite curves; no slots means none.
    void degenerateAreas()
    {
        // With no width, only finiteness is required; the value itself is left open.
        QVERIFY(std::isfinite(TopologyGeometry::slotWidth(0)));
        // The second argument is the slot count. Zero slots must give width 0 rather than a
        // division by zero.
        QCOMPARE(TopologyGeometry::slotWidth(100, 0), 0.0);
        for (int i = 0; i < 4; ++i) {
            // A zero-sized area must still give finite points for every index.
            const QPointF point = TopologyGeometry::curvePoint(0.3, i, QSizeF(0, 0));
            QVERIFY(std::isfinite(point.x()) && std::isfinite(point.y()));
        }
    }
};
DZ_TEST(TopologyGeometryTest)

class TopologyModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a surface, its optional snapshot and the expected text and colours. No entry
    // and an unreachable snapshot both read as OFFLINE with a faint ring. Reachable idle surfaces
    // get their own ring colour at 0.7 opacity, and an active one takes the accent for its ring,
    // its disc (0.2) and its outline (0.55).
    void nodesFollowTheirSnapshots_data()
    {
        QTest::addColumn<int>("surface");
        QTest::addColumn<std::optional<Snapshot>>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QColor>("ring");
        QTest::addColumn<int>("connector");
        QTest::addColumn<QColor>("disc");
        QTest::addColumn<QColor>("outline");
        const ColourGroup &c = light();
        // The connector kinds are stored as ints because the table column is an int.
        const auto offline = int(TopologyNode::Connector::offline);
        const auto reachable = int(TopologyNode::Connector::reachable);
        const auto active = int(TopologyNode::Connector::active);
        const QColor faintRing = at(c.textSecondary, 0.25);
        const QColor idleOutline = at(c.textPrimary, 0.08);
        QTest::newRow("no entry") << int(Surface::zode1) << std::optional<Snapshot>() << "not connected" << "OFFLINE"
                                  << faintRing << offline << at(c.textPrimary, 0.02) << idleOutline;
        // Without an engine the status line reads "ready", and the ring colour is picked per
        // surface.
        QTest::newRow("reachable idle, no engine, iPhone")
            << int(Surface::iphone) << std::optional(snapshot(true, false)) << "ready" << "STANDBY"
            << at(QColor::fromRgbF(0.30f, 0.69f, 0.31f), 0.7) << reachable << at(c.textPrimary, 0.05) << idleOutline;
        QTest::newRow("reachable idle, engine, this machine")
            << int(Surface::mac) << std::optional(snapshot(true, false, "llama3:8b")) << "llama3:8b" << "STANDBY"
            << at(QColor::fromRgbF(0.02f, 0.71f, 0.83f), 0.7) << reachable << at(c.textPrimary, 0.05) << idleOutline;
        QTest::newRow("reachable idle, Zode1")
            << int(Surface::zode1) << std::optional(snapshot(true, false)) << "ready" << "STANDBY"
            << at(QColor::fromRgbF(0.61f, 0.44f, 0.94f), 0.7) << reachable << at(c.textPrimary, 0.05) << idleOutline;
        QTest::newRow("reachable idle, Cloud")
            << int(Surface::cloud) << std::optional(snapshot(true, false)) << "ready" << "STANDBY"
            << at(QColor::fromRgbF(0.95f, 0.66f, 0.21f), 0.7) << reachable << at(c.textPrimary, 0.05) << idleOutline;
        QTest::newRow("active") << int(Surface::mac) << std::optional(snapshot(true, true, "llama3:8b")) << "llama3:8b"
                                << "THINKING" << c.accent << active << at(c.accent, 0.2) << at(c.accent, 0.55);
        // An engine name shows as the status even when the surface is unreachable, while the badge
        // and colours stay offline.
        QTest::newRow("unreachable with an engine")
            << int(Surface::cloud) << std::optional(snapshot(false, false, "x")) << "x" << "OFFLINE" << faintRing
            << offline << at(c.textPrimary, 0.02) << idleOutline;
        // Each control character becomes one space, so "\r\n" turns into two: "a\nb\r\nc\td"
        // becomes "a b  c d".
        QTest::newRow("engine on several lines")
            << int(Surface::mac) << std::optional(snapshot(true, false, "a\nb\r\nc\td")) << "a b  c d" << "STANDBY"
            << at(QColor::fromRgbF(0.02f, 0.71f, 0.83f), 0.7) << reachable << at(c.textPrimary, 0.05) << idleOutline;
    }
    void nodesFollowTheirSnapshots()
    {
        QFETCH(int, surface);
        QFETCH(std::optional<Snapshot>, state);
        QFETCH(int, connector);
        // The remaining fields are derived from the active and reachable flags below rather than
        // listed in the table.
        const TopologyNode node = TopologyModel::node(Surface(surface), state, light());
        QTEST(node.statusLine, "status");
        QTEST(node.badge, "badge");
        QTEST(node.ringColour, "ring");
        QCOMPARE(int(node.connector), connector);
        QTEST(node.discColour, "disc");
        QTEST(node.outlineColour, "outline");

        // A missing snapshot counts as neither active nor reachable.
        const bool active = state && state->active;
        const bool reachable = state && state->reachable;
        QCOMPARE(node.ringWidth, active ? 2.0 : 1.0);
        QCOMPARE(node.outlineWidth, active ? 1.5 : 0.5);
        // The ring is dashed only when the surface is neither active nor reachable.
        QCOMPARE(node.dashed(), !active && !reachable);
        QCOMPARE(node.connectorWidth, active ? 2.0 : 1.0);
        // The connector stroke is the accent when active; otherwise it is the secondary text
        // colour at 0.4 when reachable, or at 0.15 when not.
        const QColor stroke = active ? light().accent : at(light().textSecondary, reachable ? 0.4 : 0.15);
        QCOMPARE(node.connectorColour, stroke);
        const QColor badgeInk = active ? light().accent : reachable ? light().textSecondary : light().textTertiary;
        QCOMPARE(node.badgeColour, badgeInk);
        // Engine names are shown in secondary ink; placeholder statuses such as "ready" or "not
        // connected" use tertiary ink.
        QCOMPARE(node.statusColour, node.statusIsEngine ? light().textSecondary : light().textTertiary);
    }

    // The line exists only when host, engine and duration are all present. Milliseconds are shown
    // as seconds with one decimal: 2340 gives 2.3s and 0 gives 0.0s.
    void lastTurnLine_data()
    {
        QTest::addColumn<std::optional<QString>>("host");
        QTest::addColumn<std::optional<QString>>("engine");
        QTest::addColumn<std::optional<qint64>>("ms");
        QTest::addColumn<std::optional<QString>>("line");
        const std::optional<QString> mac(QStringLiteral("mac"));
        const std::optional<QString> llama(QStringLiteral("llama3:8b"));
        QTest::newRow("all three") << mac << llama << std::optional<qint64>(2340)
                                   << std::optional<QString>("Last turn: mac · llama3:8b · 2.3s");
        QTest::newRow("no time at all") << mac << llama << std::optional<qint64>(0)
                                        << std::optional<QString>("Last turn: mac · llama3:8b · 0.0s");
        QTest::newRow("no host") << std::optional<QString>() << llama << std::optional<qint64>(1)
                                 << std::optional<QString>();
        QTest::newRow("no engine") << mac << std::optional<QString>() << std::optional<qint64>(1)
                                   << std::optional<QString>();
        QTest::newRow("no duration") << mac << llama << std::optional<qint64>() << std::optional<QString>();
        // −5 ms still formats and keeps its sign as "-0.0s" instead of being dropped.
        QTest::newRow("a clock stepped back") << mac << llama << std::optional<qint64>(-5)
                                              << std::optional<QString>("Last turn: mac · llama3:8b · -0.0s");
        // 10^12 ms prints in fixed notation as 1000000000.0s, not as an exponent.
        QTest::newRow("a very long turn") << mac << llama << std::optional<qint64>(1'000'000'000'000)
                                          << std::optional<QString>("Last turn: mac · llama3:8b · 1000000000.0s");
        // Line breaks in the engine become spaces here as well.
        QTest::newRow("an engine on two lines") << mac << std::optional<QString>("a\nb") << std::optional<qint64>(100)
                                                << std::optional<QString>("Last turn: mac · a b · 0.1s");
    }
    void lastTurnLine()
    {
        QFETCH(std::optional<QString>, host);
        QFETCH(std::optional<QString>, engine);
        QFETCH(std::optional<qint64>, ms);
        QTEST(TopologyModel::lastTurnLine(host, engine, ms), "line");
    }

    // The model over the real status service attached to the real chat
    // engine: a turn on this machine lights it, and every publish rebuilds.
    void followsTheServiceAndTheChat()
    {
        ChatPaneRig rig;
        OllamaCatalogService catalog;
        ComputeStatusService compute;
        // The catalog reports "mac" reachable, which is what makes This machine read STANDBY once
        // the service is attached.
        OllamaCatalogTestSeam::setReach(catalog, {{"mac", true}});
        compute.attach(&rig.cluster, rig.chat.get(), &catalog);

        TopologyModel model;
        // Before any service is attached, the model already holds its four nodes, all OFFLINE.
        QCOMPARE(model.nodes().size(), 4);
        for (const TopologyNode &node : model.nodes())
            QCOMPARE(node.badge, QStringLiteral("OFFLINE"));
        model.setCompute(&compute);
        model.setChat(rig.chat.get());
        QStringList labels;
        QStringList symbols;
        for (const TopologyNode &node : model.nodes()) {
            labels << node.label;
            symbols << node.symbol;
        }
        // The node order is fixed, so index 1 is This machine in all the checks that follow.
        QCOMPARE(labels, (QStringList{"iPhone", "This machine", "Zode1", "Cloud"}));
        QCOMPARE(symbols, (QStringList{"iphone", "laptopcomputer", "desktopcomputer", "cloud.fill"}));
        QCOMPARE(model.nodes().at(1).badge, QStringLiteral("STANDBY"));
        QVERIFY(!model.lastTurnLine());

        // The spy starts after setup, so it counts only the rebuilds caused by the turn.
        QSignalSpy rebuilds(&model, &TopologyModel::rebuilt);
        // Dispatch and sending are set separately. Only a lower bound on rebuilds is checked, not
        // an exact count.
        ChatEngineTestSeam::setDispatch(*rig.chat, QStringLiteral("mac"), QStringLiteral("llama3:8b"));
        ChatEngineTestSeam::setSending(*rig.chat, true);
        QTRY_VERIFY(model.nodes().at(1).active);
        QVERIFY(rebuilds.size() >= 3);
        QCOMPARE(model.nodes().at(1).badge, QStringLiteral("THINKING"));
        QVERIFY(model.anyActive());
        // While the turn is still sending, no duration has been set, so there is no last-turn line
        // yet.
        QVERIFY(!model.lastTurnLine());

        // The duration is set before sending is cleared, so it is already known when the node goes
        // idle.
        ChatEngineTestSeam::setTurnMs(*rig.chat, 2340);
        ChatEngineTestSeam::setSending(*rig.chat, false);
        QTRY_VERIFY(!model.nodes().at(1).active);
        QCOMPARE(model.nodes().at(1).badge, QStringLiteral("STANDBY"));
        QCOMPARE(model.nodes().at(1).statusLine, QStringLiteral("llama3:8b"));
        // lastTurnText gives the same text as lastTurnLine, as a plain string.
        QCOMPARE(model.lastTurnText(), QStringLiteral("Last turn: mac · llama3:8b · 2.3s"));

        // Without the service every surface reads as unreachable.
        model.setCompute(nullptr);
        for (const TopologyNode &node : model.nodes())
            QCOMPARE(node.statusLine, QStringLiteral("not connected"));
    }

    // A service without records draws every surface as offline.
    void noRecordsAtAll()
    {
        ComputeStatusService compute;
        // The service is never attached, and its snapshot map is set empty outright.
        ComputeStatusTestSeam::setSnapshots(compute, {});
        TopologyModel model;
        model.setCompute(&compute);
        for (const TopologyNode &node : model.nodes()) {
            QCOMPARE(node.statusLine, QStringLiteral("not connected"));
            QCOMPARE(node.badge, QStringLiteral("OFFLINE"));
            QVERIFY(node.dashed());
        }
        QVERIFY(!model.anyActive());
    }

    // Covers the four node symbols plus two more names that must also be bundled.
    void symbolsAreBundledAndDraw()
    {
        for (const char *name : {"person.fill", "iphone", "laptopcomputer", "desktopcomputer", "cloud.fill",
                                 "dollarsign.arrow.circlepath"}) {
            QVERIFY2(!DazerorIconProvider::iconPath(QString::fromLatin1(name)).isEmpty(), name);
            const QImage image = DazerorIconProvider::render(QString::fromLatin1(name), QColor(255, 149, 0),
                                                             QSize(48, 48));
            int opaque = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                    opaque += qAlpha(image.pixel(x, y)) == 255;
            // Out of the 2304 pixels in 48×48, more than 48 must be fully opaque, so the glyph
            // really draws.
            QVERIFY2(opaque > 48, name);
            // The transparent top-left corner shows the render is a glyph, not a filled square.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
    }
};
DZ_TEST(TopologyModelTest)

// The connectors and their dots on an injected clock.
class TopologyConnectorsTest : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The members are built in declaration order: service, then model, then connectors.
        ComputeStatusService compute;
        TopologyModel model;
        TopologyConnectors connectors;
        // Time starts at 10 000 ms. Dot phases are measured from the last rebuild, not from zero,
        // which the restart check below relies on.
        qint64 now = 10'000;

        Rig()
        {
            model.setCompute(&compute);
            connectors.setSize(QSizeF(404, 40));
            // The lambda captures this, so a copied or moved Rig would leave its connectors
            // reading the old rig's now.
            connectors.setClock([this] { return now; });
            connectors.setModel(&model);
        }
        // Each call replaces every snapshot, and the model rebuilds from the result.
        void set(const ComputeStatusService::Snapshots &snapshots)
        {
            ComputeStatusTestSeam::setSnapshots(compute, snapshots);
        }
    };

private slots:
    void aDotRunsDownEachActiveCurve()
    {
        Rig rig;
        QVERIFY(rig.connectors.dotCentres().isEmpty());
        QVERIFY(!rig.connectors.animating());
        QSignalSpy animating(&rig.connectors, &TopologyConnectors::animatingChanged);

        // Only mac (index 1) and cloud (index 3) are active, so two dots; the reachable iPhone
        // gets a connector but no dot.
        rig.set({{Surface::iphone, snapshot(true, false)},
                 {Surface::mac, snapshot(true, true)},
                 {Surface::cloud, snapshot(true, true)}});
        // Turning active flips animating once, and the spy sees exactly one change.
        QVERIFY(rig.connectors.animating());
        QCOMPARE(animating.size(), 1);
        const QSizeF area(404, 40);
        // Built at T: at the user end, halfway at T + 1 s, back at T + 2 s.
        QCOMPARE(rig.connectors.dotCentres(), (QList<QPointF>{QPointF(202, 0), QPointF(202, 0)}));
        // 1000 ms after the build, t = 0.5, so both dots sit halfway down their own curves.
        rig.now += 1000;
        const QList<QPointF> half = rig.connectors.dotCentres();
        QCOMPARE(half.size(), 2);
        QVERIFY(near(half.at(0), TopologyGeometry::curvePoint(0.5, 1, area)));
        QVERIFY(near(half.at(1), TopologyGeometry::curvePoint(0.5, 3, area)));
        QVERIFY(half.at(0) != half.at(1));
        // 1500 ms gives t = 0.75, and 2000 ms wraps back to 0 at the top centre.
        rig.now += 500;
        QVERIFY(near(rig.connectors.dotCentres().at(0), TopologyGeometry::curvePoint(0.75, 1, area)));
        rig.now += 500;
        QVERIFY(near(rig.connectors.dotCentres().at(0), QPointF(202, 0)));

        // Any rebuild starts every dot again at the user end.
        rig.now += 700;
        QVERIFY(!near(rig.connectors.dotCentres().at(0), QPointF(202, 0)));
        rig.set({{Surface::mac, snapshot(true, true, "llama3:8b")}, {Surface::cloud, snapshot(true, true)}});
        QCOMPARE(rig.connectors.dotCentres(), (QList<QPointF>{QPointF(202, 0), QPointF(202, 0)}));

        // Clearing all snapshots leaves no dots, and animating falls, which is the second change.
        rig.set({});
        QVERIFY(rig.connectors.dotCentres().isEmpty());
        QVERIFY(!rig.connectors.animating());
        QCOMPARE(animating.size(), 2);
    }

    // Frames come as fast as the window draws; the item repaints at most
    // every 50 ms of its clock.
    void framesAreCappedAtTwentyASecond()
    {
        Rig rig;
        rig.set({{Surface::mac, snapshot(true, true)}});
        // 63 steps of 16 ms move the clock 1008 ms. The first step at or past 50 ms is 64 ms, so
        // about 1008 / 64 ≈ 15.75 frames; the bounds 15 to 20 allow for that rounding.
        for (int ms = 0; ms < 1000; ms += 16) {
            rig.now += 16;
            rig.connectors.frame();
        }
        QVERIFY2(rig.connectors.framesDrawn() <= 20, qPrintable(QString::number(rig.connectors.framesDrawn())));
        QVERIFY(rig.connectors.framesDrawn() >= 15);
    }

    // Strokes as the kinds ask, drawn where the curves run; nothing breaks
    // in an area with no width.
    void paintsTheStrokesAndTheDots()
    {
        // One unreachable (dashed), one active and one reachable connector are painted together.
        Rig rig;
        rig.set({{Surface::iphone, snapshot(false, false)},
                 {Surface::mac, snapshot(true, true)},
                 {Surface::zode1, snapshot(true, false)}});
        // After one second the mac dot is halfway along curve 1.
        rig.now += 1000;
        QImage image(404, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            rig.connectors.paint(&painter);
        }
        const QPoint dot = TopologyGeometry::curvePoint(0.5, 1, QSizeF(404, 40)).toPoint();
        // The dot pixel must be exactly the accent, so the dot is painted opaque.
        QCOMPARE(image.pixelColor(dot), light().accent);
        // The bottom end of the reachable curve carries ink; the far corner none.
        const int zodeEnd = int(TopologyGeometry::endX(2, 404));
        // Row 39 is the last row of the 40-high image, where the reachable Zode1 curve ends.
        QVERIFY(image.pixelColor(zodeEnd, 39) != QColor(Qt::white));
        // No curve passes the top-right corner, so it stays white.
        QCOMPARE(image.pixelColor(403, 0), QColor(Qt::white));

        // At zero width, paint still runs into a 1×1 image, and the single active surface still
        // yields one dot.
        rig.connectors.setSize(QSizeF(0, 40));
        QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&empty);
        rig.connectors.paint(&painter);
        QVERIFY(rig.connectors.dotCentres().size() == 1);
    }
};
DZ_TEST(TopologyConnectorsTest)

// The diagram as the drawer builds it, over the real status service and chat
// engine from the environment.
class DazerorDiagramViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ChatPaneRig> m_rig;
    // The service is given pointers to the rig's cluster and chat and to the catalog in attach, so
    // cleanup destroys it before those.
    std::unique_ptr<OllamaCatalogService> m_catalog;
    std::unique_ptr<ComputeStatusService> m_compute;

private slots:
    // Qt Test calls init before each test function, so each one gets a fresh rig, catalog and
    // service.
    void init()
    {
        m_rig = std::make_unique<ChatPaneRig>();
        m_catalog = std::make_unique<OllamaCatalogService>();
        m_compute = std::make_unique<ComputeStatusService>();
        OllamaCatalogTestSeam::setReach(*m_catalog, {{"mac", true}});
        m_compute->attach(&m_rig->cluster, m_rig->chat.get(), m_catalog.get());
        // This exposes the service to QML under that name; the view's model picks it up, as the
        // compute() check shows.
        QmlEnvironment::expose(*m_compute, "ComputeStatusService");
    }
    void cleanup()
    {
        m_compute.reset();
        m_catalog.reset();
        m_rig.reset();
    }

    void showsTheSurfacesAndTheTurn()
    {
        // A 460×700 scene drawn over the light window colour, the same background the contrast
        // check measures against.
        QmlScene scene("DazerorDiagramView { width: 460; height: 700 }", {460, 700},
                       Colours::shared().light()->window);
        QVERIFY_SCENE(scene);
        QQuickItem *view = scene.root();
        auto *model = view->property("model").value<TopologyModel *>();
        auto *connectors = view->property("connectors").value<TopologyConnectors *>();
        QVERIFY(model && connectors);
        QCOMPARE(model->compute(), m_compute.get());
        QCOMPARE(model->chat(), m_rig->chat.get());
        QObject *frames = scene.find<QObject>("diagramFrames");
        QVERIFY(frames);
        // Nothing is active yet, so the frame driver is not running.
        QVERIFY(!frames->property("running").toBool());

        QCOMPARE(scene.find("diagramTitle")->property("text").toString(), QStringLiteral("DAZEROR · live topology"));
        QCOMPARE(scene.find("diagramSubline")->property("text").toString(),
                 QStringLiteral("Per-turn routing across all available compute. Lit = working now."));
        // The geometry checks below need a finished layout.
        QVERIFY(scene.waitForLayout());
        // Below the drawer's band of "Close" and the compute strip.
        QVERIFY(scene.find("diagramTitle")->mapToScene(QPointF(0, 0)).y() >= 44);
        // The connectors area is 404 wide, the width the geometry tests use.
        QCOMPARE(connectors->width(), 404.0);
        QCOMPARE(connectors->height(), 40.0);

        // Each node under its curve's end, inside the drawer, apart from the others.
        QStringList rows;
        // Each node's scene rect must lie to the right of the previous one, so nodes never
        // overlap.
        QRectF previous;
        for (const char *id : {"iphone", "mac", "zode1", "cloud"}) {
            QQuickItem *node = scene.find(QStringLiteral("topologyNode_") + id);
            QVERIFY(node);
            const QRectF rect = node->mapRectToScene(QRectF(0, 0, node->width(), node->height()));
            QVERIFY(rect.left() >= 0 && rect.right() <= 460);
            QVERIFY(previous.isNull() || rect.left() > previous.right());
            // rows.size() is the current node's index, so its centre must sit exactly under that
            // curve's bottom end.
            QCOMPARE(rect.center().x(), connectors->mapToScene(QPointF(TopologyModel::endX(int(rows.size()), 404), 0)).x());
            previous = rect;
            // Retried because text layout can settle after the first frame.
            QTRY_VERIFY(!QmlScene::itemBelow(node, "nodeLabel")->property("truncated").toBool());
            rows << textOf(node, "nodeLabel") + " | " + textOf(node, "nodeStatus") + " | " + textOf(node, "nodeBadge");
        }
        // With the real service, the iPhone reads "presumed", This machine is ready through the
        // catalog, and Zode1 and Cloud have no records.
        QCOMPARE(rows, (QStringList{"iPhone | iPhone — presumed | STANDBY", "This machine | ready | STANDBY",
                                    "Zode1 | not connected | OFFLINE", "Cloud | not connected | OFFLINE"}));
        // No turn has finished yet, so the last-turn line is hidden while the legend shows.
        QVERIFY(!scene.find("diagramLastTurn")->isVisible());
        QVERIFY(scene.find("diagramLegend")->isVisible());

        // A turn on this machine: lit, with a dot, while it runs.
        ChatEngineTestSeam::setDispatch(*m_rig->chat, QStringLiteral("mac"), QStringLiteral("llama3:8b"));
        // A sending turn on mac lights its node: THINKING in accent, engine as status, frames
        // running.
        ChatEngineTestSeam::setSending(*m_rig->chat, true);
        QQuickItem *mac = scene.find("topologyNode_mac");
        QTRY_COMPARE(textOf(mac, "nodeBadge"), QStringLiteral("THINKING"));
        QCOMPARE(QmlScene::itemBelow(mac, "nodeBadge")->property("color").value<QColor>(), light().accent);
        QCOMPARE(textOf(mac, "nodeStatus"), QStringLiteral("llama3:8b"));
        QTRY_VERIFY(frames->property("running").toBool());
        QTRY_VERIFY(connectors->framesDrawn() > 3);

        // A hundred turn updates a second: the newest shows, and frames stay within 20 a second.
        const int before = connectors->framesDrawn();
        // For about a second the duration is bumped roughly every 10 ms; the displayed text must
        // end on the newest value.
        QElapsedTimer clock;
        clock.start();
        qint64 ms = 0;
        while (clock.elapsed() < 1000) {
            ChatEngineTestSeam::setTurnMs(*m_rig->chat, ++ms);
            QTest::qWait(10);
        }
        const qint64 spent = clock.elapsed();
        QCOMPARE(model->lastTurnText(),
                 QStringLiteral("Last turn: mac · llama3:8b · ") + QString::asprintf("%.1f", double(ms) / 1000) + "s");
        const int drawn = connectors->framesDrawn() - before;
        // Integer arithmetic on qint64: with spent = 1040, 20·1040/1000 = 20, plus 1 allows 21
        // frames.
        QVERIFY2(drawn <= 20 * spent / 1000 + 1, qPrintable(QString::number(drawn)));
        // The wait lets the dots move before the screenshot is saved.
        QTest::qWait(400);
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("DazerorDiagram-thinking.png")));

        // Ending the turn with 2340 ms returns the node to STANDBY, stops the frames and shows
        // "2.3s".
        ChatEngineTestSeam::setTurnMs(*m_rig->chat, 2340);
        ChatEngineTestSeam::setSending(*m_rig->chat, false);
        QTRY_COMPARE(textOf(mac, "nodeBadge"), QStringLiteral("STANDBY"));
        QTRY_VERIFY(!frames->property("running").toBool());
        QQuickItem *lastTurn = scene.find("diagramLastTurn");
        QTRY_VERIFY(lastTurn->isVisible());
        QCOMPARE(lastTurn->property("text").toString(), QStringLiteral("Last turn: mac · llama3:8b · 2.3s"));

        // A long engine on several lines keeps to one line of the node.
        ComputeStatusTestSeam::setSnapshots(
            *m_compute, {{Surface::mac, snapshot(true, false, QString(1000, QLatin1Char('e')) + "\nx")}});
        // A 1000-character engine followed by "\nx" must show on one line and be truncated, with
        // the line break removed.
        QTRY_VERIFY(textOf(mac, "nodeStatus").startsWith(QStringLiteral("eee")));
        QVERIFY(scene.waitForLayout());
        QQuickItem *status = QmlScene::itemBelow(mac, "nodeStatus");
        QVERIFY(!textOf(mac, "nodeStatus").contains(QLatin1Char('\n')));
        QCOMPARE(status->property("lineCount").toInt(), 1);
        QVERIFY(status->property("truncated").toBool());

        // Every text reads against what is drawn behind it.
        ChatEngineTestSeam::setDispatch(*m_rig->chat, QStringLiteral("mac"), QStringLiteral("llama3:8b"));
        // The turn is lit again so the accent-coloured texts take part in the contrast check.
        ChatEngineTestSeam::setSending(*m_rig->chat, true);
        QTRY_COMPARE(textOf(mac, "nodeBadge"), QStringLiteral("THINKING"));
        QList<QQuickItem *> texts;
        collectTexts(view, texts);
        // At least 18 visible texts are expected; each must meet its own required contrast against
        // what is drawn behind it.
        QVERIFY(texts.size() >= 18);
        for (QQuickItem *text : texts) {
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text),
                     qPrintable(text->property("text").toString() + ": " + QString::number(worst)));
        }
    }
};
DZ_TEST(DazerorDiagramViewTest)

// With no compute status in the environment, the surfaces read as offline
// and the last-turn line still follows the chat.
class DiagramWithoutComputeTest : public QObject
{
    Q_OBJECT
private slots:
    // No service is exposed here, so the model's compute is null while its chat still drives the
    // last-turn line.
    void offlineNodesAndTheChatsLastTurn()
    {
        ChatPaneRig rig;
        QmlScene scene("DazerorDiagramView { width: 460; height: 700 }", {460, 700},
                       Colours::shared().light()->window);
        QVERIFY_SCENE(scene);
        auto *model = scene.root()->property("model").value<TopologyModel *>();
        QVERIFY(!model->compute());
        for (const char *id : {"iphone", "mac", "zode1", "cloud"}) {
            QQuickItem *node = scene.find(QStringLiteral("topologyNode_") + id);
            QCOMPARE(textOf(node, "nodeStatus"), QStringLiteral("not connected"));
            QCOMPARE(textOf(node, "nodeBadge"), QStringLiteral("OFFLINE"));
        }
        ChatEngineTestSeam::setDispatch(*rig.chat, QStringLiteral("mac"), QStringLiteral("gemma3:4b"));
        // 812 ms shows as 0.8s with one decimal; clearing the duration hides the line again.
        ChatEngineTestSeam::setTurnMs(*rig.chat, 812);
        QQuickItem *lastTurn = scene.find("diagramLastTurn");
        QTRY_VERIFY(lastTurn->isVisible());
        QCOMPARE(lastTurn->property("text").toString(), QStringLiteral("Last turn: mac · gemma3:4b · 0.8s"));
        ChatEngineTestSeam::setTurnMs(*rig.chat, std::nullopt);
        QTRY_VERIFY(!lastTurn->isVisible());
        QVERIFY(scene.find("diagramLegend")->isVisible());

        // A drawer with no width draws without dividing by nothing.
        scene.root()->setWidth(0);
        // At zero width the scene must still lay out and grab a frame, and every node stays
        // OFFLINE.
        QVERIFY(scene.waitForLayout());
        QVERIFY(!scene.window().grabWindow().isNull());
        // nodesForScreens gives the nodes as variant maps, which is why the badge is read by key.
        for (const QVariant &node : model->nodesForScreens())
            QCOMPARE(node.toMap().value("badge").toString(), QStringLiteral("OFFLINE"));
    }
};
DZ_TEST(DiagramWithoutComputeTest)

} // namespace TopologyDiagramTests

#include "tst_TopologyDiagram.moc"
