/*
 * Checks the geometry and wording behind the hardware diagram. It covers where DiagramLayout
 * places the cloud node, the four own hosts and the centre rectangle on canvases of several sizes.
 * It also covers how the HardwareDiagramMaths functions turn an ActiveFlow, a HostBudget or an
 * assignment log into dot motion, dot colour, chip rectangles, captions and labels. Most slots are
 * data-driven: a _data slot declares typed columns and rows, and its partner fetches them by
 * column name, so types and names must agree on both sides. Floating results go through an
 * absolute 1e-9 tolerance wherever they come from a division.
 */
#include "support/TestMain.h"

#include "Core/ColourContrast.h"
#include "Fleet/DiagramLayout.h"
#include "Setup/HardwareDiagramMaths.h"

#include <QFontMetricsF>
#include <QTest>

#include <cmath>
#include <limits>

namespace HDM = HardwareDiagramMaths;

namespace {

// Non-finite values are fed in as rates, times and memory totals, so the rows can pin what each
// function gives back for input that is not a number.
constexpr double nanRate = std::numeric_limits<double>::quiet_NaN();
constexpr double infiniteRate = std::numeric_limits<double>::infinity();

// Every flow is on the host "mac", with a cyan accent unless one is passed. Only phase, rate and
// accent vary between rows, and the id is whatever ActiveFlow sets by default.
ActiveFlow flowOf(ActiveFlow::Phase phase, double rate, QColor accent = QColor(Qt::cyan))
{
    ActiveFlow f;
    f.phase = phase;
    f.tokensPerSec = rate;
    f.laneAccent = accent;
    f.host = QStringLiteral("mac");
    return f;
}

// Fills the HostBudget by position: host, display name, reachability, total, available, then two
// flags left false. The order must match the struct's declaration.
HostBudget budgetOf(double total, double available, bool reachable = true)
{
    return {LLMHost::mac, QStringLiteral("this machine"), reachable, total, available, false, false};
}

// An absolute difference below 1e-9 is used instead of QCOMPARE where the expected value is a
// division, such as 640 / 3.
bool closeTo(double a, double b) { return std::abs(a - b) < 1e-9; }

} // namespace

// The enum is registered so that QTest::addColumn<ActiveFlow::Phase> and QFETCH can carry it
// through a QVariant.
Q_DECLARE_METATYPE(ActiveFlow::Phase)

class HardwareDiagramMathsTest : public QObject
{
    Q_OBJECT
private slots:
    void layout()
    {
        const DiagramLayout wide(QSizeF(1000, 320), QStringLiteral("NVIDIA Corporation GA102 [GeForce RTX 3090]"));
        QStringList names;
        for (const HostNode &node : wide.hosts)
            names << node.displayName;
        // Cloud first, then the own hosts. The loops below treat hosts[1] to hosts[4] as the
        // bottom row, so they rely on this order.
        QCOMPARE(names, (QStringList{"Cloud", "this machine", "Dera2", "Zode1", "Peer3"}));
        // At 320 high, 44.8 is 0.14 of the height.
        QCOMPARE(wide.hosts[0].position, QPointF(500, 44.8));
        QCOMPARE(wide.hosts[0].glyph, "☁");
        QCOMPARE(wide.hosts[0].subLabel, "Anthropic · OpenAI · Google · Ollama Turbo");
        // Bottom row: L = 180, R = 820, B = 220 (0.84 h = 268.8 is clamped to h - 100).
        const QList<double> xs{180, 180 + 640.0 / 3, 180 + 1280.0 / 3, 820};
        // The four bottom hosts are 640 / 3 ≈ 213.33 apart, which is why x goes through closeTo
        // while y is compared exactly.
        for (int i = 1; i < 5; ++i) {
            QVERIFY2(closeTo(wide.hosts[i].position.x(), xs[i - 1]), qPrintable(wide.hosts[i].displayName));
            QCOMPARE(wide.hosts[i].position.y(), 220.0);
        }
        QCOMPARE(wide.hosts[1].glyph, "M");
        // The sub-label is cut to 28 characters: 27 from the GPU name, then the ellipsis.
        QCOMPARE(wide.hosts[1].subLabel, "NVIDIA Corporation GA102 [G…");
        QCOMPARE(wide.hosts[1].subLabel.size(), 28);
        QCOMPARE(wide.dazerorCenter, QPointF(500, 166.4));
        // A 142×50 rectangle centred on (500, 166.4) gives 500 − 71 = 429 and 166.4 − 25 = 141.4.
        QCOMPARE(wide.dazerorRect, QRectF(429, 141.4, 142, 50));

        // At 300 wide the bottom row spans 76 to 224, symmetric about 150 (150 ± 74), and the
        // sub-label is dropped.
        const DiagramLayout narrow(QSizeF(300, 320));
        QCOMPARE(narrow.hosts[1].position.x(), 76.0);
        QCOMPARE(narrow.hosts[4].position.x(), 224.0);
        QCOMPARE(narrow.hosts[1].subLabel, QString());

        // Degenerate canvases give finite positions.
        for (const QSizeF size : {QSizeF(0, 0), QSizeF(1, 1)}) {
            const DiagramLayout tiny(size);
            for (const HostNode &node : tiny.hosts)
                QVERIFY(std::isfinite(node.position.x()) && std::isfinite(node.position.y()));
        }
    }

