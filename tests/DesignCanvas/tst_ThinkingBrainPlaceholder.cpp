/*
 * Checks ThinkingBrainFrame, which computes each frame of the breathing-brain drawing from the
 * mood, the surface size and a time in seconds, and the ThinkingBrainPlaceholder QML view that
 * shows it. Most tests call ThinkingBrainFrame::at with chosen times and compare the breath,
 * radii, gradient alphas, spark positions and fold geometry with hand-worked numbers. timeOfBreath
 * turns a wanted breath of 0 or 1 into a time by dividing by the mood's breathing rate. The last
 * test loads the placeholder in a QmlScene, switches isThinking, checks both moods' texts, and
 * checks that the ThinkingBrainItem keeps counting frames.
 */
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "DesignCanvas/ThinkingBrainFrame.h"
#include "DesignCanvas/ThinkingBrainItem.h"

#include <QLineF>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Absolute tolerance for near(). The expected values below are worked to at most a few decimals,
// so 1e-4 separates a right value from a wrong one.
constexpr double tolerance = 1e-4;

// A time at which the breath is `p` (0 or 1) in the given mood.
double timeOfBreath(bool thinking, double p)
{
    // The tests rely on the breath being 0 when rate × t is 3π/2 and 1 when it is π/2, the trough
    // and crest of a sine. Dividing the phase by the mood's rate gives the time that lands there.
    const double phase = p == 0 ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2;
    return phase / ThinkingBrainFrame::breathingRate(thinking);
}

// The comparison is strict and absolute, so it suits values near unit scale as well as radii
// around 70.
bool near(double a, double b) { return std::abs(a - b) < tolerance; }

} // namespace

// The breathing brain of the empty canvas: each frame is a pure function of
// the mood, the size and the time.
class ThinkingBrainPlaceholderTest : public QObject
{
    Q_OBJECT

private slots:
    // Both moods breathe the same geometry: the halo grows from 70 to 73.5 (× 1.05) and the core
    // from 32 to 32.96 (× 1.03). Only the intensity range differs: 0.4 to 0.55 when idle, 0.7 to
    // 1.0 when working.
    void breathAndIntensityAtTheExtremes_data()
    {
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("halo");
        QTest::addColumn<double>("core");
        QTest::addColumn<double>("intensity");
        QTest::newRow("idle, p = 0") << false << 0.0 << 70.0 << 32.0 << 0.4;
        QTest::newRow("idle, p = 1") << false << 1.0 << 73.5 << 32.96 << 0.55;
        QTest::newRow("working, p = 0") << true << 0.0 << 70.0 << 32.0 << 0.7;
        QTest::newRow("working, p = 1") << true << 1.0 << 73.5 << 32.96 << 1.0;
    }
    void breathAndIntensityAtTheExtremes()
    {
        QFETCH(bool, thinking);
        QFETCH(double, p);
        QFETCH(double, halo);
        QFETCH(double, core);
        QFETCH(double, intensity);
        // Uses a 160 × 160 surface and a time from timeOfBreath, so the frame sits exactly at a
        // breath extreme.
        const ThinkingBrainFrame frame = ThinkingBrainFrame::at(thinking, {160, 160}, timeOfBreath(thinking, p));
        QVERIFY(near(frame.breath, p));
        QVERIFY2(near(frame.haloRadius, halo), qPrintable(QString::number(frame.haloRadius)));
        QVERIFY2(near(frame.coreRadius, core), qPrintable(QString::number(frame.coreRadius)));
        QVERIFY(near(frame.intensity, intensity));
        // Every alpha scales linearly with intensity. For example, working at p = 1 gives
        // intensity 1.0, a halo inner stop of 0.2 and a spark alpha of 0.85, while the outermost
        // halo stop stays fully transparent.
        QVERIFY(near(frame.haloStops.first().colour.alphaF(), 0.2 * intensity));
        QVERIFY(near(frame.sparkColour.alphaF(), 0.85 * intensity));
        QCOMPARE(frame.haloStops.last().colour.alpha(), 0);
        QCOMPARE(frame.coreStops.size(), 4);
        QVERIFY(near(frame.coreStops.at(1).colour.alphaF(), 0.8 * intensity));
        QVERIFY(near(frame.coreStops.at(2).colour.alphaF(), 0.5 * intensity));
    }

