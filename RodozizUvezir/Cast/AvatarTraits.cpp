/*
 * Works out an agent's face traits from its id, keeping nothing between calls, so the same id
 * always gives the same traits. The id is lower-cased and compared whole with each key of a small
 * table of fixed looks. The first look that matches gives its skin, hair, hat, glasses, mouth,
 * eyes and tooltip. An id that matches no look gets a fixed plain skin, black eyes, the id itself
 * as its tooltip, and a hair hue taken from djb2Hue of the id as given.
 */
#include "AvatarTraits.h"

#include <cstdint>

namespace {

// QColor::fromRgbF takes floats, so the table's doubles are narrowed here.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

struct FixedLook
{
    // A look has up to two keys, and a nullptr marks an unused slot, which matches() skips.
    const char *keys[2];
    // Skin holds HSV fractions that are copied as they are into skinHue, skinSat and skinBright,
    // while hair and eyes hold RGB fractions.
    double skin[3];
    double hair[3];
    AvatarTraits::Hat hat;
    AvatarTraits::Glasses glasses;
    AvatarTraits::Mouth mouth;
    double eyes[3];
    const char *tooltip;
};

using Hat = AvatarTraits::Hat;
using Glasses = AvatarTraits::Glasses;
using Mouth = AvatarTraits::Mouth;

// Tried in this order; the first whose key equals the lower-cased id wins.
constexpr FixedLook fixedLooks[] = {
    {{"designer", nullptr}, {0.08, 0.18, 0.88}, {0.2, 0.1, 0.05}, Hat::beret, Glasses::none, Mouth::smirk,
     {0.04, 0.22, 0.55}, "Designer — Apple-clean monochrome aesthetic, your visual specialist"},
    {{"reviewer", nullptr}, {0.07, 0.2, 0.84}, {0.5, 0.45, 0.4}, Hat::none, Glasses::round, Mouth::neutral,
     {0.08, 0.28, 0.18}, "Reviewer — accessibility + design system critic, ships only when clean"},
    {{"builder", nullptr}, {0.06, 0.22, 0.8}, {0.15, 0.1, 0.06}, Hat::hardHat, Glasses::none, Mouth::openGrin,
     {0.15, 0.1, 0.05}, "Builder — turns designs into production code (React + Tailwind, SwiftUI)"},
    {{"companion", nullptr}, {0.07, 0.16, 0.9}, {0.85, 0.55, 0.2}, Hat::headphones, Glasses::none, Mouth::smile,
     {0.05, 0.15, 0.42}, "Companion — your guide and explainer, always nearby"},
    {{"zoruviz", "claude"}, {0.07, 0.14, 0.88}, {0.3, 0.3, 0.34}, Hat::crown, Glasses::square, Mouth::neutral,
     {0.55, 0.45, 0.8}, "Zoruviz (Claude) — strategic + cross-domain reasoning"},
};

// Compares whole strings only. The keys are all lower case, so with the lower-cased id the match
// ignores letter case.
bool matches(const FixedLook &look, const QString &lowered)
{
    for (const char *key : look.keys) {
        if (key && lowered == QLatin1String(key))
            return true;
    }
    return false;
}

} // namespace

AvatarTraits AvatarTraits::forAgent(const QString &agentID)
{
    const QString lowered = agentID.toLower();
    for (const FixedLook &look : fixedLooks) {
        if (!matches(look, lowered))
            continue;
        AvatarTraits traits;
        traits.skinHue = look.skin[0];
        traits.skinSat = look.skin[1];
        traits.skinBright = look.skin[2];
        traits.hairColor = rgb(look.hair[0], look.hair[1], look.hair[2]);
        traits.hat = look.hat;
        traits.glasses = look.glasses;
        traits.mouth = look.mouth;
        traits.eyeColor = rgb(look.eyes[0], look.eyes[1], look.eyes[2]);
        traits.tooltip = QString::fromUtf8(look.tooltip);
        return traits;
    }
    AvatarTraits traits;
    traits.skinHue = 0.07;
    traits.skinSat = 0.18;
    traits.skinBright = 0.84;
    // The hash takes the id before lower-casing, so two ids that differ only in case can get
    // different hair hues; hat, glasses and mouth keep their defaults.
    traits.hairColor = QColor::fromHsvF(float(djb2Hue(agentID)), 0.55f, 0.55f);
    traits.eyeColor = rgb(0, 0, 0);
    traits.tooltip = agentID;
    return traits;
}

double AvatarTraits::djb2Hue(const QString &agentID)
{
    // Unsigned arithmetic wraps exactly as the signed hash is meant to.
    std::uint64_t hash = 5381;
    for (const char32_t scalar : agentID.toUcs4())
        hash = hash * 33 + scalar;
    const bool negative = static_cast<std::int64_t>(hash) < 0;
    // Unsigned negation gives the two's-complement magnitude of a negative hash. For the empty id
    // the hash stays 5381, and 5381 % 360 = 341, which gives about 0.947. For "a" the hash is
    // 5381·33 + 97 = 177670, and 177670 % 360 = 190, which gives about 0.528. The result always
    // lies in [0, 1).
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - hash : hash;
    return double(magnitude % 360) / 360.0;
}
