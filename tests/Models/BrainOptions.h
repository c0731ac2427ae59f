#pragma once

#include "Models/BrainCatalog.h"

#include <QString>

// One agent's catalogue brain of a tier.
inline BrainOption optionOf(const QString &agentID, BrainOption::Tier tier)
{
    return BrainCatalog::options(agentID).at(int(tier));
}

// How long a scripted pull may take on a loaded machine.
constexpr int pullTimeoutMs = 15000;
