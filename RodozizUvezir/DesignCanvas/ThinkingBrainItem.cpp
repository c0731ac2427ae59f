/*
 * A transparent painted QML item that draws the brain. Each paint asks `ThinkingBrainFrame` for
 * the frame at the current UTC time, then draws the halo, core, folds and sparks in that order, so
 * later layers sit on top. Changing the mood requests a repaint, and each paint bumps a frame
 * counter.
 */
#include "ThinkingBrainItem.h"

#include "DesignCanvas/ThinkingBrainFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

QRadialGradient gradient(const QPointF &centre, double radius, const QList<ThinkingBrainFrame::Stop> &stops)
{
    // Stops are added in list order at their stored locations.
    QRadialGradient fill(centre, radius);
    for (const ThinkingBrainFrame::Stop &stop : stops)
        fill.setColorAt(stop.location, stop.colour);
    return fill;
}

void fillCircle(QPainter &painter, const QPointF &centre, double radius, const QBrush &brush)
{
    // No outline, so only the fill is drawn. A plain colour also works as the brush through
    // `QBrush`'s implicit conversion.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

ThinkingBrainItem::ThinkingBrainItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Not opaque, so the canvas shows through wherever nothing is painted.
    setOpaquePainting(false);
}

void ThinkingBrainItem::setThinking(bool thinking)
{
    if (m_thinking == thinking)
        return;
    m_thinking = thinking;
    emit isThinkingChanged();
    // Repaints at once so the new mood's rates and colours take effect.
    update();
}

QString ThinkingBrainItem::title() const { return ThinkingBrainFrame::title(m_thinking); }

QString ThinkingBrainItem::subtitle() const { return ThinkingBrainFrame::subtitle(m_thinking); }

void ThinkingBrainItem::paint(QPainter *painter)
{
    const ThinkingBrainFrame frame = ThinkingBrainFrame::at(
        m_thinking, size(), ThinkingBrainFrame::secondsSinceReference(QDateTime::currentDateTimeUtc()));
    painter->setRenderHint(QPainter::Antialiasing);

    fillCircle(*painter, frame.centre, frame.haloRadius, gradient(frame.centre, frame.haloRadius, frame.haloStops));
    // The gradient is centred on the highlight point, not the circle's centre, which places the
    // bright spot up and to the left.
    fillCircle(*painter, frame.centre, frame.coreRadius,
               gradient(frame.coreGradientCentre, frame.coreRadius, frame.coreStops));

    QPen fold(frame.foldColour, ThinkingBrainFrame::foldWidth);
    // `fillCircle` leaves the pen cleared, so the fold pen must be set after the circles, with no
    // brush so the paths are only stroked.
    painter->setPen(fold);
    painter->setBrush(Qt::NoBrush);
    for (const ThinkingBrainFrame::Fold &curve : frame.folds) {
        QPainterPath path(curve.from);
        path.quadTo(curve.control, curve.to);
        painter->drawPath(path);
    }

    for (const QPointF &spark : frame.sparkCentres) {
        // Each spark's solid dot is drawn first, and its larger glow is layered over it.
        fillCircle(*painter, spark, ThinkingBrainFrame::sparkDotDiameter / 2, frame.sparkColour);
        fillCircle(*painter, spark, ThinkingBrainFrame::sparkGlowRadius,
                   gradient(spark, ThinkingBrainFrame::sparkGlowRadius, frame.glowStops));
    }
    // Counts completed paints and announces each one.
    ++m_frames;
    emit frameCountChanged();
}
