/*
 * Paints an avatar's face into an s×s square: a tinted rounded tile, a rounded head, then hair or
 * headwear, eyes, optional glasses and the mouth. The order matters because later parts paint over
 * earlier ones. Every coordinate and size is a fraction of s, so the same traits scale to any
 * size. drawFace saves and restores the painter, and renderFace wraps it to produce a transparent
 * image.
 */
#include "AvatarDrawing.h"

#include "Core/Colours.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace AvatarDrawing {

namespace {

using Hat = AvatarTraits::Hat;
using Glasses = AvatarTraits::Glasses;
using Mouth = AvatarTraits::Mouth;

QColor withOpacity(QColor colour, qreal opacity)
{
    // Multiplies rather than replaces alpha, so a translucent colour stays proportionally
    // translucent; alpha 0.5 at opacity 0.4 gives 0.2.
    colour.setAlphaF(float(opacity * colour.alphaF()));
    return colour;
}

QColor black(qreal opacity)
{
    return withOpacity(Qt::black, opacity);
}

QColor white(qreal opacity)
{
    return withOpacity(Qt::white, opacity);
}

// Strokes end square with the line and meet in sharp corners.
QPen strokeOf(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    // Winding fill keeps overlapping subpaths solid instead of leaving holes where they cross.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void fillPath(QPainter &painter, QPainterPath path, const QBrush &brush)
{
    // Forced on every fill, so paths built with the default odd-even rule still fill solidly.
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, brush);
}

void fillCircle(QPainter &painter, const QPointF &centre, qreal radius, const QColor &colour)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    fillPath(painter, path, colour);
}

void strokePath(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    painter.strokePath(path, pen);
}

// The head's box plus the face size, so every part can be placed relative to both.
struct Head
{
    QRectF rect;
    // The whole face side, not the head's width, which is 0.68·s.
    qreal s;
    qreal minX() const { return rect.left(); }
    qreal maxX() const { return rect.right(); }
    qreal minY() const { return rect.top(); }
    qreal midX() const { return rect.center().x(); }
    qreal midY() const { return rect.center().y(); }
    qreal w() const { return rect.width(); }
};

// A cap of hair from a curve over the crown down to `bottom`.
QPainterPath hairCap(const Head &h, qreal top, qreal control, qreal bottom)
{
    QPainterPath path;
    // Inset 0.03·s from each side of the head. The control point above the crown bows the top edge
    // upward, and the straight sides down to bottom close the cap.
    path.moveTo(h.minX() + 0.03 * h.s, top);
    path.quadTo(h.midX(), control, h.maxX() - 0.03 * h.s, top);
    path.lineTo(h.maxX() - 0.03 * h.s, bottom);
    path.lineTo(h.minX() + 0.03 * h.s, bottom);
    path.closeSubpath();
    return path;
}

void drawBeret(QPainter &painter, const Head &h, const QColor &hair)
{
    const qreal s = h.s;
    QPainterPath beret;
    // The ellipse spans midX − 0.24·s to midX + 0.36·s, so it leans right, toward the stalk at
    // midX + 0.24·s on its upper edge.
    beret.addEllipse(QRectF(h.midX() - 0.24 * s, h.minY() - 0.08 * s, 0.6 * s, 0.22 * s));
    fillPath(painter, beret, hair);
    QPainterPath stalk;
    stalk.addEllipse(QRectF(h.midX() + 0.24 * s, h.minY() - 0.12 * s, 0.06 * s, 0.06 * s));
    fillPath(painter, stalk, hair);
}

void drawHardHat(QPainter &painter, const Head &h)
{
    const qreal s = h.s;
    // A fixed yellow, whatever the hair colour. The brim reuses it at 85% opacity, is 0.04·s wider
    // on each side and overlaps the dome's bottom by 0.02·s.
    const QColor hat = QColor::fromRgbF(0.95f, 0.78f, 0.18f);
    QPainterPath dome;
    dome.moveTo(h.minX() - 0.02 * s, h.minY() + 0.18 * s);
    dome.quadTo(h.midX(), h.minY() - 0.06 * s, h.maxX() + 0.02 * s, h.minY() + 0.18 * s);
    dome.lineTo(h.maxX() + 0.02 * s, h.minY() + 0.24 * s);
    dome.lineTo(h.minX() - 0.02 * s, h.minY() + 0.24 * s);
    dome.closeSubpath();
    fillPath(painter, dome, hat);
    QPainterPath brim;
    brim.addRect(QRectF(h.minX() - 0.04 * s, h.minY() + 0.22 * s, h.w() + 0.08 * s, 0.04 * s));
    fillPath(painter, brim, withOpacity(hat, 0.85));
}