    // The view is 320 high and may grow: at every such height the bottom row
    // sits between the centre's halo and the legend, touching neither.
    void bottomRowFitsBetweenCentreAndLegend_data()
    {
        QTest::addColumn<double>("height");
        for (double h : {320.0, 400.0, 587.0, 625.0, 800.0, 2000.0})
            QTest::newRow(qPrintable(QString::number(h))) << h;
    }
    void bottomRowFitsBetweenCentreAndLegend()
    {
        QFETCH(double, height);
        const DiagramLayout layout(QSizeF(1000, height));
        const double bottom = layout.hosts[1].position.y();
        // The chips, 10 high, are centred 73 below the node; the legend's
        // 9-point line is centred 10 above the canvas's foot.
        const double chipsEnd = bottom + 73 + 5;
        const double legendTop = height - 10 - 9 * 1.2 / 2;
        QVERIFY2(chipsEnd < legendTop, qPrintable(QStringLiteral("%1 vs %2").arg(chipsEnd).arg(legendTop)));
        // The node's circle (radius 18) stays under the centre's halo at its
        // widest (18 * 0.16 + 6 below the rectangle).
        const double haloEnd = layout.dazerorRect.bottom() + 18 * 0.16 + 6;
        QVERIFY2(bottom - 18 > haloEnd, qPrintable(QStringLiteral("%1 vs %2").arg(bottom - 18).arg(haloEnd)));
    }

    void nodeForEachHost()
    {
        const DiagramLayout layout(QSizeF(1000, 320));
        // Each cloud host value resolves to the one cloud node, identified by the host it carries.
        for (LLMHost cloud :
             {LLMHost::anthropic, LLMHost::openai, LLMHost::google, LLMHost::groq, LLMHost::xai, LLMHost::ollamaCloud})
            QVERIFY(layout.hostFor(cloud)->host == LLMHost::anthropic);
        for (LLMHost own : {LLMHost::mac, LLMHost::ollamaDera2, LLMHost::ollamaLocal, LLMHost::ollamaPeer3})
            QVERIFY(layout.hostFor(own)->host == own);
        // The mac node is the second host, the first of the bottom row.
        QCOMPARE(layout.hostFor(LLMHost::mac)->position, layout.hosts[1].position);
    }

