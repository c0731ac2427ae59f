#pragma once

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <algorithm>
#include <cmath>

// WCAG 2.x contrast: between two colours, and between a text on screen and
// what the window really draws behind it.
namespace Contrast {

inline double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// `colour` drawn at `opacity` (its own alpha included) over an opaque `behind`.
inline QColor over(const QColor &colour, qreal opacity, const QColor &behind)
{
    const QColor c = colour.toRgb();
    const QColor b = behind.toRgb();
    const double a = std::clamp(double(c.alphaF()) * opacity, 0.0, 1.0);
    return QColor::fromRgbF(float(a * c.redF() + (1 - a) * b.redF()), float(a * c.greenF() + (1 - a) * b.greenF()),
                            float(a * c.blueF() + (1 - a) * b.blueF()));
}

inline qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// 3:1 for large text (18 pt, or 14 pt bold), 4.5:1 otherwise; a pixel is 3/4 pt.
inline double required(const QQuickItem *text)
{
    const QFont font = text->property("font").value<QFont>();
    const double points = font.pixelSize() > 0 ? font.pixelSize() * 0.75 : font.pointSizeF();
    const bool large = points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
    return large ? 3.0 : 4.5;
}

// The worst ratio between `text`'s colour and the pixels behind it: the text
// is hidden for one grab (layout unchanged), saved to `shotPath` when given.
inline double worstBehind(QQuickWindow &window, QQuickItem *text, const QString &shotPath = {})
{
    // A grab lays out what waits for layout, and a laid-out item can ask for
    // more: read where the text sits only once a grab no longer moves it.
    QRectF placed = text->mapRectToScene(text->boundingRect());
    for (int pass = 0; pass < 5; ++pass) {
        window.grabWindow();
        const QRectF now = text->mapRectToScene(text->boundingRect());
        if (now == placed)
            break;
        placed = now;
    }
    const QColor colour = text->property("color").value<QColor>();
    const qreal opacity = effectiveOpacity(text);
    const qreal own = text->opacity();
    text->setOpacity(0);
    const QImage shot = window.grabWindow();
    text->setOpacity(own);
    if (!shotPath.isEmpty())
        shot.save(shotPath);
    // The grab's scale comes from its size: its device pixel ratio can say 1 at 2x.
    const qreal scale = qreal(shot.width()) / window.width();
    // Padding holds no glyphs: a switch's label pads itself past the switch.
    const QRectF drawn = text->boundingRect().adjusted(
        text->property("leftPadding").toReal(), text->property("topPadding").toReal(),
        -text->property("rightPadding").toReal(), -text->property("bottomPadding").toReal());
    const QRect area = text->mapRectToScene(drawn).toAlignedRect().intersected(
        QRect(0, 0, window.width(), window.height()));
    double worst = 21;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor behind = shot.pixelColor(int(x * scale), int(y * scale));
            worst = std::min(worst, ratio(over(colour, opacity, behind), behind));
        }
    }
    return worst;
}

} // namespace Contrast
