/*
 * Plans routing for a design prompt: classify() picks a task class from the first keyword test the
 * lower-cased prompt passes, preferredTiers() gives that class's tier order, usableTiers() drops
 * the tiers the RoutingContext lacks, parallelism() sets how many run together and explain() words
 * the result. plan() chains them in that order. The application's tiers convert to and from the
 * runtime's Dazeror::Tier by raw text, never by enum position.
 */
#include "SmartRouter.h"

#include "Platform/TextMatch.h"

#include <algorithm>

namespace {

using TaskClass = SmartRouter::TaskClass;
// Named apart from the other files' tier types, which share a unity batch.
using RouterTier = SmartRouter::Tier;

// Indexed by TaskClass.
constexpr const char *taskClassRaws[] = {"simpleEdit", "componentLookup", "freshDesign", "deepRedesign",
                                         "criticPass", "heuristicCheck",  "brand",       "ambiguous"};
// Indexed by RouterTier.
constexpr const char *tierRaws[] = {"bundled", "free", "local", "frontier"};

using TextMatch::containsAny;

// Bundled needs nothing; each other tier is gated by exactly one context flag.
bool isAvailable(RouterTier tier, const RoutingContext &context)
{
    switch (tier) {
    case RouterTier::bundled: return true;
    case RouterTier::free: return context.hasFreeCloud;
    case RouterTier::local: return context.hasLocalOllama;
    case RouterTier::frontier: return context.hasFrontierKey;
    }
    return false;
}

// Every list holds bundled, and bundled is always available, so usableTiers() never returns an
// empty list. The lists are in preference order, and criticPass is the only class that does not
// start with bundled.
QList<RouterTier> preferredTiers(TaskClass taskClass)
{
    switch (taskClass) {
    case TaskClass::simpleEdit: return {RouterTier::bundled};
    case TaskClass::componentLookup: return {RouterTier::bundled, RouterTier::free};
    case TaskClass::freshDesign: return {RouterTier::bundled, RouterTier::free, RouterTier::local};
    case TaskClass::deepRedesign: return {RouterTier::bundled, RouterTier::free, RouterTier::frontier};
    case TaskClass::criticPass: return {RouterTier::local, RouterTier::free, RouterTier::bundled};
    case TaskClass::heuristicCheck: return {RouterTier::bundled, RouterTier::local, RouterTier::free};
    case TaskClass::brand: return {RouterTier::bundled};
    case TaskClass::ambiguous: return {RouterTier::bundled, RouterTier::free};
    }
    return {RouterTier::bundled};
}

} // namespace

QString SmartRouter::rawValue(TaskClass taskClass)
{
    return QLatin1String(taskClassRaws[int(taskClass)]);
}

// A linear search comparing raw text exactly, so "SimpleEdit" with a capital gives nothing.
std::optional<SmartRouter::TaskClass> SmartRouter::taskClassFromRaw(const QString &raw)
{
    for (const TaskClass taskClass : allTaskClasses()) {
        if (raw == rawValue(taskClass))
            return taskClass;
    }
    return std::nullopt;
}

const QList<SmartRouter::TaskClass> &SmartRouter::allTaskClasses()
{
    static const QList<TaskClass> all = {TaskClass::simpleEdit,   TaskClass::componentLookup, TaskClass::freshDesign,
                                         TaskClass::deepRedesign, TaskClass::criticPass,      TaskClass::heuristicCheck,
                                         TaskClass::brand,        TaskClass::ambiguous};
    return all;
}

QString SmartRouter::rawValue(Tier tier)
{
    return QLatin1String(tierRaws[int(tier)]);
}

std::optional<SmartRouter::Tier> SmartRouter::tierFromRaw(const QString &raw)
{
    for (const Tier tier : allTiers()) {
        if (raw == rawValue(tier))
            return tier;
    }
    return std::nullopt;
}

const QList<SmartRouter::Tier> &SmartRouter::allTiers()
{
    static const QList<Tier> all = {Tier::bundled, Tier::free, Tier::local, Tier::frontier};
    return all;
}

SmartRouter::Plan SmartRouter::plan(const QString &prompt, const RoutingContext &context)
{
    const TaskClass taskClass = classify(prompt);
    const QList<Tier> tiers = usableTiers(taskClass, context);
    const int runTogether = parallelism(taskClass);
    return {taskClass, tiers, runTogether, explain(taskClass, tiers, runTogether)};
}

Dazeror::Tier SmartRouter::toRuntime(Tier tier)
{
    // Both enumerations share their raw values, so this always finds one.
    return Dazeror::tierFromRaw(rawValue(tier)).value_or(Dazeror::Tier::bundled);
}

