/*
 * Holds the built-in cast table and the two rules the cast page applies to it: mapping a profile's
 * brain choice to a card tier, and counting the skills that tier unlocks.
 */
#include "CastPage.h"

#include <QStringList>

#include <algorithm>

namespace CastPage {

const QList<CastDef> &freeCasts()
{
    // Built on the first call and kept for the life of the program; the designer is the only
    // entry.
    static const QList<CastDef> casts = [] {
        const auto skill = [](const char *id, int minTier) {
            // Each skill's label is its id.
            return CastSkill{QLatin1String(id), QLatin1String(id), minTier};
        };
        CastDef designer;
        designer.id = QStringLiteral("designer");
        designer.name = QStringLiteral("Designer");
        designer.persona = QStringLiteral("All-knowing · Plan · Design · Build · Ship");
        designer.accent = QColor::fromRgbF(0.02f, 0.71f, 0.83f, 1.0f);
        // Four of the eight skills need tier 1, three need tier 2 and one needs tier 3, so
        // unlockedSkillCount gives 4, 7 and 8 at tiers 1 to 3.
        designer.skills = {skill("plan", 1),    skill("design", 1),  skill("build", 1),   skill("research", 2),
                           skill("deploy", 2),  skill("compose", 2), skill("suggest", 1), skill("course-correct", 3)};
        return QList<CastDef>{designer};
    }();
    return casts;
}

int castBrainTier(std::optional<qint64> chosenBrainTier)
{
    if (!chosenBrainTier)
        return 1;
    switch (*chosenBrainTier) {
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
        return 3;
    default:
        return 1;
    }
}

int castBrainTier(const std::optional<Profile> &profile)
{
    return profile ? castBrainTier(profile->chosenBrainTier) : 1;
}

int unlockedSkillCount(const CastDef &cast, int tier)
{
    return int(std::count_if(cast.skills.cbegin(), cast.skills.cend(),
                             [tier](const CastSkill &skill) { return skill.minTier <= tier; }));
}

} // namespace CastPage