    // The expected speeds fit the rate divided by 60, held between 0.4 and 2.0. For example, 6 and
    // 12 tok/s give 0.1 and 0.2 and are raised to 0.4, 90 gives 1.5, and 120 and 240 both stop at
    // 2.0. Counts stay at 3 up to 90 tok/s, then 4 at 120 and 5 at 240; a completed flow has 2.
    // NaN and negative rates land on the slowest row, while infinity and 1e300 land on the
    // fastest.
    void dots_data()
    {
        QTest::addColumn<ActiveFlow::Phase>("phase");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("count");
        using P = ActiveFlow::Phase;
        QTest::newRow("dispatched, 0 tok/s") << P::dispatched << 0.0 << 0.4 << 3;
        QTest::newRow("streaming, 6 tok/s is raised") << P::streaming << 6.0 << 0.4 << 3;
        QTest::newRow("streaming, 12 tok/s") << P::streaming << 12.0 << 0.4 << 3;
        QTest::newRow("streaming, 90 tok/s") << P::streaming << 90.0 << 1.5 << 3;
        QTest::newRow("streaming, 120 tok/s") << P::streaming << 120.0 << 2.0 << 4;
        QTest::newRow("streaming, 240 tok/s") << P::streaming << 240.0 << 2.0 << 5;
        QTest::newRow("completed, 90 tok/s") << P::completed << 90.0 << 1.5 << 2;
        QTest::newRow("failed") << P::failed << 0.0 << 0.4 << 3;
        QTest::newRow("NaN") << P::streaming << nanRate << 0.4 << 3;
        QTest::newRow("negative") << P::streaming << -50.0 << 0.4 << 3;
        QTest::newRow("infiniteRate") << P::streaming << infiniteRate << 2.0 << 5;
        QTest::newRow("huge") << P::streaming << 1e300 << 2.0 << 5;
    }
    void dots()
    {
        QFETCH(ActiveFlow::Phase, phase);
        QFETCH(double, rate);
        QFETCH(double, speed);
        QFETCH(int, count);
        const ActiveFlow f = flowOf(phase, rate);
        const HDM::DotMotion motion = HDM::dotMotion(f);
        QVERIFY2(closeTo(motion.speed, speed), qPrintable(QString::number(motion.speed)));
        QCOMPARE(motion.count, count);

        const QPointF host(100, 260), centre(500, 166.4);
        // The times include a huge value and NaN. For each of them the test still expects exactly
        // count points, all on the segment.
        for (double t : {0.0, 0.37, 812345678.25, nanRate}) {
            const QList<QPointF> dots = HDM::dotPositions(f, host, centre, t);
            QCOMPARE(dots.size(), count);
            for (const QPointF &dot : dots) {
                // On the segment from the host to the centre.
                QVERIFY(dot.x() >= 100 && dot.x() <= 500);
                // Collinearity: y − 260 must equal (x − 100) × (−93.6 / 400). For example, x = 300
                // gives y = 260 − 46.8 = 213.2.
                QVERIFY(closeTo((dot.x() - 100) * (166.4 - 260) / 400, dot.y() - 260));
            }
        }
    }

    void dotsRunBackFromTheCentreOnceDone()
    {
        ActiveFlow streaming = flowOf(ActiveFlow::Phase::streaming, 90);
        ActiveFlow done = streaming;
        done.phase = ActiveFlow::Phase::completed;
        const QPointF host(0, 0), centre(100, 0);
        // Later in time: a streaming dot is nearer the centre, a completed one nearer the host.
        const double t = 10.0 + (1 - HDM::phaseOffset(streaming.id)) / 1.5; // s = 0 at this t for j = 0
        // Both samples fall just after that wrap, 0.01 and 0.1 later, so they lie in one pass and
        // their order shows the direction. The 1.5 is the speed of a 90 tok/s flow in dots_data.
        QVERIFY(HDM::dotPositions(streaming, host, centre, t + 0.1).first().x() >
                HDM::dotPositions(streaming, host, centre, t + 0.01).first().x());
        QVERIFY(HDM::dotPositions(done, host, centre, t + 0.1).first().x() <
                HDM::dotPositions(done, host, centre, t + 0.01).first().x());
        // phaseOffset depends only on the id: the same id gives the same value, always within [0,
        // 1).
        QCOMPARE(HDM::phaseOffset(streaming.id), HDM::phaseOffset(streaming.id));
        QVERIFY(HDM::phaseOffset(streaming.id) >= 0 && HDM::phaseOffset(streaming.id) < 1);
    }