    // Spot-checks the products. Idle at p = 0 has intensity 0.4, so the halo's first stop is 0.2 ×
    // 0.4 = 0.08. Working at p = 1 has intensity 1, so the spark alpha is 0.85 and the glow's
    // first stop is 0.35 times that.
    void idleHaloStopAndWorkingSparksFromTheList()
    {
        const ThinkingBrainFrame idle = ThinkingBrainFrame::at(false, {160, 160}, timeOfBreath(false, 0));
        QVERIFY(near(idle.haloStops.first().colour.alphaF(), 0.08));
        const ThinkingBrainFrame working = ThinkingBrainFrame::at(true, {160, 160}, timeOfBreath(true, 1));
        QVERIFY(near(working.sparkColour.alphaF(), 0.85));
        QVERIFY(near(working.glowStops.first().colour.alphaF(), 0.35 * 0.85));
    }

    void sparksCircleTheCentreInsideTheSurface()
    {
        for (const bool thinking : {false, true}) {
            // Includes a very large time (8e8 s) so the orbit is checked far from zero as well as
            // near it.
            for (const double t : {0.0, 1.3, 17.25, 8.0e8}) {
                const ThinkingBrainFrame frame = ThinkingBrainFrame::at(thinking, {160, 160}, t);
                QCOMPARE(frame.centre, QPointF(80, 80));
                QCOMPARE(frame.sparkCentres.size(), 3);
                for (const QPointF &spark : frame.sparkCentres) {
                    const double distance = QLineF(frame.centre, spark).length();
                    QVERIFY(near(distance, 54));
                    const double reach = distance + ThinkingBrainFrame::sparkGlowRadius;
                    // The sparks orbit at 54 px and their glow reaches 10.5 px beyond that, ending
                    // at 64.5 px. On a 160 px surface this stays inside: 80 + 54 + 10.5 = 144.5 ≤
                    // 160.
                    QVERIFY(near(reach, 64.5));
                    QVERIFY(spark.x() - 10.5 >= 0 && spark.x() + 10.5 <= 160);
                    QVERIFY(spark.y() - 10.5 >= 0 && spark.y() + 10.5 <= 160);
                }
                // A third of a turn apart, in order.
                const double a0 = std::atan2(frame.sparkCentres[0].y() - 80, frame.sparkCentres[0].x() - 80);
                const double a1 = std::atan2(frame.sparkCentres[1].y() - 80, frame.sparkCentres[1].x() - 80);
                // std::remainder folds the angle difference into [−π, π]. A pair that straddles
                // the ±π cut of atan2 still yields 2π/3, not 2π/3 − 2π.
                double step = std::remainder(a1 - a0, 2 * std::numbers::pi);
                QVERIFY(near(step, 2 * std::numbers::pi / 3));
            }
        }
    }

    // On screen (y down) the sparks travel clockwise: their angle grows.
    void sparksTravelAtTheMoodsOrbitRate()
    {
        for (const bool thinking : {false, true}) {
            const ThinkingBrainFrame a = ThinkingBrainFrame::at(thinking, {160, 160}, 10.0);
            const ThinkingBrainFrame b = ThinkingBrainFrame::at(thinking, {160, 160}, 10.1);
            const double before = std::atan2(a.sparkCentres[0].y() - 80, a.sparkCentres[0].x() - 80);
            const double after = std::atan2(b.sparkCentres[0].y() - 80, b.sparkCentres[0].x() - 80);
            // Over 0.1 s the first spark's angle must change by 0.1 × orbitRate. The remainder
            // again absorbs any wrap across ±π.
            QVERIFY(near(std::remainder(after - before, 2 * std::numbers::pi),
                         0.1 * ThinkingBrainFrame::orbitRate(thinking)));
        }
    }

