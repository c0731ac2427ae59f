#pragma once

#include <QColor>
#include <QString>

#include <optional>

// The colour of "#rrggbb" or "rrggbb" (surrounding white space allowed), or
// none for any other form: three- and eight-digit forms are refused too.
std::optional<QColor> colorFromHex(const std::optional<QString> &text);
std::optional<QColor> colorFromHex(const QString &text);

// The neutral colour used where an agent or row has no colour of its own.
QColor secondaryColor();

// Named colours the cast views share (sRGB, opaque).
namespace CastAccent {
QColor zoruviz();
QColor obwan();
QColor codex();
QColor videdi();
QColor lex();
} // namespace CastAccent

// Shared surface measures, in device-independent pixels or as a fraction.
namespace SurfaceToken {
inline constexpr double cardRadius = 14;
inline constexpr double panelRadius = 18;
inline constexpr double chipRadius = 8;
inline constexpr double hairlineOpacity = 0.08;
} // namespace SurfaceToken
