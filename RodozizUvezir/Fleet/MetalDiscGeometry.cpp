/*
 * Keeps a disc's size, tint and active flag, emitting changed only when a setter receives a
 * different value, and derives the ring, glow and icon colours from tint and active.
 */
#include "MetalDiscGeometry.h"

namespace {

QColor metalWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

void MetalDiscGeometry::setSize(double size)
{
    // Sizes within qFuzzyCompare's relative tolerance count as unchanged, so no signal is emitted.
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    emit changed();
}

void MetalDiscGeometry::setTint(const QColor &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    emit changed();
}

void MetalDiscGeometry::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit changed();
}

QColor MetalDiscGeometry::ringColor() const
{
    return metalWithAlpha(m_tint, m_active ? 0.95 : 0);
}

QColor MetalDiscGeometry::glowColor() const
{
    return metalWithAlpha(m_tint, m_active ? 0.5 : 0);
}

QColor MetalDiscGeometry::iconColor() const
{
    return m_active ? m_tint : QColor::fromRgbF(0.3f, 0.3f, 0.3f);
}
