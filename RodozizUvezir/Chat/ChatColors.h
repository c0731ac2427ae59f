#pragma once

#include <QColor>

// The fixed accents of engine-made chat entries, sRGB and opaque, so every
// notice, canvas message and unknown agent looks the same everywhere.
namespace ChatColors {

QColor orange();
QColor purple();
QColor cyan();
QColor gray();
// The design canvas's markers: its critique messages and its layer toast.
QColor pink();
QColor blue();

} // namespace ChatColors
