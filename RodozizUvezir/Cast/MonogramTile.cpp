/*
 * Paints a rounded tile filled with a diagonal gradient from the accent at 70 % of its alpha to
 * the full accent. Each setter repaints only when its value actually changes.
 */
#include "MonogramTile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

MonogramTile::MonogramTile(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MonogramTile::setAccentColor(const QColor &colour)
{
    // An equal colour returns early, so no signal or repaint follows.
    if (colour == m_accent)
        return;
    m_accent = colour;
    emit accentColorChanged();
    update();
}

void MonogramTile::setRadius(qreal radius)
{
    // The fuzzy comparison lets tiny rounding differences in the radius pass without a repaint.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void MonogramTile::paint(QPainter *painter)
{
    // An invalid accent or an empty size draws nothing, leaving the tile transparent.
    if (!m_accent.isValid() || width() <= 0 || height() <= 0)
        return;
    QColor start = m_accent;
    // Scales the alpha rather than setting it: an accent at alpha 0.5 starts at 0.35.
    start.setAlphaF(0.7f * m_accent.alphaF());
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, m_accent);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(tile, gradient);
}