void drawHeadphones(QPainter &painter, const Head &h, const QColor &hair)
{
    const qreal s = h.s;
    // Hair under the band is a shallower cap than the hatless one, with its control point at minY
    // − 0.04·s instead of − 0.1·s.
    fillPath(painter, hairCap(h, h.minY() + 0.12 * s, h.minY() - 0.04 * s, h.minY() + 0.22 * s), hair);
    // Over the top of the head: from 200° to 340° with y growing downwards,
    // which is 160° turning clockwise by 140° in the painter's angles.
    const QPointF centre(h.midX(), h.minY() + 0.18 * s);
    // Half the head's width plus 0.02·s, so the band clears the head's sides.
    const qreal radius = h.w() / 2 + 0.02 * s;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath band;
    band.arcMoveTo(circle, 160);
    band.arcTo(circle, 160, -140);
    strokePath(painter, band, strokeOf(white(0.85), 0.04 * s));
    // Ear cups sit at mid height, 0.04·s inside each side of the head, with radius 0.08·s.
    fillCircle(painter, QPointF(h.minX() + 0.04 * s, h.midY()), 0.08 * s, white(0.92));
    fillCircle(painter, QPointF(h.maxX() - 0.04 * s, h.midY()), 0.08 * s, white(0.92));
}

void drawCrown(QPainter &painter, const Head &h)
{
    const qreal s = h.s;
    const QColor gold = QColor::fromRgbF(0.94f, 0.78f, 0.32f);
    // The base sits 0.1·s below the head's top and the outer tips 0.04·s above it. a and b lie 35%
    // of the way from each edge toward the centre, and the middle tip stands another 0.04·s
    // higher.
    const qreal base = h.minY() + 0.1 * s;
    const qreal tip = h.minY() - 0.04 * s;
    const qreal left = h.minX() + 0.06 * s;
    const qreal right = h.maxX() - 0.06 * s;
    const qreal a = left + 0.35 * (h.midX() - left);
    const qreal b = right - 0.35 * (right - h.midX());
    QPainterPath crown;
    crown.moveTo(left, base);
    // The outline runs along the five tips from left to right, then back along a band 0.06·s deep.
    for (const QPointF &point : {QPointF(a, tip), QPointF(h.midX() - 0.05 * s, base), QPointF(h.midX(), tip - 0.04 * s),
                                 QPointF(h.midX() + 0.05 * s, base), QPointF(b, tip), QPointF(right, base),
                                 QPointF(right, base + 0.06 * s), QPointF(left, base + 0.06 * s)})
        crown.lineTo(point);
    crown.closeSubpath();
    fillPath(painter, crown, gold);
    // Gems always use the light palette, whatever the current theme.
    const ColourGroup &palette = *Colours::shared().light();
    const qreal gem = 0.04 * s;
    const auto drawGem = [&](qreal x, qreal y, const QColor &colour) {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, gem, gem));
        fillPath(painter, path, colour);
    };
    // Each gem's 0.04·s box is shifted left by half its width, centring it on its tip's x just
    // below the tip.
    drawGem(a - 0.02 * s, tip + 0.005 * s, palette.red);
    drawGem(h.midX() - 0.02 * s, tip - 0.04 * s + 0.005 * s, palette.blue);
    drawGem(b - 0.02 * s, tip + 0.005 * s, palette.green);
}

void drawHat(QPainter &painter, const Head &h, const AvatarTraits &t)
{
    const qreal s = h.s;
    switch (t.hat) {
    case Hat::none:
        // Without a hat the hair cap bulges 0.1·s above the head.
        fillPath(painter, hairCap(h, h.minY() + 0.1 * s, h.minY() - 0.1 * s, h.minY() + 0.22 * s), t.hairColor);
        break;
    case Hat::beret:
        drawBeret(painter, h, t.hairColor);
        break;
    case Hat::hardHat:
        drawHardHat(painter, h);
        break;
    case Hat::glasses:
        // Glasses as headwear draws nothing, not even the hair cap; lenses come only from the
        // separate glasses trait.
        break;
    case Hat::headphones:
        drawHeadphones(painter, h, t.hairColor);
        break;
    case Hat::crown:
        drawCrown(painter, h);
        break;
    }
}

void drawGlasses(QPainter &painter, const Head &h, Glasses style, qreal eyeY, qreal leftX, qreal rightX)
{
    const qreal s = h.s;
    const qreal lens = 0.1 * s;
    QPainterPath path;
    switch (style) {
    case Glasses::none:
        // Returns before stroking, so no empty path is drawn.
        return;
    case Glasses::round:
        path.addEllipse(QPointF(leftX, eyeY), lens, lens);
        path.addEllipse(QPointF(rightX, eyeY), lens, lens);
        // The bridge joins the two lenses' inner edges. With eyes at ±0.13·s and lens radius
        // 0.1·s, it is 0.06·s long.
        path.moveTo(leftX + lens, eyeY);
        path.lineTo(rightX - lens, eyeY);
        break;
    case Glasses::square:
        for (const qreal x : {leftX, rightX})
            path.addRoundedRect(QRectF(x - lens, eyeY - lens, 2 * lens, 2 * lens), 0.02 * s, 0.02 * s);
        break;
    }
    strokePath(painter, path, strokeOf(black(0.82), 0.025 * s));
}