    void foldsAndCoreHighlightFollowTheCoreRadius()
    {
        // A 200 × 100 surface puts the centre at (100, 50), and idle at p = 0 gives a core radius
        // of 32. The gradient highlight therefore sits 0.3 × 32 = 9.6 px up and left of the
        // centre.
        const ThinkingBrainFrame frame = ThinkingBrainFrame::at(false, {200, 100}, timeOfBreath(false, 0));
        QCOMPARE(frame.centre, QPointF(100, 50));
        QVERIFY(near(frame.coreGradientCentre.x(), 100 - 0.3 * 32));
        QVERIFY(near(frame.coreGradientCentre.y(), 50 - 0.3 * 32));
        QCOMPARE(frame.folds.size(), 3);
        const double ds[] = {-8, 0, 8};
        for (int k = 0; k < 3; ++k) {
            const ThinkingBrainFrame::Fold &fold = frame.folds[k];
            // Each fold spans ±0.7 × 32 = 22.4 px horizontally. The three folds sit at rows −8, 0
            // and +8 from the centre, each with its control point 6 px above its row.
            QVERIFY(near(fold.from.x(), 100 - 0.7 * 32));
            QVERIFY(near(fold.to.x(), 100 + 0.7 * 32));
            QVERIFY(near(fold.from.y(), 50 + ds[k]));
            QVERIFY(near(fold.control.y(), 50 + ds[k] - 6));
        }
        // The fold colour's alpha is 0.18 × the idle intensity 0.4 = 0.072.
        QVERIFY(near(frame.foldColour.alphaF(), 0.18 * 0.4));
    }

    void timeCountsFromTheReferenceDate()
    {
        // The times are given in UTC so the machine's time zone cannot shift them. The reference
        // instant maps to 0, and 1 min 30 s after it maps to 90.
        QCOMPARE(ThinkingBrainFrame::secondsSinceReference(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
        QCOMPARE(ThinkingBrainFrame::secondsSinceReference(QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30), Qt::UTC)),
                 90.0);
    }

    void theMoodsTexts()
    {
        // Loads the real QML placeholder at 480 × 360. Children are found later by objectName.
        QmlScene scene("ThinkingBrainPlaceholder { objectName: 'placeholder'; width: 480; height: 360 }", {480, 360});
        QVERIFY2(scene.ready(), qPrintable(scene.errors()));
        QObject *placeholder = scene.find<QObject>("placeholder");
        QCOMPARE(scene.find("thinkingTitle")->property("text").toString(), QStringLiteral("Ready when you are."));
        QCOMPARE(scene.find("thinkingSubtitle")->property("text").toString(),
                 QStringLiteral("Send a brief and the design will appear here."));
        // The texts are compared right after the property change without QTRY, so they must follow
        // isThinking at once through bindings.
        placeholder->setProperty("isThinking", true);
        QCOMPARE(scene.find("thinkingTitle")->property("text").toString(), QStringLiteral("Routing"));
        QCOMPARE(scene.find("thinkingSubtitle")->property("text").toString(),
                 QStringLiteral("The agent is working — your design will appear here."));
        // The longer working subtitle must stay within 320 px wide.
        QVERIFY(scene.find("thinkingSubtitle")->width() <= 320);
        // The drawing is redrawn frame after frame.
        auto *brain = scene.find<ThinkingBrainItem>("thinkingBrain");
        QVERIFY(brain);
        QCOMPARE(brain->size(), QSizeF(160, 160));
        const int first = brain->frameCount();
        // More than three new frames within QTRY's default timeout shows the item keeps repainting
        // on its own rather than drawing once.
        QTRY_VERIFY(brain->frameCount() > first + 3);
    }
};

DZ_TEST(ThinkingBrainPlaceholderTest)
#include "tst_ThinkingBrainPlaceholder.moc"
