#pragma once

#include <QColor>

// WCAG 2.x contrast between colours as drawn.
namespace ColourContrast {

double luminance(const QColor &colour);
double ratio(const QColor &a, const QColor &b);
// `colour` drawn at `opacity` (its own alpha included) over an opaque `behind`.
QColor over(const QColor &colour, double opacity, const QColor &behind);
// `ink` as it is when it reads at `minimum` or better on `behind`, else mixed
// towards white (on a dark `behind`) or black (on a light one) just enough.
QColor readableOn(const QColor &ink, const QColor &behind, double minimum = 4.5);

} // namespace ColourContrast
