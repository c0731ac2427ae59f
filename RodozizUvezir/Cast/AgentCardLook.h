#pragma once

#include "Cast/AgentRailState.h"

#include <QColor>
#include <QPointF>
#include <QString>

// What an agent card shows in each interaction state, and where the animated
// overlays stand for given animation values. Pure functions of their inputs;
// w is the card's width and h the portrait's height.
namespace AgentCardLook {

using State = AgentRailState::InteractionState;

inline constexpr double cardWidth = 110;
inline constexpr double portraitAspect = 0.743;
inline constexpr double portraitHeight = cardWidth / portraitAspect;

enum class Overlay { none, listening, thinking, speaking };
enum class Playback {
    firstFrame, // stopped on its first frame (rate 0, time zero)
    slow,       // rate 0.6
    normal,     // play, then rate 1.0
};

struct StateLook
{
    bool glow = false;
    double glowOpacity = 0;
    // The border in the accent colour, else in the primary text colour.
    bool borderInAccent = false;
    double borderOpacity = 0;
    double borderWidth = 0;
    double cardOpacity = 0;
    Overlay overlay = Overlay::none;
    Playback playback = Playback::firstFrame;
};

StateLook forState(State state, bool selected);
QString overlayName(Overlay overlay);
double playbackRate(Playback playback);

// ---- Overlays, as offsets from the card's centre -------------------------
struct Dot
{
    QPointF offset;
    double diameter = 0;
    double scale = 1;
    double opacity = 1;
};

// Thinking: three particles on an ellipse above the centre (angle in radians).
Dot particle(int index, double particleAngle, double w = cardWidth, double h = portraitHeight);
// Thinking: three typing dots, 4 points wide, in a row.
Dot typingDot(int index, double typingDotsPhase);
// Speaking: three rings, stroked, framed (0.5 + 0.1 i) × w.
struct Ring
{
    double side = 0;
    double strokeOpacity = 0;
    double scale = 1;
    double opacity = 1;
};
Ring ripple(int index, double pulseScale, double w = cardWidth);
// Speaking: the live dot; `blink` runs from 0 (off) to 1 (on).
struct LiveDot
{
    double scale = 1;
    double opacity = 1;
    double shadowOpacity = 0;
    double shadowRadius = 0;
};
LiveDot liveDot(double blink);
// Speaking: the height of sound bar `index` (0 to 3).
double soundBarHeight(int index, double speakingWavePhase);

// Where each overlay part stands.
QPointF listeningBadgeOffset(double w = cardWidth, double h = portraitHeight);
QPointF typingDotsOffset(double h = portraitHeight);
QPointF cogOffset(double w = cardWidth, double h = portraitHeight);
QPointF ripplesOffset(double h = portraitHeight);
QPointF liveDotOffset(double w = cardWidth, double h = portraitHeight);
QPointF soundBarsOffset(double h = portraitHeight);

// The first character a reader sees in `displayName` (one grapheme), or "".
QString monogram(const QString &displayName);
// White where it reads on the accent gradient (3:1, the rule for text this
// large) over `behind`, else the dark ink.
QColor monogramInk(const QColor &accent, const QColor &behind);

} // namespace AgentCardLook
