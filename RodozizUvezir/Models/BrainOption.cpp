/*
 * Converts tiers to their raw texts and back: rawValue indexes the table by the enum's integer
 * value, and tierFromRawValue compares the text against each tier in allTiers.
 */
#include "BrainOption.h"

#include <array>

namespace {
// Order must match the enum's declaration order, because rawValue indexes this table by the tier's
// integer value.
constexpr std::array<const char *, 4> tierRawValues = {"cloud", "full", "partial", "bundled"};
}

const QList<BrainOption::Tier> &BrainOption::allTiers()
{
    static const QList<Tier> tiers = {Tier::cloud, Tier::full, Tier::partial, Tier::bundled};
    return tiers;
}

QString BrainOption::rawValue(Tier tier)
{
    return QString::fromLatin1(tierRawValues.at(static_cast<size_t>(tier)));
}

std::optional<BrainOption::Tier> BrainOption::tierFromRawValue(const QString &raw)
{
    for (Tier tier : allTiers()) {
        if (raw == rawValue(tier))
            return tier;
    }
    return std::nullopt;
}
