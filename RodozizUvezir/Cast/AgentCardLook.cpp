/*
 * Holds the numbers behind an agent card's look: a fixed table of glow, border and playback per
 * interaction state, and closed-form formulas turning animation phases into the offsets, sizes and
 * opacities of overlay parts. All follow from their arguments, except monogramInk, which also
 * reads the light palette's text colour.
 */
#include "AgentCardLook.h"

#include "Core/ColourContrast.h"
#include "Core/Colours.h"
#include "Platform/Graphemes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AgentCardLook {

namespace {

constexpr double pi = std::numbers::pi;

double fraction(double x)
{
    // Keeps the part after the point with the sign of x: 1.25 gives 0.25, -1.25 gives -0.25.
    return x - std::trunc(x);
}

using ColourContrast::over;

double contrast(const QColor &a, const QColor &b)
{
    return ColourContrast::ratio(a, b);
}

} // namespace

StateLook forState(State state, bool selected)
{
    switch (state) {
    case State::idle:
        // Field order: glow, glow opacity, accent border, border opacity, border width, card
        // opacity, overlay, playback.
        if (selected)
            return {true, 0.18, true, 1.0, 2, 1.0, Overlay::none, Playback::firstFrame};
        return {false, 0, false, 0.10, 0.5, 0.92, Overlay::none, Playback::firstFrame};
    case State::wakingUp:
        return {true, 0.30, true, 1.0, 3, 1.0, Overlay::none, Playback::firstFrame};
    case State::listening:
        return {true, 0.25, true, 1.0, 2, 1.0, Overlay::listening, Playback::firstFrame};
    case State::thinking:
        return {true, 0.30, true, 0.6, 1.5, 1.0, Overlay::thinking, Playback::slow};
    case State::speaking:
        return {true, 0.40, true, 1.0, 2.5, 1.0, Overlay::speaking, Playback::normal};
    }
    // Reached only for a value outside the enum.
    return forState(State::idle, selected);
}

QString overlayName(Overlay overlay)
{
    switch (overlay) {
    case Overlay::listening:
        return QStringLiteral("listening");
    case Overlay::thinking:
        return QStringLiteral("thinking");
    case Overlay::speaking:
        return QStringLiteral("speaking");
    case Overlay::none:
        break;
    }
    return QStringLiteral("none");
}

double playbackRate(Playback playback)
{
    switch (playback) {
    case Playback::slow:
        return 0.6;
    case Playback::normal:
        return 1.0;
    case Playback::firstFrame:
        break;
    }
    return 0;
}

Dot particle(int index, double particleAngle, double w, double h)
{
    // Particles stand 120° apart on an ellipse 0.36w by 0.32h, raised 0.18h; opacity runs 0.55 to
    // 0.9 with sin a.
    const double a = index * 2 * pi / 3 + particleAngle;
    return {QPointF(std::cos(a) * 0.36 * w, std::sin(a) * 0.32 * h - 0.18 * h), index % 2 == 0 ? 5.0 : 6.5, 1.0,
            (std::sin(a) + 1) * 0.35 * 0.5 + 0.55};
}

Dot typingDot(int index, double typingDotsPhase)
{
    // Dots lag by a third of a cycle each; for a phase of 0 or more s runs 0 to 1 and back, so
    // scale spans 0.6 to 1.4.
    const double s = std::sin(fraction(typingDotsPhase + 0.33 * index) * pi);
    return {QPointF(), 4.0, s * 0.8 + 0.6, s * 0.55 + 0.35};
}

Ring ripple(int index, double pulseScale, double w)
{
    // A pulseScale step of 0.1 is one cycle. Example: index 1 at 1.02 gives q 0.53, scale about
    // 0.98, opacity 0.17.
    const double q = fraction(0.33 * index + (pulseScale - 1) * 10);
    return {(0.5 + 0.1 * index) * w, 0.35 - 0.1 * index, q * 0.25 + 0.85, std::max(0.0, 0.7 - q)};
}

LiveDot liveDot(double blink)
{
    const double on = std::clamp(blink, 0.0, 1.0);
    const auto between = [on](double off, double lit) { return off + (lit - off) * on; };
    return {between(0.72, 1.35), between(0.28, 1.0), between(0.20, 0.75), between(2, 7)};
}

double soundBarHeight(int index, double speakingWavePhase)
{
    // Heights run 5.6 to 17.6; neighbouring bars are 0.18 of a cycle apart.
    const double wave = std::sin((0.18 * index + speakingWavePhase) * 2 * pi) * 0.5 + 0.5;
    return (wave * 0.75 + 0.35) * 16;
}

QPointF listeningBadgeOffset(double w, double h)
{
    return {-0.36 * w, -0.36 * h};
}

QPointF typingDotsOffset(double h)
{
    return {0, -0.32 * h};
}

QPointF cogOffset(double w, double h)
{
    return {0.36 * w, 0.36 * h};
}

QPointF ripplesOffset(double h)
{
    return {0, -0.1 * h};
}

QPointF liveDotOffset(double w, double h)
{
    return {0.36 * w, -0.4 * h};
}

QPointF soundBarsOffset(double h)
{
    return {0, 0.3 * h};
}

QString monogram(const QString &displayName)
{
    return Graphemes::left(displayName, 1);
}

QColor monogramInk(const QColor &accent, const QColor &behind)
{
    const QColor white(Qt::white);
    const QColor dark = Colours::shared().light()->textPrimary;
    // The gradient runs from the accent at 70 % over what is behind the card to the accent itself.
    const QColor ends[] = {over(accent, 0.7, behind), over(accent, 1.0, behind)};
    const auto worst = [&](const QColor &ink) {
        return std::min(contrast(ink, ends[0]), contrast(ink, ends[1]));
    };
    // White wins whenever it reaches 3:1 at both ends; else the ink with the better worst case,
    // white on a tie.
    if (worst(white) >= 3.0)
        return white;
    return worst(dark) > worst(white) ? dark : white;
}

} // namespace AgentCardLook