    void dotColours()
    {
        const QColor accent(Qt::cyan);
        QCOMPARE(HDM::dotStyle(flowOf(ActiveFlow::Phase::dispatched, 0, accent)).baseOpacity, 0.45);
        QCOMPARE(HDM::dotStyle(flowOf(ActiveFlow::Phase::streaming, 0, accent)).baseOpacity, 0.9);
        QCOMPARE(HDM::dotStyle(flowOf(ActiveFlow::Phase::completed, 0, accent)).baseOpacity, 0.55);
        // A failed flow drops its accent for red. Other phases keep the accent and put the phase's
        // base opacity into its alpha, to within 0.01.
        const HDM::DotStyle failed = HDM::dotStyle(flowOf(ActiveFlow::Phase::failed, 0, accent));
        QCOMPARE(failed.baseOpacity, 0.4);
        QCOMPARE(failed.colour.rgb(), QColor(Qt::red).rgb());
        QVERIFY(std::abs(failed.colour.alphaF() - 0.4) < 0.01);
        const HDM::DotStyle streaming = HDM::dotStyle(flowOf(ActiveFlow::Phase::streaming, 0, accent));
        QCOMPARE(streaming.colour.rgb(), accent.rgb());
        QVERIFY(std::abs(streaming.colour.alphaF() - 0.9) < 0.01);
        // sideways gives a unit normal to the direction between its points: (10, 0) gives (0, 1),
        // and two equal points give (0, 0).
        QVERIFY(HDM::sideways(QPointF(0, 0), QPointF(0, 0)) == QPointF(0, 0));
        QCOMPARE(HDM::sideways(QPointF(0, 0), QPointF(10, 0)), QPointF(0, 1));
    }

    void chips()
    {
        // Chips are 24×10 with 3 between them, centred on the point. Three span 3 × 24 + 2 × 3 =
        // 78, so the first starts at 100 − 39 = 61, and y is 50 − 5 = 45. A single chip starts at
        // 100 − 12 = 88.
        const QList<QRectF> three = HDM::chipRects(QPointF(100, 50), 3);
        QCOMPARE(three, (QList<QRectF>{{61, 45, 24, 10}, {88, 45, 24, 10}, {115, 45, 24, 10}}));
        QCOMPARE(HDM::chipRects(QPointF(100, 50), 1), (QList<QRectF>{{88, 45, 24, 10}}));
        QVERIFY(HDM::chipRects(QPointF(100, 50), 0).isEmpty());

        using A = HostRoleCoordinator::Assignment;
        const QList<Substrate> offered{Substrate::cpu, Substrate::gpu};
        const QList<A> log{{QUuid::createUuid(), LLMHost::ollamaDera2, Substrate::cudaRemote, {}, {}, {}},
                           {QUuid::createUuid(), LLMHost::mac, Substrate::gpu, {}, {}, {}},
                           {QUuid::createUuid(), LLMHost::mac, Substrate::cpu, {}, {}, {}}};
        // mac has gpu listed before cpu and gpu is expected, so the first entry in list order for
        // a host counts as its newest.
        QVERIFY(HDM::litSubstrate(LLMHost::mac, offered, log) == Substrate::gpu);
        QVERIFY(!HDM::litSubstrate(LLMHost::mac, offered, {}));
        // The newest for the host names a substrate it does not offer: nothing lit.
        QVERIFY(!HDM::litSubstrate(LLMHost::ollamaDera2, {Substrate::cpu}, log));
        // A host with no entry in the log lights nothing, the same as an empty log.
        QVERIFY(!HDM::litSubstrate(LLMHost::ollamaPeer3, offered, log));
        for (double t : {0.0, 0.4, 1.2, 100.0}) {
            // The animated opacities are checked only against their bounds at a few times. The
            // 1e-9 slack absorbs rounding at the ends of the range.
            QVERIFY(HDM::litChipOpacity(t) >= 0.8 - 1e-9 && HDM::litChipOpacity(t) <= 1.0 + 1e-9);
            QVERIFY(HDM::glowOpacity(t) >= 0.06 - 1e-9 && HDM::glowOpacity(t) <= 0.3 + 1e-9);
            // centrePulse takes the live flow count first: with none it stays under 0.06, and with
            // three under 0.16.
            QVERIFY(HDM::centrePulse(0, t) <= 0.06 + 1e-9 && HDM::centrePulse(3, t) <= 0.16 + 1e-9);
        }
    }

