/*
 * Pure layout functions for the floating layer. floatingPlacement spreads sprites evenly down the
 * rest column and gives them staggered phases; spriteMotion turns time and phase into bob and
 * drift; spriteMeasures holds the two fixed looks.
 */
#include "FloatingAgentsLayer.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace FloatingAgentsLayer {

namespace {

// The card keeps the portrait's own proportion, a little taller than wide.
constexpr double cardAspect = 0.757;

} // namespace

Agent Agent::fromVariant(const QVariant &value)
{
    // Agents built in C++ or by QmlForm::agent pass through unchanged; for maps, missing keys give
    // empty strings and an invalid colour.
    if (value.metaType() == QMetaType::fromType<Agent>())
        return value.value<Agent>();
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString(),
            map.value(QStringLiteral("accent")).value<QColor>()};
}

Placement floatingPlacement(double width, double height, int index, int count)
{
    // With height 600 the span is 344. Index 1 of 3 gives share 0.5 and y 272, and a lone sprite
    // also sits mid-span. The span stays at least 1 when the area is too short.
    const double span = std::max(height - topClearance - bottomClearance, 1.0);
    const double share = count > 1 ? double(index) / (count - 1) : 0.5;
    return {QPointF(restX, topClearance + span * share),
            QPointF(std::max(width * 0.6, 260.0), std::max(height * 0.27, 170.0)), index * 1.7};
}

Motion spriteMotion(double t, double phase, bool active)
{
    const double rate = active ? 1.0 : 0.65;
    const double amplitude = active ? 7 : 3;
    // Drift applies only to the active sprite, at half speed; its bob is 7 points at rate 1,
    // against 3 points at rate 0.65 when idle.
    return {std::sin(phase + t * rate) * amplitude, active ? 5 * std::sin(0.5 * t + phase) : 0};
}

SpriteMeasures spriteMeasures(bool raised)
{
    // The resting card is 78 wide and about 103 tall.
    if (!raised)
        return {QSizeF(78, 78 / cardAspect), 0.14, 7, 4, QSizeF(), 0, 0, 0, 10, 0.8};
    return {QSizeF(158, 158 / cardAspect), 0.32, 16, 11, QSizeF(129.56, 47.4), 0.22, 18, 88.48, 12, 1.0};
}

} // namespace FloatingAgentsLayer
