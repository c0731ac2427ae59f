#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The colour texts the design page and the colour dialog exchange: the page
// reports computed colours in rgb()/rgba() notation and takes CSS rgba text
// back.
namespace ColorText {

// Reads "rgb(r, g, b)" or "rgba(r, g, b, a)": whole-number channels out of
// 255, an optional alpha (1 when missing or not a number). Anything else,
// other notations and capitals included, gives nothing.
std::optional<QColor> fromRGBA(const QString &text);

// "rgba(255, 128, 0, 1.000)": channels cut toward zero, alpha to three
// decimals; "rgba(0,0,0,1)" for a colour that has no RGB form.
QString cssRGBA(const QColor &colour);

} // namespace ColorText