    // Marks and the lit chip's label take the ink that reads on the node's
    // tint, even at the faintest the tint is drawn (0.8 over the dark surface).
    void marksReadOnEveryTint_data()
    {
        QTest::addColumn<QColor>("tint");
        QTest::newRow("this machine") << QColor::fromRgbF(0.18f, 0.71f, 0.55f);
        QTest::newRow("Dera2") << QColor::fromRgbF(0.20f, 0.80f, 0.50f);
        QTest::newRow("Zode1") << QColor::fromRgbF(0.024f, 0.714f, 0.831f);
        QTest::newRow("Peer3") << QColor::fromRgbF(0.95f, 0.66f, 0.21f);
    }
    void marksReadOnEveryTint()
    {
        QFETCH(QColor, tint);
        const QColor light("#f2f2f7"), dark("#101014"), surface("#1e1f24");
        // inkOn picks between the light and dark ink. The 4.5 floor is the WCAG minimum for normal
        // text. It is checked at each opacity because the tint is blended over the surface before
        // the ink sits on it.
        const QColor ink = HDM::inkOn(tint, light, dark);
        for (double opacity : {0.8, 0.85, 1.0}) {
            const double r = ColourContrast::ratio(ink, ColourContrast::over(tint, opacity, surface));
            QVERIFY2(r >= 4.5, qPrintable(QStringLiteral("%1 at %2").arg(r).arg(opacity)));
        }
        // The dark surface itself takes the light ink.
        QCOMPARE(HDM::inkOn(QColor("#1e1f24"), light, dark), light);
    }

    void nodeCaptions_data()
    {
        QTest::addColumn<bool>("hasBudget");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("caption");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("label");
        const int bar = int(HDM::NodeCaption::memoryBar), offline = int(HDM::NodeCaption::offline),
                  cloud = int(HDM::NodeCaption::cloudBudget);
        // The fraction is used over total, so (16 − 10) / 16 = 0.375, kept within 0 to 1. More
        // free than installed gives 0 while the label still shows −2, and a zero total gives 0. A
        // NaN or infinite total shows "?/?GB". An unreachable host is offline yet still reports 16
        // / 64 = 0.25. An infinite total gives the cloud caption only while the host is reachable.
        QTest::newRow("16/10 GB") << true << 16.0 << 10.0 << true << bar << 0.375 << "6/16GB";
        QTest::newRow("none free") << true << 4.0 << 0.0 << true << bar << 1.0 << "4/4GB";
        QTest::newRow("more free than installed") << true << 4.0 << 6.0 << true << bar << 0.0 << "-2/4GB";
        QTest::newRow("total 0") << true << 0.0 << 0.0 << true << bar << 0.0 << "0/0GB";
        QTest::newRow("total NaN") << true << nanRate << 0.0 << true << bar << 0.0 << "?/?GB";
        QTest::newRow("unreachable") << true << 64.0 << 48.0 << false << offline << 0.25 << "16/64GB";
        QTest::newRow("no budget") << false << 0.0 << 0.0 << false << offline << 0.0 << "";
        QTest::newRow("cloud") << true << infiniteRate << infiniteRate << true << cloud << 0.0 << "?/?GB";
        QTest::newRow("cloud unreachable") << true << infiniteRate << infiniteRate << false << offline << 0.0 << "?/?GB";
    }
    void nodeCaptions()
    {
        QFETCH(bool, hasBudget);
        QFETCH(double, total);
        QFETCH(double, available);
        QFETCH(bool, reachable);
        QFETCH(int, caption);
        QFETCH(double, fraction);
        QFETCH(QString, label);
        // No budget at all reads as offline. The fraction and label are asked only of a real
        // budget.
        const std::optional<HostBudget> b = hasBudget ? std::optional(budgetOf(total, available, reachable)) : std::nullopt;
        QCOMPARE(int(HDM::nodeCaption(b)), caption);
        if (b) {
            QVERIFY2(closeTo(HDM::memoryFraction(*b), fraction), qPrintable(QString::number(HDM::memoryFraction(*b))));
            QCOMPARE(HDM::memoryLabel(*b), label);
        }
    }

