/*
 * Supplies fixed chat and cast hues. Each is a new opaque QColor built from 0–255 sRGB channels on
 * every call. Nothing is shared, so call order never matters.
 */
#include "ChatColors.h"

namespace ChatColors {

QColor orange() { return QColor::fromRgb(255, 149, 0); }
QColor purple() { return QColor::fromRgb(175, 82, 222); }
QColor cyan() { return QColor::fromRgb(50, 173, 230); }
QColor gray() { return QColor::fromRgb(142, 142, 147); }
QColor pink() { return QColor::fromRgb(255, 45, 85); }
QColor blue() { return QColor::fromRgb(0, 122, 255); }
QColor indigo() { return QColor::fromRgb(125, 122, 255); }
QColor green() { return QColor::fromRgb(48, 209, 88); }
QColor mint() { return QColor::fromRgb(102, 212, 207); }
QColor yellow() { return QColor::fromRgb(255, 214, 10); }
QColor red() { return QColor::fromRgb(255, 69, 58); }

} // namespace ChatColors
