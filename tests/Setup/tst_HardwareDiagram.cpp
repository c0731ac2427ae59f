/*
 * Checks the hardware diagram item, both inside a QML scene and painted straight into images.
 * DiagramRig builds the services the diagram reads: a profiler reporting 32 GB, a LAN GPU host on
 * loopback, flow telemetry, a substrate profiler, a host role coordinator and a profile store. It
 * probes once when it is built. Tests either expose these services to QML or hand them to a bare
 * item through setters and paint it with renderDiagram. Pixel checks take their positions from
 * DiagramLayout and HardwareDiagramMaths, so they look where the item draws.
 */
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Capture/FlowTelemetryService.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Core/QmlScene.h"
#include "Fleet/DiagramLayout.h"
#include "Setup/HardwareDiagramItem.h"
#include "Setup/HardwareDiagramMaths.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/SubstrateProfiler.h"
#include "Platform/Endpoints.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// The accent colour given to test flows, which magentaNear looks for.
const QColor flowAccent(255, 0, 255);

// The flow's accent shows, at least faintly, within a pixel of `at`.
bool magentaNear(const QImage &image, QPointF at, int minimum = 100)
{
    // Scans the 3x3 block around the rounded point. A pixel matches when both red and blue exceed
    // the minimum and green is below half of red. The accent (255, 0, 255) matches at the default
    // of 100; white fails because its green is not below half of its red.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(at.toPoint() + QPoint(dx, dy));
            if (c.red() > minimum && c.blue() > minimum && c.green() < c.red() / 2)
                return true;
        }
    }
    return false;
}

// The diagram's five services as the studio makes them: a 32 GB machine with
// a GPU, the LAN GPU host answering on loopback, the real flow telemetry.
struct DiagramRig
{
    FakeHttpServer dera2{QStringLiteral("127.0.0.2")};
    // The memory source returns 32 × 1024³, which is 32 GB in bytes.
    HardwareProfiler hardware{[] { return std::optional<double>(32 * 1024.0 * 1024.0 * 1024.0); }};
    FlowTelemetryService telemetry;
    SubstrateProfiler substrates{{false, true, QStringLiteral("NVIDIA Corporation GA102 [GeForce RTX 3090]")}};
    HostRoleCoordinator hostRole;
    ProfileStore profiles;

    DiagramRig()
    {
        dera2.on("GET", "/api/tags").respond(200, R"({"models":[]})");
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, dera2.baseUrl().toString());
        // The probe is awaited while the rig is built, so every test starts with budgets in place.
        QCoro::waitFor(hardware.probe());
        hostRole.attach(&hardware, &substrates);
        // Short removal delays let ended flows leave within the waits in followsTheFlowsLive.
        telemetry.setRemovalDelays(300ms, 200ms);
    }

    void expose()
    {
        QmlEnvironment::expose(hardware, "HardwareProfiler");
        QmlEnvironment::expose(telemetry, "FlowTelemetryService");
        QmlEnvironment::expose(substrates, "SubstrateProfiler");
        QmlEnvironment::expose(hostRole, "HostRoleCoordinator");
        QmlEnvironment::expose(profiles, "ProfileStore");
    }

    // One flow each: streaming on this machine, a tensor split on the LAN GPU
    // host, and one on a cloud host that the cloud node stands for.
    void threeFlows()
    {
        // 120 tokens over 2.0 give the "60 tok/s" this flow shows in its row.
        const QUuid mac = telemetry.begin("o-designer", "Designer 8B", "mac", flowAccent, false);
        telemetry.updateProgress(mac, 120, 2.0);
        ActiveFlow split;
        split.modelID = "llama-70b";
        split.modelDisplayName = "Llama 70B";
        split.host = "ollamaDera2";
        split.laneAccent = QColor(Qt::cyan);
        split.phase = ActiveFlow::Phase::streaming;
        split.tokensPerSec = 240;
        split.requiresTensorSplit = true;
        telemetry.addFlow(split);
        // Begun with no progress, so its row reads "queued…".
        telemetry.begin("gpt", "GPT", "openai", QColor(Qt::yellow), false);
    }
};