    void texts_data()
    {
        QTest::addColumn<ActiveFlow::Phase>("phase");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("label");
        using P = ActiveFlow::Phase;
        // Rates are shown without decimals (42.4 reads 42). A zero or NaN rate drops the number,
        // and a failed flow ignores its rate entirely.
        QTest::newRow("dispatched") << P::dispatched << 30.0 << "queued…";
        QTest::newRow("streaming 42.4") << P::streaming << 42.4 << "42 tok/s";
        QTest::newRow("streaming 0") << P::streaming << 0.0 << "streaming…";
        QTest::newRow("streaming NaN") << P::streaming << nanRate << "streaming…";
        QTest::newRow("completed 42.4") << P::completed << 42.4 << "done · 42 tok/s";
        QTest::newRow("completed 0") << P::completed << 0.0 << "done";
        QTest::newRow("failed") << P::failed << 42.4 << "failed";
    }
    void texts()
    {
        QFETCH(ActiveFlow::Phase, phase);
        QFETCH(double, rate);
        QFETCH(QString, label);
        QCOMPARE(HDM::rateLabel(flowOf(phase, rate)), label);
    }

    // The legend shows whole at any width: one line where it fits, wrapped
    // onto lines above the foot line where it does not, inside the canvas
    // and clear of the bottom row's chips either way.
    void theLegendShowsWholeAtAnyWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("the setup drawer's card") << 394.0 << true;
        QTest::newRow("a narrow card") << 260.0 << true;
        QTest::newRow("the setup page") << 900.0 << false;
    }
    void theLegendShowsWholeAtAnyWidth()
    {
        QFETCH(double, width);
        QFETCH(bool, wraps);
        QFont font;
        font.setPixelSize(9);
        const QFontMetricsF metrics(font);
        // legendRoom is positive only when the legend must wrap at this width with the 9-pixel
        // font.
        const double room = HDM::legendRoom(metrics, width);
        QCOMPARE(room > 0, wraps);
        // The canvas grows by the room; its hosts keep the 320 above it.
        const QSizeF size(width, 320 + room);
        for (int flows : {0, 2}) {
            const QString text = HDM::legend(flows);
            const QRectF box = HDM::legendBox(text, metrics, size);
            QVERIFY(QRectF(QPointF(0, 0), size).contains(box));
            // Measuring with the same flags the view draws with confirms the laid-out text fits
            // inside the box.
            const QRectF drawn = metrics.boundingRect(box, HDM::legendFlags, text);
            QVERIFY2(box.contains(drawn), qPrintable(QDebug::toString(drawn) + QDebug::toString(box)));
            // Only the idle text, the longer of the two, is tied to wraps; the live text may fit
            // on one line either way.
            if (flows == 0)
                QCOMPARE(box.height() > metrics.height() * 1.5, wraps);
            const DiagramLayout layout(QSizeF(width, 320));
            // The chips use the same 73 + 5 as bottomRowFitsBetweenCentreAndLegend, on the
            // 320-high layout the hosts keep.
            const double chipsEnd = layout.hosts[1].position.y() + 73 + 5;
            QVERIFY2(chipsEnd < box.top(), qPrintable(QStringLiteral("%1 vs %2").arg(chipsEnd).arg(box.top())));
        }
    }

    void subtitleAndLegend()
    {
        // subtitle pluralises "flow" above one.
        QCOMPARE(HDM::subtitle(0), "idle");
        QCOMPARE(HDM::subtitle(1), "1 flow live");
        QCOMPARE(HDM::subtitle(3), "3 flows live");
        // legend has a live text and an idle text, checked here with 2 flows and with none.
        QCOMPARE(HDM::legend(2), "live · tokens flowing host → dazeror during inference");
        QCOMPARE(HDM::legend(0),
                 "no active inference — send a chat to see the dazeror route tokens through your hardware");
    }
};
DZ_TEST(HardwareDiagramMathsTest)

#include "tst_HardwareDiagramMaths.moc"
