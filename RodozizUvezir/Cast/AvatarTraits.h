#pragma once

#include <QColor>
#include <QString>

// The look of an agent's drawn face, worked out from its id alone: five ids
// have a fixed look (designer, reviewer, builder, companion, and one shared by
// "zoruviz" and "claude", matched whole and in any letter case); every other
// id gets a plain face whose hair hue comes from a hash of the id, so an agent
// always looks the same.
struct AvatarTraits
{
    enum class Hat { none, beret, hardHat, glasses, headphones, crown };
    enum class Glasses { none, round, square };
    enum class Mouth { smile, smirk, neutral, openGrin };

    double skinHue = 0;
    double skinSat = 0;
    double skinBright = 0;
    QColor hairColor;
    Hat hat = Hat::none;
    Glasses glasses = Glasses::none;
    Mouth mouth = Mouth::neutral;
    QColor eyeColor;
    QString tooltip;

    QColor skinColor() const { return QColor::fromHsvF(float(skinHue), float(skinSat), float(skinBright)); }

    static AvatarTraits forAgent(const QString &agentID);
    // The djb2 hash over the id's Unicode scalars (no change of case), in
    // wrapping signed 64-bit arithmetic; its magnitude modulo 360, over 360.
    // The one value without a signed magnitude, -2^63, takes its unsigned one.
    static double djb2Hue(const QString &agentID);
};
