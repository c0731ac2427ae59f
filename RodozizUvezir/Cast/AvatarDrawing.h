#pragma once

#include "Cast/AvatarTraits.h"

#include <QColor>
#include <QImage>

class QPainter;

// The drawn face of an agent: a tinted tile, a skin-coloured head with a soft
// highlight, hair or a hat, eyes with glints, glasses and a mouth, every
// measure a fraction of the side `size`, with the origin at the tile's
// top-left corner.
namespace AvatarDrawing {

// `accent` tints the tile; an invalid colour means none (system blue).
void drawFace(QPainter &painter, qreal size, const AvatarTraits &traits, const QColor &accent);

// The face alone on a transparent square of `size` pixels.
QImage renderFace(int size, const AvatarTraits &traits, const QColor &accent);

} // namespace AvatarDrawing
