#pragma once

#include <QColor>

// The studio's fixed named hues, sRGB and opaque: the accents of engine-made
// chat entries, so every notice, canvas message and unknown agent looks the
// same everywhere, and the orchestration cast's colours.
namespace ChatColors {

QColor orange();
QColor purple();
QColor cyan();
QColor gray();
// The design canvas's markers: its critique messages and its layer toast.
QColor pink();
QColor blue();
// The further named hues of the orchestration cast, lightened so that text in
// them reads on the studio's dark surfaces.
QColor indigo();
QColor green();
QColor mint();
QColor yellow();
QColor red();

} // namespace ChatColors
