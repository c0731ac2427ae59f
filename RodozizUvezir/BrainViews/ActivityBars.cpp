/*
 * Turns a time value into seven bottom-anchored rounded bars and paints them in the tint.
 * barGeometry is the pure step, so a given time and size always give the same bars, while
 * ActivityBars only picks the time and repaints when a property changes.
 */
#include "ActivityBars.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int activityBarCount = 7;
constexpr qreal activityBarGap = 3;
constexpr qreal activityBarFloor = 2;
// 1 January 2001 00:00 UTC in seconds of the Unix epoch.
constexpr double referenceDateOffset = 978307200.0;

} // namespace

ActivityBarGeometry barGeometry(double t, qreal width, qreal height, bool active, bool intense)
{
    // Intense wins over active for speed and amplitude, but opacity follows active alone, so an
    // intense yet inactive item is drawn at half alpha.
    const double speed = intense ? 8 : active ? 4 : 1.2;
    const double amplitude = intense ? 1.0 : active ? 0.7 : 0.22;
    ActivityBarGeometry geometry;
    geometry.opacity = active ? 0.9 : 0.5;
    // The six gaps come off the width first: a width of 60 gives (60 − 18) / 7 = 6 per bar and a
    // corner radius of 2.4.
    const qreal barWidth = (width - activityBarGap * (activityBarCount - 1)) / activityBarCount;
    geometry.cornerRadius = 0.4 * barWidth;
    for (int i = 0; i < activityBarCount; ++i) {
        // Each bar's phase runs 0.7 rad ahead of the one before, so the seven swing as a
        // travelling wave. The height fraction spans 0.18 to amplitude + 0.18, which is 0.18–0.40
        // at rest, and a bar never drops below 2 px.
        const double v = std::sin(t * speed + 0.7 * i);
        const qreal barHeight = qMax(activityBarFloor, height * (amplitude * (0.5 * v + 0.5) + 0.18));
        geometry.bars.append(QRectF(i * (barWidth + activityBarGap), height - barHeight, barWidth, barHeight));
    }
    return geometry;
}

ActivityBars::ActivityBars(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ActivityBars::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    update();
}

void ActivityBars::setIntense(bool intense)
{
    if (m_intense == intense)
        return;
    m_intense = intense;
    emit intenseChanged();
    update();
}

void ActivityBars::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    emit tintChanged();
    update();
}

void ActivityBars::setTime(double time)
{
    if (m_time == time)
        return;
    m_time = time;
    emit timeChanged();
    update();
}

double ActivityBars::secondsSinceReferenceDate()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceDateOffset;
}

void ActivityBars::paint(QPainter *painter)
{
    const double t = m_time < 0 ? secondsSinceReferenceDate() : m_time;
    const ActivityBarGeometry geometry = barGeometry(t, width(), height(), m_active, m_intense);
    QColor fill = m_tint;
    fill.setAlphaF(fill.alphaF() * geometry.opacity);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    for (const QRectF &bar : geometry.bars)
        painter->drawRoundedRect(bar, geometry.cornerRadius, geometry.cornerRadius);
}
