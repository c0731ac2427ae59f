/*
 * Packs models onto host memory budgets greedily. plan sorts models by need, largest first, and
 * hands them one by one to a Planner that tracks each host's remaining GB. A model goes to its own
 * host if it has room, else to the first reachable host in placementOrder with room, else, with
 * tensor split on, to a host whose whole budget times layerSplitFactor covers it; otherwise it is
 * marked unplaced. canFitSomewhere judges one model alone, without running totals.
 */
#include "MemoryBudgetService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// What a model asks of a host; none, not above zero or not a number is no need.
double need(const LLM &model)
{
    // A NaN need fails gb > 0 and becomes 0 like a missing one; an infinite need is kept and later
    // fits nowhere.
    const double gb = model.requiredMemoryGB.value_or(0);
    return gb > 0 ? gb : 0;
}

// The planner's working state over one call.
class Planner
{
public:
    // Remaining starts at each budget's availableGB; a host absent from the budgets has no entry,
    // and reachable() rejects it.
    Planner(const HardwareProfiler::Budgets &budgets, bool tensorSplitEnabled)
        : m_budgets(budgets), m_tensorSplit(tensorSplitEnabled)
    {
        for (auto it = budgets.cbegin(); it != budgets.cend(); ++it)
            m_remaining.insert(it.key(), it->availableGB);
    }

    // `label` is the model's name and need as the warnings write them.
    void place(const LLM &model, double gb, const QString &label)
    {
        // A model with no need is still listed in assignments, on its own host, without touching
        // any budget or adding a warning.
        if (gb <= 0) {
            m_plan.assignments.insert(model.id, model.host);
            return;
        }
        // An endless need fits nowhere, not even in an endless cloud budget.
        if (std::isfinite(gb)) {
            // Own host first, with no warning; the test is remaining >= gb, so a model exactly the
            // size of what is left fits and leaves 0.
            if (takesStrictly(model.host, gb)) {
                assign(model, model.host, gb);
                return;
            }
            // Example: a 20GB model whose host has 8GB left goes to the first host in
            // placementOrder with 20GB left, with a redirect warning.
            for (LLMHost host : MemoryBudgetService::placementOrder()) {
                if (takesStrictly(host, gb)) {
                    assign(model, host, gb);
                    m_plan.warnings << label + QStringLiteral(" doesn't fit on its native host; redirected to ")
                                           + m_budgets.value(host).displayName + QLatin1Char('.');
                    return;
                }
            }
            if (m_tensorSplit && layerSplit(model, gb, label))
                return;
        }
        // Reached for an infinite need or when every step failed; listing the id here is what
        // makes result() report canFit false.
        m_plan.needsTensorSplit << model.id;
        m_plan.warnings << label
                               + (m_tensorSplit
                                      ? QStringLiteral(" exceeds every host's split-budget. Try smaller models or "
                                                       "add a host.")
                                      : QStringLiteral(" exceeds any single host's budget. Enable tensor split in "
                                                       "Setup to layer-split this model across CPU+GPU."));
    }

    MemoryBudgetService::FitPlan result()
    {
        m_plan.canFit = m_plan.needsTensorSplit.isEmpty();
        return m_plan;
    }

private:
    bool reachable(LLMHost host) const
    {
        const auto budget = m_budgets.constFind(host);
        return budget != m_budgets.cend() && budget->reachable;
    }

    bool takesStrictly(LLMHost host, double gb) const { return reachable(host) && m_remaining.value(host) >= gb; }

    // Compared with the host's whole budget: only the condition that some
    // memory is left ties a split to what was placed before.
    bool layerSplit(const LLM &model, double gb, const QString &label)
    {
        for (LLMHost host : MemoryBudgetService::placementOrder()) {
            if (!reachable(host))
                continue;
            const HostBudget &budget = *m_budgets.constFind(host);
            const auto left = m_remaining.constFind(host);
            const bool hasRoomLeft = left == m_remaining.cend() || *left > 0;
            // Example: a 14GB model passes a host with a 10GB budget, since 10 × 1.5 = 15 ≥ 14,
            // even if only 1GB of it remains; a host drained to 0 is skipped.
            if (!hasRoomLeft || budget.availableGB * MemoryBudgetService::layerSplitFactor < gb)
                continue;
            m_plan.assignments.insert(model.id, host);
            m_plan.totalUsedGB[host] += gb;
            // Clamped at 0 because a split may take more than is left; a host at 0 then takes no
            // further split.
            m_remaining[host] = std::max(m_remaining.value(host) - gb, 0.0);
            m_plan.warnings << label + QStringLiteral(" exceeds ") + budget.displayName
                                   + QStringLiteral("'s strict budget — running with layer-split (CPU+GPU). "
                                                    "Slower but works.");
            return true;
        }
        return false;
    }

