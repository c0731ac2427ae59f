/*
 * Computes WCAG relative luminance and contrast ratios, blends a colour over an opaque backdrop,
 * and combines both in readableOn. readableOn calls ratio, which calls luminance, and uses over to
 * build each trial mix.
 */
#include "ColourContrast.h"

#include <algorithm>
#include <cmath>

namespace ColourContrast {

namespace {

double linear(double channel)
{
    // Undoes the sRGB transfer curve for one 0–1 channel: a linear segment at the dark end and a
    // 2.4 power above it.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double luminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double ratio(const QColor &a, const QColor &b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor over(const QColor &colour, double opacity, const QColor &behind)
{
    const QColor c = colour.toRgb();
    const QColor b = behind.toRgb();
    // The caller's opacity is multiplied by the colour's own alpha and clamped to 0–1. The result
    // is always opaque.
    const double a = std::clamp(opacity * c.alphaF(), 0.0, 1.0);
    const auto mix = [a](double top, double bottom) { return float(a * top + (1 - a) * bottom); };
    return QColor::fromRgbF(mix(c.redF(), b.redF()), mix(c.greenF(), b.greenF()), mix(c.blueF(), b.blueF()));
}

QColor readableOn(const QColor &ink, const QColor &behind, double minimum)
{
    // A backdrop whose luminance is below 0.18 is treated as dark, so the ink is pulled towards
    // white.
    const QColor towards = luminance(behind) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = ink.toRgb();
    // Ink that already passes is returned unchanged. Otherwise at most 20 trials in 5% steps are
    // made, and if none passes, the last trial is pure white or black.
    for (int step = 1; ratio(mixed, behind) < minimum && step <= 20; ++step)
        mixed = over(towards, step / 20.0, ink);
    return mixed;
}

} // namespace ColourContrast