// Tiers are converted one by one by raw value, keeping their order; the task class and reasoning
// text do not carry over.
Dazeror::LanePlan SmartRouter::toRuntime(const Plan &plan)
{
    Dazeror::LanePlan runtimePlan;
    runtimePlan.parallelism = plan.parallelism;
    for (const Tier tier : plan.tiers)
        runtimePlan.tiers.append(toRuntime(tier));
    return runtimePlan;
}

SmartRouter::Tier SmartRouter::fromRuntime(Dazeror::Tier tier)
{
    // Converts by raw text; a runtime raw value with no match here yields bundled.
    return tierFromRaw(Dazeror::rawValue(tier)).value_or(Tier::bundled);
}

// The first test that passes decides, so a prompt that fits several classes
// takes the earliest of them.
SmartRouter::TaskClass SmartRouter::classify(const QString &prompt)
{
    // Because the brand tests come first, "make it look like a critique board" is brand rather
    // than criticPass, and "design a dashboard for accessibility" is heuristicCheck rather than
    // freshDesign. A prompt passing no test is ambiguous.
    const QString s = prompt.toLower();
    if (s.contains(QLatin1String("make it ")) && containsAny(s, {"feel like", "look like"}))
        return TaskClass::brand;
    if (s.contains(QLatin1String("more "))
        && containsAny(s, {"brutalist", "playful", "warmer", "colder", "dense", "airy"}))
        return TaskClass::brand;
    if (containsAny(s, {"aesthetic", "style of"}))
        return TaskClass::brand;
    if (containsAny(s, {"what's wrong", "whats wrong", "critique", "review this", "audit"}))
        return TaskClass::criticPass;
    if (containsAny(s, {"accessibility", "wcag", "contrast", "a11y"}))
        return TaskClass::heuristicCheck;
    if (containsAny(s, {"rethink", "start over", "from scratch", "completely", "redesign the whole"}))
        return TaskClass::deepRedesign;
    if (containsAny(s, {"design a ", "design an ", "build a ", "create a ", "sketch a ", "sketch the ",
                        "dashboard for", "landing page for"}))
        return TaskClass::freshDesign;
    if (containsAny(s, {"add a ", "add an ", "insert a ", "drop in a "}))
        return TaskClass::componentLookup;
    if (containsAny(s, {"make this ", "change the ", "rename ", "recolor ", "move the ", "hide the ", "delete the "}))
        return TaskClass::simpleEdit;
    return TaskClass::ambiguous;
}

QList<SmartRouter::Tier> SmartRouter::usableTiers(TaskClass taskClass, const RoutingContext &context)
{
    QList<Tier> tiers = preferredTiers(taskClass);
    // The surviving tiers keep their order: freshDesign with free cloud but no local Ollama gives
    // bundled, free.
    tiers.removeIf([&](Tier tier) { return !isAvailable(tier, context); });
    return tiers;
}

int SmartRouter::parallelism(TaskClass taskClass)
{
    // Only the two design-generating classes fan out; the value is not capped by the tier count,
    // so freshDesign with only bundled usable still reports 3.
    return taskClass == TaskClass::freshDesign || taskClass == TaskClass::deepRedesign ? 3 : 1;
}

QString SmartRouter::explain(TaskClass taskClass, const QList<Tier> &tiers, int parallelism)
{
    QStringList leading;
    // Example: parallelism 3 over two usable tiers lists "bundled + free". The texts for
    // simpleEdit, componentLookup and brand do not use this list at all.
    const qsizetype count = std::clamp<qsizetype>(parallelism, 0, tiers.size());
    for (qsizetype i = 0; i < count; ++i)
        leading.append(rawValue(tiers[i]));
    const QString joined = leading.join(QStringLiteral(" + "));

    switch (taskClass) {
    case TaskClass::simpleEdit: return QStringLiteral("Simple edit → bundled brain only (instant, no network)");
    case TaskClass::componentLookup:
        return QStringLiteral("Component lookup → bundled brain + W2 RAG (no LLM call needed)");
    case TaskClass::freshDesign: return QStringLiteral("Fresh design → fan out: ") + joined + QStringLiteral(" in parallel");
    case TaskClass::deepRedesign: return QStringLiteral("Deep redesign → escalate Frontier in the mix: ") + joined;
    case TaskClass::criticPass: return QStringLiteral("Critic pass → ") + joined;
    case TaskClass::heuristicCheck:
        return QStringLiteral("Accessibility check → ") + joined + QStringLiteral(" with W2 heuristics RAG");
    case TaskClass::brand: return QStringLiteral("Aesthetic swap → bundled brain (instant token override, no LLM call)");
    case TaskClass::ambiguous: return QStringLiteral("Ambiguous → ") + joined + QStringLiteral(" for safety");
    }
    // Reached only for a value outside the enumeration.
    return joined;
}