    void assign(const LLM &model, LLMHost host, double gb)
    {
        m_plan.assignments.insert(model.id, host);
        m_plan.totalUsedGB[host] += gb;
        m_remaining[host] -= gb;
    }

    const HardwareProfiler::Budgets &m_budgets;
    const bool m_tensorSplit;
    QHash<LLMHost, double> m_remaining;
    MemoryBudgetService::FitPlan m_plan;
};

} // namespace

const QList<LLMHost> &MemoryBudgetService::placementOrder()
{
    // Only local hosts; when several have room, this order decides which one wins a redirect or a
    // split.
    static const QList<LLMHost> order{LLMHost::mac, LLMHost::ollamaDera2, LLMHost::ollamaLocal, LLMHost::ollamaPeer3};
    return order;
}

bool MemoryBudgetService::isCloudHost(LLMHost host)
{
    switch (host) {
    case LLMHost::anthropic:
    case LLMHost::openai:
    case LLMHost::google:
    case LLMHost::groq:
    case LLMHost::xai:
    case LLMHost::ollamaCloud:
        return true;
    case LLMHost::ollamaLocal:
    case LLMHost::ollamaDera2:
    case LLMHost::ollamaPeer3:
    case LLMHost::mac:
        return false;
    }
    return false;
}

// C's printf, whose rounding of a tie such as 7.25 ("7.2") differs from Qt's.
QString MemoryBudgetService::formatGB(double gb)
{
    char text[64];
    // Ten and above print without decimals: 12.4 gives "12GB", while 9.96 gives "10.0GB".
    std::snprintf(text, sizeof text, gb >= 10 ? "%.0fGB" : "%.1fGB", gb);
    return QString::fromLatin1(text);
}

MemoryBudgetService::FitPlan MemoryBudgetService::plan(const QList<LLM> &selectedLLMs,
                                                       const HardwareProfiler::Budgets &budgets,
                                                       bool tensorSplitEnabled) const
{
    // Largest need first; equal needs by name.
    QList<LLM> ordered = selectedLLMs;
    std::stable_sort(ordered.begin(), ordered.end(), [](const LLM &a, const LLM &b) {
        const double needA = need(a);
        const double needB = need(b);
        // Example: needs 8, 8 and 20 named b, a and c are planned as c, a, b.
        return needA != needB ? needA > needB : a.name < b.name;
    });
    Planner planner(budgets, tensorSplitEnabled);
    for (const LLM &model : std::as_const(ordered)) {
        const double gb = need(model);
        planner.place(model, gb, model.name + QStringLiteral(" (") + formatGB(gb) + QLatin1Char(')'));
    }
    return planner.result();
}

bool MemoryBudgetService::wouldStillFit(const LLM &adding, const QList<LLM> &current,
                                        const HardwareProfiler::Budgets &budgets, bool tensorSplitEnabled) const
{
    // The added model's position only matters as input order; the sort still places it by need and
    // name among the rest.
    return plan(QList<LLM>{adding} + current, budgets, tensorSplitEnabled).canFit;
}

bool MemoryBudgetService::canFitSomewhere(const LLM &model, const HardwareProfiler::Budgets &budgets,
                                          bool tensorSplitEnabled) const
{
    const double gb = need(model);
    // A model with no need counts as fitting, even with no budgets at all.
    if (gb <= 0)
        return true;
    // With tensor split on, each host counts at 1.5× its budget, the same test layerSplit uses;
    // nothing already placed is subtracted here.
    const double factor = tensorSplitEnabled ? layerSplitFactor : 1.0;
    const bool cloudModel = isCloudHost(model.host);
    for (auto it = budgets.cbegin(); it != budgets.cend(); ++it) {
        // An unlimited cloud budget says nothing about a model that runs locally.
        if (isCloudHost(it.key()) && !cloudModel)
            continue;
        // Example: an 18GB model passes a reachable 12GB local budget only with split on (12 × 1.5
        // = 18).
        if (it->reachable && std::isfinite(gb) && it->availableGB * factor >= gb)
            return true;
    }
    return false;
}
