/*
 * Each accessor builds a new opaque colour from fixed 8-bit sRGB channels.
 */
#include "ChatColors.h"

namespace ChatColors {

QColor orange() { return QColor::fromRgb(255, 149, 0); }
QColor purple() { return QColor::fromRgb(175, 82, 222); }
QColor cyan() { return QColor::fromRgb(50, 173, 230); }
QColor gray() { return QColor::fromRgb(142, 142, 147); }
QColor pink() { return QColor::fromRgb(255, 45, 85); }
QColor blue() { return QColor::fromRgb(0, 122, 255); }

} // namespace ChatColors