void drawMouth(QPainter &painter, const Head &h, Mouth style)
{
    const qreal s = h.s;
    const qreal x = h.midX();
    // The mouth sits 0.13·s below the head's centre, and its half-width is 0.1·s.
    const qreal y = h.midY() + 0.13 * s;
    const qreal half = 0.1 * s;
    const qreal line = 0.025 * s;
    QPainterPath path;
    switch (style) {
    case Mouth::smile:
        path.moveTo(x - half, y);
        // The control point lies below both ends, and y grows downward, so the curve dips into a
        // smile.
        path.quadTo(x, y + 0.08 * s, x + half, y);
        strokePath(painter, path, strokeOf(black(0.85), line));
        break;
    case Mouth::smirk:
        path.moveTo(x - 0.6 * half, y + 0.02 * s);
        // The left end starts nearer the centre and lower, while the right end rises 0.02·s above
        // the baseline, giving a lopsided curve.
        path.quadTo(x + 0.4 * half, y + 0.06 * s, x + half, y - 0.02 * s);
        strokePath(painter, path, strokeOf(black(0.85), line));
        break;
    case Mouth::neutral:
        path.moveTo(x - 0.8 * half, y);
        path.lineTo(x + 0.8 * half, y);
        strokePath(painter, path, strokeOf(black(0.75), line));
        break;
    case Mouth::openGrin: {
        // A filled ellipse 0.2·s wide and 0.08·s tall, crossed by a thinner white line over half
        // its width.
        path.addEllipse(QRectF(x - half, y - 0.02 * s, 2 * half, 0.08 * s));
        fillPath(painter, path, black(0.85));
        QPainterPath teeth;
        teeth.moveTo(x - 0.5 * half, y + 0.005 * s);
        teeth.lineTo(x + 0.5 * half, y + 0.005 * s);
        strokePath(painter, teeth, strokeOf(white(0.75), 0.6 * line));
        break;
    }
    }
}

} // namespace

void drawFace(QPainter &painter, qreal s, const AvatarTraits &t, const QColor &accent)
{
    // !(s > 0) also rejects NaN, which an s <= 0 test would let through.
    if (!(s > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // An invalid accent falls back to the light palette's blue.
    const QColor tint = accent.isValid() ? accent : Colours::shared().light()->blue;
    // A diagonal gradient from the tint at 18% opacity in the top-left corner to black at 35% in
    // the bottom-right.
    QLinearGradient tile(QPointF(0, 0), QPointF(s, s));
    tile.setColorAt(0, withOpacity(tint, 0.18));
    tile.setColorAt(1, black(0.35));
    fillPath(painter, roundedRect(QRectF(0, 0, s, s), 0.22 * s), tile);

    // The head is 0.68·s square, inset 0.16·s on every side; with s = 100 it spans 16 to 84.
    const Head h{QRectF(0.16 * s, 0.16 * s, 0.68 * s, 0.68 * s), s};
    const QPainterPath head = roundedRect(h.rect, 0.18 * s);
    fillPath(painter, head, t.skinColor());
    // The highlight is centred up and left of the head's centre and fades out at 70% of its 0.4·s
    // radius.
    QRadialGradient highlight(QPointF(h.midX() - 0.1 * s, h.midY() - 0.1 * s), 0.4 * s);
    highlight.setColorAt(0, white(0.2));
    highlight.setColorAt(0.7, Qt::transparent);
    fillPath(painter, head, highlight);

    // Drawn before the eyes, glasses and mouth, so those features paint over any headwear that
    // reaches down to them.
    drawHat(painter, h, t);

    const qreal eyeY = h.midY() - 0.04 * s;
    const qreal leftX = h.midX() - 0.13 * s;
    const qreal rightX = h.midX() + 0.13 * s;
    for (const qreal x : {leftX, rightX}) {
        fillCircle(painter, QPointF(x, eyeY), 0.05 * s, t.eyeColor);
        // A catchlight of radius 0.014·s sits 0.022·s above each eye's centre.
        fillCircle(painter, QPointF(x, eyeY - 0.05 * s + 0.028 * s), 0.014 * s, white(1));
    }
    drawGlasses(painter, h, t.glasses, eyeY, leftX, rightX);
    drawMouth(painter, h, t.mouth);
    painter.restore();
}

QImage renderFace(int size, const AvatarTraits &traits, const QColor &accent)
{
    // Clamped to 1×1, so a zero or negative size still yields a valid image; drawFace then paints
    // nothing, because s is not positive.
    QImage image(QSize(std::max(size, 1), std::max(size, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so clearing it leaves everything outside the
    // rounded tile transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawFace(painter, size, traits, accent);
    return image;
}

} // namespace AvatarDrawing
