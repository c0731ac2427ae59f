#pragma once

#include "Capture/FlowTelemetryService.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/Substrate.h"

#include <QColor>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Every figure and text the hardware diagram draws, as pure functions of
// what it reads and the frame's time t (seconds).
namespace HardwareDiagramMaths {

// How a flow's dots move along its line: `speed` laps a second, `count` dots.
struct DotMotion
{
    double speed = 0.4;
    int count = 3;
};
DotMotion dotMotion(const ActiveFlow &flow);

// A fixed offset in [0, 1) per flow, so flows on one line do not overlap.
double phaseOffset(const QUuid &id);

// Unit vector at right angles to the line from `from` to `to`.
QPointF sideways(QPointF from, QPointF to);

// The dots' centres, from the host at `host` towards `centre` (back again
// for a completed flow).
QList<QPointF> dotPositions(const ActiveFlow &flow, QPointF host, QPointF centre, double t);

struct DotStyle
{
    QColor colour;      // with its opacity
    double baseOpacity; // halos and twins scale with it
};
DotStyle dotStyle(const ActiveFlow &flow);

// The chips' rectangles, 24 by 10, 3 apart, centred as a row on `centre`.
QList<QRectF> chipRects(QPointF centre, int count);
// The substrate last assigned to `host`, when the host offers it.
std::optional<Substrate> litSubstrate(LLMHost host, const QList<Substrate> &offered,
                                      const QList<HostRoleCoordinator::Assignment> &newestFirst);
double litChipOpacity(double t);
// Whichever of `light` and `dark` reads better on `fill`: the marks and the
// lit chip's label sit on the node's tint.
QColor inkOn(const QColor &fill, const QColor &light, const QColor &dark);

// What sits under a node's name.
enum class NodeCaption { memoryBar, offline, cloudBudget };
NodeCaption nodeCaption(const std::optional<HostBudget> &budget);
// The share of memory in use, within [0, 1].
double memoryFraction(const HostBudget &budget);
// "6/16GB".
QString memoryLabel(const HostBudget &budget);

double centrePulse(int flowCount, double t);
double glowOpacity(double t);

QString rateLabel(const ActiveFlow &flow);
QString subtitle(int flowCount);
QString legend(int flowCount);
// Where the legend is drawn on a canvas of `size`: centred on the foot line
// (10 above the bottom edge), wrapped onto lines above it when the sentence
// is wider than the canvas less 12 on each side, so all of it shows.
QRectF legendBox(const QString &text, const QFontMetricsF &metrics, QSizeF size);
// The height the longer legend's wrapped lines add to a canvas `width` wide:
// the canvas grows by it and lays its hosts out in the height above, so the
// legend never meets the bottom row.
double legendRoom(const QFontMetricsF &metrics, double width);
inline constexpr int legendFlags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap;

} // namespace HardwareDiagramMaths
