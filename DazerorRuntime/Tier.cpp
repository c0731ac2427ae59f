/*
 * Maps tiers to their lowercase texts and their time limits; parsing tries the text of each entry
 * of allTiers in turn.
 */
#include "Tier.h"

namespace Dazeror {

QString rawValue(Tier tier)
{
    switch (tier) {
    case Tier::bundled: return QStringLiteral("bundled");
    case Tier::local: return QStringLiteral("local");
    case Tier::free: return QStringLiteral("free");
    case Tier::frontier: return QStringLiteral("frontier");
    }
    return {};
}

std::optional<Tier> tierFromRaw(const QString &raw)
{
    for (const Tier tier : allTiers) {
        if (rawValue(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

double timeoutSeconds(Tier tier)
{
    switch (tier) {
    case Tier::bundled: return 8.0;
    case Tier::local: return 20.0;
    case Tier::free: return 30.0;
    case Tier::frontier: return 60.0;
    }
    // Reached only for a value outside the four tiers; toMilliseconds turns this 0.0 into a
    // zero-length timer.
    return 0.0;
}

} // namespace Dazeror