// The image is at least 1x1, so a 0x0 size still paints. The item is painted with no scene or
// window involved.
QImage renderDiagram(HardwareDiagramItem &item, QSizeF size)
{
    item.setSize(size);
    QImage image(std::max(1, int(size.width())), std::max(1, int(size.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

} // namespace

class HardwareDiagramTest : public QObject
{
    Q_OBJECT
private slots:
    void followsTheFlowsLive()
    {
        DiagramRig rig;
        rig.expose();
        QmlScene scene("HardwareDiagram { objectName: 'view'; width: 1000 }", QSize(1000, 460), QColor(0, 0, 0));
        QVERIFY_SCENE(scene);
        auto *canvas = scene.find<HardwareDiagramItem>("hardwareDiagramCanvas");
        QVERIFY(canvas);
        QCOMPARE(canvas->hardware(), &rig.hardware);
        QCOMPARE(canvas->hostRole(), &rig.hostRole);
        QCOMPARE(canvas->profileStore(), &rig.profiles);
        // The canvas takes a height of 320 inside a scene 1000 wide.
        QCOMPARE(canvas->height(), 320.0);
        // A fixed clock keeps the animation's phase the same on every run.
        canvas->setClock([] { return 1000.0; });
        // With no flows the diagram redraws every 200 ms; with flows it redraws every 1000/30 ms.
        QCOMPARE(canvas->frameInterval(), 200);
        QVERIFY(!scene.find("liveFlowsStrip")->isVisible());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("hardware-diagram-idle.png")));

        rig.threeFlows();
        QCOMPARE(canvas->frameInterval(), 1000 / 30);
        QTRY_VERIFY(scene.find("liveFlowsStrip")->isVisible());
        // Rows follow the order in which the flows were added.
        const QVariantList rows = canvas->flowRows();
        QCOMPARE(rows.size(), 3);
        QStringList shown;
        for (const QVariant &row : rows) {
            const QVariantMap r = row.toMap();
            shown << QStringLiteral("%1|%2|%3|%4").arg(r["name"].toString(), r["host"].toString(),
                                                       r["rate"].toString(), r["split"].toBool() ? "split" : "-");
        }
        QCOMPARE(shown, (QStringList{"Designer 8B|this machine|60 tok/s|-",
                                     "Llama 70B|" + HardwareProfiler::lanGPUHostName + "|240 tok/s|split",
                                     "GPT|" + rig.hardware.budgets().value(LLMHost::openai).displayName +
                                         "|queued…|-"}));
        QTRY_COMPARE(itemsNamed(scene.root(), "flowRate").size(), 3);
        int splitChips = 0;
        // Only the tensor-split flow shows its split chip.
        for (QQuickItem *chip : itemsNamed(scene.root(), "splitChip"))
            splitChips += chip->isVisible();
        QCOMPARE(splitChips, 1);
        for (const char *name : {"liveFlowsCaption", "flowName", "flowHost", "flowRate"}) {
            QQuickItem *text = scene.find(name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            // Each text must meet its required contrast against the worst background behind it.
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(worst)));
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("hardware-diagram-three-flows.png")));

        // Flows end, stay a moment, then leave: the diagram slows down again.
        const QList<ActiveFlow> flows = rig.telemetry.flows();
        // Ending flows by complete and by fail alike keeps the fast rate until the removal delays
        // pass; the rate then returns to 200 ms within 10 s.
        rig.telemetry.complete(flows[0].id, 400);
        rig.telemetry.fail(flows[1].id);
        rig.telemetry.complete(flows[2].id);
        QCOMPARE(canvas->frameInterval(), 1000 / 30);
        QTRY_COMPARE_WITH_TIMEOUT(canvas->frameInterval(), 200, 10000);
        QTRY_VERIFY(!scene.find("liveFlowsStrip")->isVisible());
    }

    void missingServicesDrawAsAbsent()
    {
        // An item with no services has no flows, still paints, and stays at the idle interval.
        HardwareDiagramItem item;
        QCOMPARE(item.flowCount(), 0);
        const QImage image = renderDiagram(item, QSizeF(1000, 320));
        QVERIFY(!image.isNull());
        QCOMPARE(item.frameInterval(), 200);
    }

    // Any size, any flows: nothing is drawn outside the canvas, nothing crashes.
    void drawsAtAnySize_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("0 x 0") << QSizeF(0, 0);
        QTest::newRow("1 x 1") << QSizeF(1, 1);
        QTest::newRow("200 x 320") << QSizeF(200, 320);
        QTest::newRow("1200 x 320") << QSizeF(1200, 320);
    }
    void drawsAtAnySize()
    {
        QFETCH(QSizeF, size);
        DiagramRig rig;
        rig.threeFlows();
        // Each odd rate is added twice, once on an unknown host and once on ollamaPeer3, with a
        // fresh id the second time. The count is 3 from threeFlows, plus 6, plus 300 from the
        // loop, which makes 309.
        for (double rate : {std::numeric_limits<double>::quiet_NaN(), -5.0, 1e300}) {
            ActiveFlow odd;
            odd.host = "not a host";
            odd.tokensPerSec = rate;
            rig.telemetry.addFlow(odd);
            odd.id = QUuid::createUuid();
            odd.host = "ollamaPeer3";
            rig.telemetry.addFlow(odd);
        }
        for (int i = 0; i < 300; ++i)
            rig.telemetry.begin("m", "Many", "mac", flowAccent, i % 2);
        // An assignment for an id that matches no flow.
        HostRoleCoordinator::Assignment stray{QUuid::createUuid(), LLMHost::ollamaPeer3, Substrate::ane, {}, {}, {}};
        rig.hostRole.record(stray);
        HardwareDiagramItem item;
        item.setHardware(&rig.hardware);
        item.setTelemetry(&rig.telemetry);
        item.setSubstrates(&rig.substrates);
        item.setHostRole(&rig.hostRole);
        item.setClock([] { return 12.5; });
        const QImage image = renderDiagram(item, size);
        QVERIFY(!image.isNull());
        QCOMPARE(item.flowCount(), 309);
    }

    void noDotGridOnANarrowCanvas()
    {
        HardwareDiagramItem item;
        item.setClock([] { return 0.0; });
        // The grid's first dot sits at (18, 18); nothing else is drawn there.
        QCOMPARE(renderDiagram(item, QSizeF(240, 320)).pixelColor(18, 18), renderDiagram(item, QSizeF(240, 320)).pixelColor(30, 30));
        // One pixel wider than 240 and the grid is drawn, so (18, 18) no longer matches the
        // background.
        const QImage wide = renderDiagram(item, QSizeF(241, 320));
        QVERIFY(wide.pixelColor(18, 18) != wide.pixelColor(27, 27));
    }

    // The cloud's line and glow light only for a flow on the host the node
    // stands for; a flow on another cloud host still runs its dots there.
    // Line and dots pass behind the cloud's name and caption and the centre.
    void cloudLineLightsOnlyForItsOwnHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("lit");
        QTest::newRow("anthropic") << "anthropic" << true;
        QTest::newRow("openai") << "openai" << false;
    }
    void cloudLineLightsOnlyForItsOwnHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, lit);
        DiagramRig rig;
        const QUuid id = rig.telemetry.begin("m", "M", host, flowAccent, false);
        rig.telemetry.updateProgress(id, 100, 1.0);
        HardwareDiagramItem item;
        item.setHardware(&rig.hardware);
        item.setTelemetry(&rig.telemetry);
        // The layout built at the size the item is painted at; hosts[0] gives the node that the
        // cloud line runs from.
        const DiagramLayout layout(QSizeF(1000, 320));
        const QPointF node = layout.hosts[0].position;
        const QPointF centre = layout.dazerorCenter;
        const ActiveFlow flow = rig.telemetry.flows().first();
        // A moment when the first dot is in the open stretch of the line,
        // between the cloud's caption and the centre's body. Steps of the
        // glow's period keep the glow as bright as at t = 7.
        double t = 7.0;
        for (int step = 0; step < 1000; ++step) {
            const double y = HardwareDiagramMaths::dotPositions(flow, node, centre, t).first().y();
            if (y > 105 && y < 130)
                break;
            t += M_PI / 2;
        }
        item.setClock([t] { return t; });
        const QImage image = renderDiagram(item, QSizeF(1000, 320));
        // A point on the open stretch well away from every dot.
        const QList<QPointF> dots = HardwareDiagramMaths::dotPositions(flow, node, centre, t);
        QPointF sample;
        // Scans down the node's column for the first point more than 10 px from every dot; a null
        // sample means none was found.
        for (double y = 100; y < 138; y += 1) {
            const QPointF p(node.x(), y);
            if (std::all_of(dots.cbegin(), dots.cend(), [&](QPointF d) { return QLineF(d, p).length() > 10; })) {
                sample = p;
                break;
            }
        }
        QVERIFY(!sample.isNull());
        QCOMPARE(magentaNear(image, sample), lit);
        // The glow ring between the body (radius 18) and the glow's edge (28).
        QCOMPARE(magentaNear(image, node + QPointF(-23, 0), 25), lit);
        // The dots run on the cloud line either way.
        QVERIFY(magentaNear(image, dots.first()));
        // Between the name and the caption, and inside the centre's body,
        // neither line nor dot shows.
        for (const QPointF covered : {node + QPointF(0, 37), node + QPointF(0, 48), centre - QPointF(0, 20)})
            QVERIFY2(!magentaNear(image, covered, 60), qPrintable(QStringLiteral("%1,%2").arg(covered.x()).arg(covered.y())));
    }

    void litChipFollowsTheNewestAssignment()
    {
        DiagramRig rig;
        HardwareDiagramItem item;
        item.setHardware(&rig.hardware);
        item.setSubstrates(&rig.substrates);
        item.setHostRole(&rig.hostRole);
        item.setClock([] { return 0.0; });
        const QSizeF size(1000, 320);
        const DiagramLayout layout(size);
        // The two chips are placed 73 px below the node at hosts[1].
        const QPointF mac = layout.hosts[1].position;
        const QList<QRectF> chips = HardwareDiagramMaths::chipRects(mac + QPointF(0, 73), 2);
        const auto chipColour = [&](const QImage &image, int i) {
            return image.pixelColor(chips[i].topLeft().toPoint() + QPoint(2, 2));
        };
        const QImage before = renderDiagram(item, size);
        // Before any assignment, both chips are the same colour.
        QCOMPARE(chipColour(before, 0), chipColour(before, 1));
        // Assigning criticLoop to this machine lights the second chip only, and it turns greener
        // than it is red.
        QVERIFY(rig.hostRole.assign(WorkloadShape::criticLoop, {LLMHost::mac}));
        const QImage after = renderDiagram(item, size);
        QVERIFY(after.save(screenshotPath("hardware-diagram-lit-chip.png")));
        QCOMPARE(chipColour(after, 0), chipColour(before, 0));
        QVERIFY(chipColour(after, 1) != chipColour(before, 1));
        QVERIFY(chipColour(after, 1).green() > chipColour(after, 1).red());
    }
};
DZ_TEST(HardwareDiagramTest)

#include "tst_HardwareDiagram.moc"
