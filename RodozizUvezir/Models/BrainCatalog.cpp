/*
 * Builds an agent's four brain options (cloud, full local, partial local, bundled) with labels,
 * sizes, memory needs and descriptions, and picks one by the machine's physical memory. Every call
 * builds the list afresh; recommended() searches that list for the tier it wants.
 */
#include "BrainCatalog.h"

#include "TrainedAdapterNames.h"

#include "Core/StandardAgents.h"
#include "Platform/TextCase.h"

namespace {

using Tier = BrainOption::Tier;

BrainOption makeOption(const QString &agentID, Tier tier)
{
    BrainOption option;
    option.agentID = agentID;
    option.tier = tier;
    // The id joins the agent id and the tier's raw value with a colon, so it is unique per agent
    // and tier.
    option.id = agentID + QLatin1Char(':') + BrainOption::rawValue(tier);
    return option;
}

} // namespace

namespace BrainCatalog {

QString displayName(const QString &agentID)
{
    return StandardAgents::displayTitle(agentID).value_or(
        TextCase::capitalisedWords(agentID, TextCase::WordBreak::blankOrHyphen));
}

QList<BrainOption> options(const QString &agentID)
{
    const QString name = displayName(agentID);

    BrainOption cloud = makeOption(agentID, Tier::cloud);
    cloud.label = QStringLiteral("Cloud (Frontier)");
    cloud.description = QStringLiteral("Routes ") + name
        + QStringLiteral(" to your configured frontier API (Claude / GPT-5 / Gemini). ")
        + QStringLiteral("Best raw capability. Needs network + your API key in Setup. Costs per token.");

    BrainOption full = makeOption(agentID, Tier::full);
    full.label = QStringLiteral("Full local · 14B");
    // For agent "builder" the full model is "o-builder:latest".
    full.modelName = QStringLiteral("o-") + agentID + QStringLiteral(":latest");
    full.sizeBytes = 8'900'000'000;
    full.ramRequiredGB = 16;
    full.description = name + QStringLiteral("'s full trained 14B brain (Q4_K_M, 8.9GB). Best local quality. ")
        + QStringLiteral("Comfortable with 16GB+ of memory. Runs offline.");

    BrainOption partial = makeOption(agentID, Tier::partial);
    partial.label = QStringLiteral("Partial local · 0.5B");
    // The partial option's model name is the adapter prefix, matched against installed model names
    // by prefix rather than exactly.
    partial.modelName = TrainedAdapterNames::adapterPrefix(agentID);
    partial.sizeBytes = 500'000'000;
    partial.ramRequiredGB = 2;
    partial.description = name + QStringLiteral("'s tiny adapter (0.5GB). Fast, fits on every machine. ")
        + QStringLiteral("Lower quality than full but always offline-ready.");

    BrainOption bundled = makeOption(agentID, Tier::bundled);
    bundled.label = QStringLiteral("Bundled · built-in");
    bundled.sizeBytes = 300'000'000;
    bundled.ramRequiredGB = 1;
    bundled.description = QStringLiteral("The studio's built-in fallback — always works offline. "
                                         "Smallest, lowest fidelity. Use as a safety net.");

    return {cloud, full, partial, bundled};
}

BrainOption recommended(const QString &agentID, const SystemCapability &capability)
{
    const double memory = capability.physicalMemoryGB;
    // Example: 18 GB gives partial and 32 GB gives full; both thresholds are inclusive.
    const Tier wanted = memory >= 24 ? Tier::full : memory >= 16 ? Tier::partial : Tier::bundled;
    const QList<BrainOption> all = options(agentID);
    for (const BrainOption &option : all) {
        if (option.tier == wanted)
            return option;
    }
    // The wanted tier is always one of the four built above, so the loop always returns and this
    // line is not reached.
    return all.first();
}

} // namespace BrainCatalog
