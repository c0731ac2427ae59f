#pragma once

#include "Core/LLM.h"
#include "Fleet/HardwareProfiler.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

// Packs picked models onto the hosts' memory budgets: where each one runs,
// what had to be bent to make it fit, and what fits nowhere. Holds no state;
// every answer comes from its arguments.
class MemoryBudgetService : public QObject
{
    Q_OBJECT
public:
    struct FitPlan
    {
        bool canFit = true;                  // every model was placed
        QHash<QString, LLMHost> assignments; // model id → host it runs on
        QStringList warnings;                // redirected, layer-split or unplaced models, in planning order
        QStringList needsTensorSplit;        // ids of the unplaced models, in planning order
        QHash<LLMHost, double> totalUsedGB;  // GB this plan puts on each host
        friend bool operator==(const FitPlan &, const FitPlan &) = default;

        static const FitPlan empty;
    };

    // Redirects and layer splits look at these hosts, in this order; never
    // at the cloud.
    static const QList<LLMHost> &placementOrder();
    // A layer split may take this much of a host's budget.
    static constexpr double layerSplitFactor = 1.5;

    explicit MemoryBudgetService(QObject *parent = nullptr) : QObject(parent) {}

    virtual FitPlan plan(const QList<LLM> &selectedLLMs, const HardwareProfiler::Budgets &budgets,
                         bool tensorSplitEnabled) const;
    // Whether the plan of `adding` followed by the current models fits.
    bool wouldStillFit(const LLM &adding, const QList<LLM> &current, const HardwareProfiler::Budgets &budgets,
                       bool tensorSplitEnabled) const;
    // Whether some reachable host could take the model on its own. Cloud
    // budgets count only for a model of the cloud.
    bool canFitSomewhere(const LLM &model, const HardwareProfiler::Budgets &budgets, bool tensorSplitEnabled) const;

    static bool isCloudHost(LLMHost host);

private:
    // "12GB", "7.2GB"
    static QString formatGB(double gb);
};

inline const MemoryBudgetService::FitPlan MemoryBudgetService::FitPlan::empty{};
