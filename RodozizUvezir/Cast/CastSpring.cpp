/*
 * Turns a spring's response and damping fraction into per-step stiffness and damping values; each
 * QML method computes the pair and returns one half.
 */
#include "CastSpring.h"

#include <cmath>
#include <numbers>

namespace CastSpring {

Values fromResponse(double response, double dampingFraction)
{
    // A zero, negative or NaN response gives both values 0 and never divides by it.
    if (!(response > 0))
        return {};
    const double angular = 2 * std::numbers::pi / response;
    return {angular * angular * stepSeconds, 2 * dampingFraction * angular * stepSeconds};
}

double QmlForm::spring(double response, double dampingFraction) const
{
    return fromResponse(response, dampingFraction).spring;
}

double QmlForm::damping(double response, double dampingFraction) const
{
    return fromResponse(response, dampingFraction).damping;
}

} // namespace CastSpring
