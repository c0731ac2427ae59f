/*
 * Builds a real status service for each test over a CanvasRig's cluster and chat engine and a
 * catalog whose reachability is seeded through a test seam, and exposes it to QML. The test then
 * loads the main canvas and drives its topology drawer: it checks the order, placement and
 * tooltips of the four compute dots, pushes the engine into a sending turn to light one dot, opens
 * the live detail popover and checks text contrast. init and cleanup bracket every test, and
 * cleanup resets the service before the catalog and rig it was attached to.
 */
#include "CanvasRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/PublishedStateSeams.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "Core/Colours.h"
#include "Fleet/ComputeStatusService.h"
#include "Models/OllamaCatalogService.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <algorithm>

// The compute strip in the topology drawer, over the real status service
// attached to the real chat engine and catalog.
class ComputeDotsInDrawerTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CanvasRig> m_rig;
    std::unique_ptr<OllamaCatalogService> m_catalog;
    std::unique_ptr<ComputeStatusService> m_compute;

    // Looks the dots up in a fixed id order, left to right. The caller checks each entry for null.
    static QList<QQuickItem *> dotsInOrder(const QmlScene &scene)
    {
        QList<QQuickItem *> dots;
        for (const char *id : {"iphone", "mac", "zode1", "cloud"})
            dots << scene.find(QStringLiteral("computeDot_") + id);
        return dots;
    }

    // Reads the attached ToolTip.text through the item's own QML context, which is where the
    // attached type's name resolves. tooltipShown below reads ToolTip.visible the same way.
    static QString tooltipOf(QQuickItem *item)
    {
        return QQmlProperty(item, QStringLiteral("ToolTip.text"), qmlContext(item)).read().toString();
    }

    static bool tooltipShown(QQuickItem *item)
    {
        return QQmlProperty(item, QStringLiteral("ToolTip.visible"), qmlContext(item)).read().toBool();
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<CanvasRig>();
        m_catalog = std::make_unique<OllamaCatalogService>();
        m_compute = std::make_unique<ComputeStatusService>();
        // Seeds one host as reachable and one as not. The dot and row states checked below follow
        // from this seed.
        OllamaCatalogTestSeam::setReach(*m_catalog, {{"mac", true}, {"windows", false}});
        // Wires the service to the rig's cluster and chat engine and to the catalog. All three are
        // owned by this test object and outlive the service, as cleanup's order shows.
        m_compute->attach(&m_rig->cluster, m_rig->chat.get(), m_catalog.get());
        QmlEnvironment::expose(*m_compute, "ComputeStatusService");
    }
    void cleanup()
    {
        // Reverse order of creation: the service goes first, while the objects it was attached to
        // still exist.
        m_compute.reset();
        m_catalog.reset();
        m_rig.reset();
    }

    void stripPopoverAndTheActiveDot()
    {
        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *tab = scene.find("topologyTab");
        // Clicking the tab slides the drawer in. A right edge of 1280 means it sits flush with the
        // window's right edge.
        scene.click(QmlScene::centreOf(tab));
        QQuickItem *drawer = scene.find("topologyDrawer");
        QTRY_COMPARE(sceneRect(drawer).right(), 1280.0);

        // Top-left of the drawer, level with "Close".
        QQuickItem *strip = scene.find("topologyComputeDots");
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        // The strip sits 16 points in from the drawer's left and 14 from the top, and ends before
        // the close button's left edge.
        QCOMPARE(sceneRect(strip).left(), sceneRect(drawer).left() + 16);
        QCOMPARE(sceneRect(strip).top(), 14.0);
        QVERIFY(sceneRect(strip).right() < sceneRect(scene.find("topologyClose")).left());
        QQuickItem *caption = scene.find("computeCaption");
        QCOMPARE(caption->property("text").toString(), QStringLiteral("COMPUTE"));

        const QList<QQuickItem *> dots = dotsInOrder(scene);
        for (QQuickItem *dot : dots)
            QVERIFY(dot);
        // Each dot's left edge lies past the previous dot's right edge, so no two dots touch or
        // overlap.
        for (int i = 1; i < dots.size(); ++i)
            QVERIFY(sceneRect(dots.at(i)).left() > sceneRect(dots.at(i - 1)).right());
        // Only the first, second and fourth tooltips are read here. The third is checked after
        // hovering, below.
        QCOMPARE(tooltipOf(dots.at(0)), QStringLiteral("iPhone · iPhone — presumed · ready"));
        QCOMPARE(tooltipOf(dots.at(1)), QStringLiteral("This machine · ready"));
        QCOMPARE(tooltipOf(dots.at(3)), QStringLiteral("Cloud · unreachable"));
        // Hovered again from outside while a loaded machine misses the first entry.
        const auto hoverShowsTooltip = [&](QQuickItem *dot) {
            // Up to four tries. Each moves the pointer to the corner and then onto the dot, and
            // waits up to 10 s for the tooltip, because a single hover may not bring it up.
            // Returns false after all four fail.
            for (int attempt = 0; attempt < 4; ++attempt) {
                scene.hover(QPoint(1, 1));
                scene.hover(QmlScene::centreOf(dot));
                if (QTest::qWaitFor([&] { return tooltipShown(dot); }, 10000))
                    return true;
            }
            return false;
        };
        QVERIFY(hoverShowsTooltip(dots.at(2)));
        QCOMPARE(tooltipOf(dots.at(2)), QStringLiteral("Zode1 · unreachable"));

        // A turn on this machine lights its dot in the accent, with the ring.
        ChatEngineTestSeam::setDispatch(*m_rig->chat, QStringLiteral("mac"), QStringLiteral("llama3.2:3b"));
        ChatEngineTestSeam::setSending(*m_rig->chat, true);
        QQuickItem *macDot = dots.at(1);
        const QColor accent = Colours::shared().light()->accent;
        QTRY_VERIFY(macDot->property("active").toBool());
        // The active dot is filled with the light palette's accent and has a 14-point ring at half
        // opacity, while an inactive dot shows no ring.
        QCOMPARE(macDot->property("dotItem").value<QQuickItem *>()->property("color").value<QColor>(), accent);
        QQuickItem *ring = macDot->property("ringItem").value<QQuickItem *>();
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->width(), 14.0);
        QCOMPARE(ring->opacity(), 0.5);
        QVERIFY(!dots.at(0)->property("ringItem").value<QQuickItem *>()->isVisible());
        QCOMPARE(tooltipOf(macDot), QStringLiteral("This machine · llama3.2:3b · routing"));

        // The chevron opens the live detail.
        scene.click(QmlScene::centreOf(scene.find("computeChevron")));
        QQuickItem *content = scene.window().contentItem();
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = QmlScene::itemBelow(content, "computeDetailTitle")) && title->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("COMPUTE · live"));
        QCOMPARE(QmlScene::itemBelow(content, "computeDetailExplanation")->property("text").toString(),
                 QStringLiteral("Per-turn routing — the surface that lit up handled the last reply. "
                                "Tap an engine below to override the route."));
        // Two levels up from the title is the popover's item, whose width must settle at 280.
        QQuickItem *popoverItem = title->parentItem()->parentItem();
        QTRY_COMPARE(popoverItem->width(), 280.0);
        QStringList rows;
        for (const char *id : {"iphone", "mac", "zode1", "cloud"}) {
            QQuickItem *row = QmlScene::itemBelow(content, QStringLiteral("computeRow_") + id);
            QVERIFY(row);
            QQuickItem *label = QmlScene::itemBelow(row, "computeRowLabel");
            QQuickItem *status = QmlScene::itemBelow(row, "computeRowStatus");
            QQuickItem *engine = QmlScene::itemBelow(row, "computeRowEngine");
            // Each row is flattened to "label | status | engine", with "-" when the engine line is
            // hidden, so all four rows compare in one assertion.
            rows << label->property("text").toString() + " | " + status->property("text").toString() + " | "
                        + (engine->isVisible() ? engine->property("text").toString() : QStringLiteral("-"));
            if (engine->isVisible()) {
                // A shown engine line is indented 16 points and sits below its label.
                QCOMPARE(engine->property("leftPadding").toReal(), 16.0);
                QTRY_VERIFY(sceneRect(engine).top() >= sceneRect(label).bottom());
            }
        }
        QCOMPARE(rows, (QStringList{"iPhone | ready | iPhone — presumed", "This machine | routing | llama3.2:3b",
                                    "Zode1 | offline | -", "Cloud | offline | -"}));
        // The routing row's status text uses the accent, matching the active dot.
        QQuickItem *macStatus = QmlScene::itemBelow(QmlScene::itemBelow(content, "computeRow_mac"), "computeRowStatus");
        QCOMPARE(macStatus->property("color").value<QColor>(), accent);

        // Readable where it is drawn.
        QTRY_VERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        const QImage shot = scene.window().grabWindow();
        QVERIFY(shot.save(screenshotPath("ComputeDotsInDrawer.png")));
        // 4.5 is the lowest contrast ratio accepted between each popover text colour and the
        // elevated surface, and between the caption and the window colour.
        const QColor popoverBackground = Colours::shared().light()->surfaceElevated;
        for (const char *name : {"computeDetailTitle", "computeDetailExplanation"}) {
            const QColor ink = QmlScene::itemBelow(content, name)->property("color").value<QColor>();
            QVERIFY2(Contrast::ratio(ink, popoverBackground) >= 4.5, name);
        }
        QVERIFY(Contrast::ratio(caption->property("color").value<QColor>(), Colours::shared().light()->window) >= 4.5);
    }
};
DZ_TEST(ComputeDotsInDrawerTest)

#include "tst_ComputeDotsInDrawer.moc"
