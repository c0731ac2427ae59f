/*
 * Shared geometry for the connectors. Every curve starts at the top middle and ends over its slot,
 * and dots are placed by evaluating that same cubic.
 */
#include "BrainViews/TopologyGeometry.h"

#include <algorithm>

namespace TopologyGeometry {

namespace {

struct Cubic
{
    QPointF start, first, second, end;
};

Cubic cubicFor(int index, const QSizeF &area, int count, double spacing)
{
    const double middle = area.width() / 2;
    const double x = endX(index, area.width(), count, spacing);
    const double h = area.height();
    return {{middle, 0}, {middle, 0.6 * h}, {x, 0.4 * h}, {x, h}};
}

} // namespace

double slotWidth(double width, int count, double spacing)
{
    if (count <= 0)
        return 0;
    return (width - spacing * (count - 1)) / count;
}

double endX(int index, double width, int count, double spacing)
{
    const double slot = slotWidth(width, count, spacing);
    // Example: width 400, four slots, spacing 24 gives slot = (400 − 72)/4 = 82, so the ends lie
    // at 41, 147, 253 and 359.
    return slot / 2 + index * (slot + spacing);
}

QPointF curvePoint(double t, int index, const QSizeF &area, int count, double spacing)
{
    const Cubic c = cubicFor(index, area, count, spacing);
    const double u = 1 - t;
    // Bernstein form: t = 0 gives the start and t = 1 the end. At t = 0.5, y is 0.5·H and x lies
    // halfway between W/2 and the end.
    return u * u * u * c.start + 3 * u * u * t * c.first + 3 * u * t * t * c.second + t * t * t * c.end;
}

QPainterPath connectorPath(int index, const QSizeF &area, int count, double spacing)
{
    const Cubic c = cubicFor(index, area, count, spacing);
    QPainterPath path(c.start);
    path.cubicTo(c.first, c.second, c.end);
    return path;
}

double dotProgress(qint64 elapsedMs)
{
    // C++ keeps the dividend's sign. −500 gives −500 here, which is moved to 1500, so progress is
    // 0.75.
    qint64 phase = elapsedMs % dotPeriodMs;
    if (phase < 0)
        phase += dotPeriodMs;
    return double(phase) / double(dotPeriodMs);
}

} // namespace TopologyGeometry
