#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// One frame of the empty canvas's breathing brain: everything the painter
// draws, worked out from the mood, the surface size and the time alone, so a
// frame can be checked without a clock or a screen.
struct ThinkingBrainFrame
{
    struct Stop
    {
        double location = 0;
        QColor colour;
    };

    // A quadratic curve from `from` to `to` bent towards `control`.
    struct Fold
    {
        QPointF from;
        QPointF control;
        QPointF to;
    };

    static constexpr double haloBaseRadius = 70;
    static constexpr double coreBaseRadius = 32;
    static constexpr double orbitRadius = 54;
    static constexpr double sparkDotDiameter = 7;
    static constexpr double sparkGlowRadius = 10.5;
    static constexpr double foldWidth = 1;

    double breath = 0;    // p, 0 to 1
    double intensity = 0; // i
    QPointF centre;

    double haloRadius = 0;
    QList<Stop> haloStops;

    double coreRadius = 0;
    QPointF coreGradientCentre; // the highlight, up and to the left
    QList<Stop> coreStops;

    QList<Fold> folds;
    QColor foldColour;

    QList<QPointF> sparkCentres;
    QColor sparkColour;
    QList<Stop> glowStops;

    // The frame at `seconds` since 1 January 2001, 00:00 UTC.
    static ThinkingBrainFrame at(bool isThinking, const QSizeF &size, double seconds);
    // The time a frame is drawn for, counted from that reference date.
    static double secondsSinceReference(const QDateTime &now);

    // Radians per second.
    static double breathingRate(bool isThinking);
    static double orbitRate(bool isThinking);
    static double intensityFor(bool isThinking, double breath);

    static QString title(bool isThinking);
    static QString subtitle(bool isThinking);
};
