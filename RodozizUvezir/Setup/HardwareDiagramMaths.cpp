/*
 * Pure helpers for the hardware diagram: dot motion and placement along a host-to-centre line,
 * per-phase colours and texts, chip geometry, which compute unit lights, caption choice, memory
 * figures, pulse curves and the legend's size. Every function takes all its inputs as arguments,
 * time t in seconds included, and keeps no state, so a frame depends only on the data and clock
 * passed in. Non-finite inputs such as NaN rates, infinite totals or non-finite positions are
 * mapped to fixed fallbacks before anything reaches the painter.
 */
#include "HardwareDiagramMaths.h"

#include "Core/ColourContrast.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace HardwareDiagramMaths {

namespace {

// The rate below which a flow's dots crawl at the slowest pace.
constexpr double slowestRate = 6;

// Stays in [0, 1) for negative inputs too: -0.25 gives 0.75.
double fraction(double x) { return x - std::floor(x); }

QColor withOpacity(QColor colour, double opacity)
{
    if (!colour.isValid())
        colour = Qt::white;
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Rejects zero, negative, NaN and infinite rates.
bool hasRate(const ActiveFlow &flow) { return flow.tokensPerSec > 0 && std::isfinite(flow.tokensPerSec); }

} // namespace

// A rate of 120 gives speed 2.0 and 4 dots; 30 gives speed 0.5 and 3 dots; 6 or less gives speed
// 0.4 and 3 dots. A completed flow always has 2.
DotMotion dotMotion(const ActiveFlow &flow)
{
    // NaN and negative rates crawl too: the comparison is false for NaN.
    const bool raised = !(flow.tokensPerSec > slowestRate);
    const double rate = raised ? slowestRate : flow.tokensPerSec;
    DotMotion motion;
    motion.speed = raised ? 0.4 : std::clamp(rate / 60, 0.4, 2.0);
    motion.count = flow.phase == ActiveFlow::Phase::completed ? 2 : int(std::floor(std::clamp(rate / 30, 3.0, 5.0)));
    return motion;
}

// The id's hash modulo 100 gives 0.00 to 0.99, so different flows' dots are out of step; the fixed
// seed keeps each flow's offset the same from frame to frame.
double phaseOffset(const QUuid &id) { return double(qHash(id.toString(), 0) % 100) / 100; }

// The unit normal (-dy, dx) / length; the length floor makes coincident points give a zero vector
// instead of a division by zero.
QPointF sideways(QPointF from, QPointF to)
{
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::max(std::hypot(dx, dy), 0.001);
    return {-dy / length, dx / length};
}

// s runs from 0 at the host to 1 at the centre, and the dots are spaced 1/count apart. With speed
// 0.5, offset 0.3, t 2 and 3 dots, s is 0.3, 0.633 and 0.967.
QList<QPointF> dotPositions(const ActiveFlow &flow, QPointF host, QPointF centre, double t)
{
    const DotMotion motion = dotMotion(flow);
    const double offset = phaseOffset(flow.id);
    const QPointF run = centre - host;
    QList<QPointF> dots;
    for (int j = 0; j < motion.count; ++j) {
        double s = fraction(t * motion.speed + offset + double(j) / motion.count);
        if (flow.phase == ActiveFlow::Phase::completed)
            s = 1 - s;
        // The finite check comes first because clamping NaN yields NaN; such a dot sits on the
        // host.
        s = std::isfinite(s) ? std::clamp(s, 0.0, 1.0) : 0.0;
        dots.append(host + s * run);
    }
    return dots;
}

DotStyle dotStyle(const ActiveFlow &flow)
{
    // baseOpacity also scales the halos drawFlowDots adds; a failed flow is red whatever its
    // accent.
    switch (flow.phase) {
    case ActiveFlow::Phase::dispatched:
        return {withOpacity(flow.laneAccent, 0.45), 0.45};
    case ActiveFlow::Phase::streaming:
        return {withOpacity(flow.laneAccent, 0.9), 0.9};
    case ActiveFlow::Phase::completed:
        return {withOpacity(flow.laneAccent, 0.55), 0.55};
    case ActiveFlow::Phase::failed:
        break;
    }
    return {withOpacity(Qt::red, 0.4), 0.4};
}

QList<QRectF> chipRects(QPointF centre, int count)
{
    constexpr double width = 24, height = 10, gap = 3;
    QList<QRectF> rects;
    // The row is centred on the point: 2 chips span 51 px, so the first starts 25.5 px left of it.
    // A count of 0 gives an empty list.
    const double left = centre.x() - (width * count + gap * (count - 1)) / 2;
    for (int i = 0; i < count; ++i)
        rects.append({left + (width + gap) * i, centre.y() - height / 2, width, height});
    return rects;
}

std::optional<Substrate> litSubstrate(LLMHost host, const QList<Substrate> &offered,
                                      const QList<HostRoleCoordinator::Assignment> &newestFirst)
{
    // Only the newest assignment for the host counts: when it names a unit the host does not
    // offer, nothing lights, even if an older one names an offered unit.
    const auto newest = std::find_if(newestFirst.cbegin(), newestFirst.cend(),
                                     [host](const HostRoleCoordinator::Assignment &a) { return a.host == host; });
    if (newest == newestFirst.cend() || !offered.contains(newest->substrate))
        return std::nullopt;
    return newest->substrate;
}

// Between 0.8 and 1, so the chip's label reads on it throughout the pulse.
double litChipOpacity(double t) { return (std::sin(4 * t) * 0.4 + 0.6) * 0.25 + 0.75; }

QColor inkOn(const QColor &fill, const QColor &light, const QColor &dark)
{
    // Dark wins only on strictly higher contrast; a tie keeps the light ink.
    return ColourContrast::ratio(dark, fill) > ColourContrast::ratio(light, fill) ? dark : light;
}

NodeCaption nodeCaption(const std::optional<HostBudget> &budget)
{
    // A missing budget reads as offline; an infinite total marks a cloud budget.
    if (!budget)
        return NodeCaption::offline;
    if (std::isinf(budget->totalGB))
        return budget->reachable ? NodeCaption::cloudBudget : NodeCaption::offline;
    return budget->reachable ? NodeCaption::memoryBar : NodeCaption::offline;
}

double memoryFraction(const HostBudget &budget)
{
    // The negated comparison also rejects a NaN total. A total of 32 with 8 available gives 0.75;
    // more available than total clamps to 0.
    if (!(budget.totalGB > 0) || !std::isfinite(budget.totalGB))
        return 0;
    const double used = (budget.totalGB - budget.availableGB) / budget.totalGB;
    return std::isfinite(used) ? std::clamp(used, 0.0, 1.0) : 0.0;
}

QString memoryLabel(const HostBudget &budget)
{
    const double used = budget.totalGB - budget.availableGB;
    // A total of 32 with 8 available reads "24/32GB"; an infinite total reads "?/?GB".
    if (!std::isfinite(used) || !std::isfinite(budget.totalGB))
        return QStringLiteral("?/?GB");
    return QString::asprintf("%.0f/%.0fGB", used, budget.totalGB);
}

double centrePulse(int flowCount, double t)
{
    const bool live = flowCount > 0;
    // Live it swings between 0 and 0.16 at 2.2 radians per second; idle between 0 and 0.06 at 0.6.
    return (live ? 0.16 : 0.06) * (std::sin(t * (live ? 2.2 : 0.6)) * 0.5 + 0.5);
}

// Swings between 0.06 and 0.30.
double glowOpacity(double t) { return 0.18 + 0.12 * std::sin(4 * t); }

QString rateLabel(const ActiveFlow &flow)
{
    switch (flow.phase) {
    case ActiveFlow::Phase::dispatched:
        return QStringLiteral("queued…");
    case ActiveFlow::Phase::streaming:
        // The rate is rounded to whole tokens: 42.6 reads "43 tok/s"; without a usable rate the
        // phase word is shown.
        return hasRate(flow) ? QString::asprintf("%.0f tok/s", flow.tokensPerSec) : QStringLiteral("streaming…");
    case ActiveFlow::Phase::completed:
        return hasRate(flow) ? QString::asprintf("done · %.0f tok/s", flow.tokensPerSec) : QStringLiteral("done");
    case ActiveFlow::Phase::failed:
        break;
    }
    return QStringLiteral("failed");
}

QString subtitle(int flowCount)
{
    // Negative counts also read idle; 1 reads "1 flow live" and 3 "3 flows live".
    if (flowCount <= 0)
        return QStringLiteral("idle");
    return QStringLiteral("%1 flow%2 live").arg(flowCount).arg(flowCount == 1 ? QString() : QStringLiteral("s"));
}

QString legend(int flowCount)
{
    return flowCount > 0
               ? QStringLiteral("live · tokens flowing host → dazeror during inference")
               : QStringLiteral("no active inference — send a chat to see the dazeror route tokens through your hardware");
}

QRectF legendBox(const QString &text, const QFontMetricsF &metrics, QSizeF size)
{
    const double inset = 12;
    // The text is measured within the width less a 12 px inset on each side, kept at least 1 px.
    const double room = std::max(size.width() - 2 * inset, 1.0);
    const QRectF needed = metrics.boundingRect(QRectF(0, 0, room, size.height()), legendFlags, text);
    // The last line's middle sits 10 px above the item's bottom, and the box grows upward by the
    // measured height.
    const double bottom = size.height() - 10 + metrics.height() / 2;
    return QRectF(inset, bottom - needed.height(), room, needed.height());
}

double legendRoom(const QFontMetricsF &metrics, double width)
{
    // The idle legend is measured, the longer of the two texts, against a height large enough not
    // to limit it; one line of height is taken off, so a legend that fits on one line needs no
    // extra room.
    const QRectF box = legendBox(legend(0), metrics, QSizeF(width, 10000));
    return std::max(box.height() - metrics.height(), 0.0);
}

} // namespace HardwareDiagramMaths
