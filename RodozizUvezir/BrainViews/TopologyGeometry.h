#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

// Where the topology diagram's connectors run. The area is cut into equal
// slots, one per surface, so each curve ends over the middle of its node.
namespace TopologyGeometry {

inline constexpr int surfaceCount = 4;
inline constexpr double defaultSpacing = 24;
// One pass of a flow dot, from the user to the surface.
inline constexpr qint64 dotPeriodMs = 2000;

// (width − spacing·(count − 1)) / count; 0 when there are no slots.
double slotWidth(double width, int count = surfaceCount, double spacing = defaultSpacing);
// The middle of slot `index`: slot/2 + index·(slot + spacing).
double endX(int index, double width, int count = surfaceCount, double spacing = defaultSpacing);
// The connector of `index` at t in [0, 1]: a cubic from (W/2, 0) through
// (W/2, 0.6·H) and (x, 0.4·H) to (x, H).
QPointF curvePoint(double t, int index, const QSizeF &area, int count = surfaceCount,
                   double spacing = defaultSpacing);
QPainterPath connectorPath(int index, const QSizeF &area, int count = surfaceCount,
                           double spacing = defaultSpacing);
// How far along its curve a dot is after `elapsedMs`: (elapsed mod 2 s) / 2 s.
// A clock that stepped back counts from the other end of the period.
double dotProgress(qint64 elapsedMs);

} // namespace TopologyGeometry
