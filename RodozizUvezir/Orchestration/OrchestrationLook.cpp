/*
 * Gives the orchestration page its colours and opacity helpers. alpha copies a colour and replaces
 * only its alpha channel.
 */
#include "OrchestrationLook.h"

#include "Core/ColourContrast.h"
#include "Core/Colours.h"

namespace OrchestrationLook {

QColor amber() { return QColor::fromRgbF(0.949f, 0.702f, 0.239f); }
QColor pageBackground() { return QColor::fromRgbF(0.043f, 0.067f, 0.125f); }
QColor dataDesigner() { return QColor::fromRgbF(0.055f, 0.647f, 0.914f); }
QColor secondary() { return Colours::shared().dark()->textSecondary; }
QColor tertiary() { return Colours::shared().dark()->textTertiary; }

QColor white(qreal opacity)
{
    return alpha(Qt::white, opacity);
}

QColor black(qreal opacity)
{
    return alpha(Qt::black, opacity);
}

QColor alpha(const QColor &colour, qreal opacity)
{
    QColor tinted = colour;
    // Replaces the alpha rather than multiplying it: a colour already at 50% ends at exactly
    // `opacity`.
    tinted.setAlphaF(float(opacity));
    return tinted;
}

QColor inkOnTint(const QColor &ink, qreal tint, qreal cardWhite)
{
    // Composites the card (white at cardWhite over the page), then the ink's tint over that card,
    // and asks for the ink adjusted to read on the result.
    const QColor card = ColourContrast::over(Qt::white, cardWhite, pageBackground());
    return ColourContrast::readableOn(ink, ColourContrast::over(ink, tint, card));
}

} // namespace OrchestrationLook
