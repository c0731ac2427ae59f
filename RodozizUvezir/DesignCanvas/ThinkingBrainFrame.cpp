/*
 * Computes one frame of the brain animation as plain data from the mood, the surface size and the
 * time. Nothing is kept between calls, so the same inputs always give the same frame. A breath
 * value `p = 0.5·sin(rate·t) + 0.5` in [0, 1] drives small size pulses and the intensity. The
 * intensity scales every opacity of the halo, core, three folds and three orbiting sparks.
 */
#include "ThinkingBrainFrame.h"

#include <QTimeZone>

#include <algorithm>

#include <cmath>
#include <numbers>

namespace {

QColor srgb(double r, double g, double b, double opacity)
{
    // Only the opacity is clamped to [0, 1]; the colour channels are passed as given.
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(opacity, 0.0, 1.0)));
}

QColor clear() { return QColor::fromRgbF(0, 0, 0, 0); }

} // namespace

double ThinkingBrainFrame::breathingRate(bool isThinking) { return isThinking ? 1.4 : 0.6; }

double ThinkingBrainFrame::orbitRate(bool isThinking) { return isThinking ? 1.8 : 0.6; }

double ThinkingBrainFrame::intensityFor(bool isThinking, double breath)
{
    // Thinking spans 0.7 to 1.0 and idle spans 0.4 to 0.55; for example, breath 0.5 while thinking
    // gives 0.85.
    return isThinking ? 0.7 + 0.3 * breath : 0.4 + 0.15 * breath;
}

QString ThinkingBrainFrame::title(bool isThinking)
{
    return isThinking ? QStringLiteral("Routing") : QStringLiteral("Ready when you are.");
}

QString ThinkingBrainFrame::subtitle(bool isThinking)
{
    return isThinking ? QStringLiteral("The agent is working — your design will appear here.")
                      : QStringLiteral("Send a brief and the design will appear here.");
}

double ThinkingBrainFrame::secondsSinceReference(const QDateTime &now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Milliseconds from a fixed UTC instant, converted to seconds. A `now` earlier than that
    // instant gives negative seconds, which the sine handles unchanged.
    return double(reference.msecsTo(now)) / 1000.0;
}

ThinkingBrainFrame ThinkingBrainFrame::at(bool isThinking, const QSizeF &size, double seconds)
{
    ThinkingBrainFrame frame;
    const double p = 0.5 * std::sin(breathingRate(isThinking) * seconds) + 0.5;
    const double i = intensityFor(isThinking, p);
    frame.breath = p;
    frame.intensity = i;
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    frame.centre = QPointF(cx, cy);

    // The halo swells by up to 5%: with p = 1 its radius is 73.5.
    frame.haloRadius = haloBaseRadius * (1 + 0.05 * p);
    frame.haloStops = {{0, srgb(0.55, 0.45, 0.92, 0.2 * i)}, {1, clear()}};

    const double r = coreBaseRadius * (1 + 0.03 * p);
    frame.coreRadius = r;
    // The highlight sits 0.3r up and left of centre, 9.6px each way at r = 32.
    frame.coreGradientCentre = QPointF(cx - 0.3 * r, cy - 0.3 * r);
    frame.coreStops = {{0, srgb(0.85, 0.78, 1.0, i)},
                       {0.45, srgb(0.55, 0.45, 0.92, 0.8 * i)},
                       {0.9, srgb(0.30, 0.22, 0.55, 0.5 * i)},
                       {1, clear()}};

    // Three curves at vertical offsets of -8, 0 and 8 span 0.7r either side of centre. Each
    // control point lies 6px higher, so every curve bows upward.
    for (const double d : {-8.0, 0.0, 8.0})
        frame.folds.append({QPointF(cx - 0.7 * r, cy + d), QPointF(cx, cy + d - 6), QPointF(cx + 0.7 * r, cy + d)});
    frame.foldColour = srgb(1, 1, 1, 0.18 * i);

    const double spin = orbitRate(isThinking) * seconds;
    for (int k = 0; k < 3; ++k) {
        // The three sparks are 120° apart and rotate together at the orbit rate.
        const double a = spin + k * 2 * std::numbers::pi / 3;
        frame.sparkCentres.append(QPointF(cx + orbitRadius * std::cos(a), cy + orbitRadius * std::sin(a)));
    }
    const double sparkOpacity = 0.85 * i;
    frame.sparkColour = srgb(0.78, 0.66, 0.94, sparkOpacity);
    // The glow's centre opacity is 0.35 of the spark's.
    frame.glowStops = {{0, srgb(0.78, 0.66, 0.94, 0.35 * sparkOpacity)}, {1, clear()}};
    return frame;
}
