#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Dazeror {

// The four tiers a prompt can run on, cheapest first.
enum class Tier { bundled, local, free, frontier };

inline constexpr std::array<Tier, 4> allTiers{Tier::bundled, Tier::local, Tier::free, Tier::frontier};

QString rawValue(Tier tier);
// Exact, case-sensitive: "Bundled" is no tier.
std::optional<Tier> tierFromRaw(const QString &raw);
// How long one adapter call of the tier may take: 8, 20, 30 or 60 seconds.
double timeoutSeconds(Tier tier);

} // namespace Dazeror
