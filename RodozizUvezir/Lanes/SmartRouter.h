#pragma once

#include "DazerorRuntime/LaneCoordinator.h"
#include "DazerorRuntime/Tier.h"

#include <QList>
#include <QString>

#include <optional>

// What the caller knows about the lanes it could use; the planner gates tiers on
// the first three flags only.
struct RoutingContext
{
    bool hasFrontierKey = false;
    bool hasFreeCloud = false;
    bool hasLocalOllama = false;
    bool hasNetwork = false;        // not read by the planner
    bool hasTrainedBundled = false; // not read by the planner

    bool operator==(const RoutingContext &) const = default;
};

// Turns one design prompt into a plan (task class, tiers in order of
// preference, how many run at once, a one-line reason) by keyword tests on
// the lower-cased prompt. No model call; instant and deterministic.
class SmartRouter
{
public:
    enum class TaskClass { simpleEdit, componentLookup, freshDesign, deepRedesign, criticPass, heuristicCheck, brand,
                           ambiguous };

    // The application's tiers. The runtime's Dazeror::Tier has the same raw
    // values in another case order: convert with toRuntime(), never by position.
    enum class Tier { bundled, free, local, frontier };

    struct Plan
    {
        TaskClass taskClass = TaskClass::ambiguous;
        QList<Tier> tiers;
        int parallelism = 1; // may exceed the number of tiers
        QString reasoning;

        bool operator==(const Plan &) const = default;
    };

    SmartRouter() = default;

    // Raw values equal the case names (case-sensitive).
    static QString rawValue(TaskClass taskClass);
    static std::optional<TaskClass> taskClassFromRaw(const QString &raw);
    static const QList<TaskClass> &allTaskClasses();
    static QString rawValue(Tier tier);
    static std::optional<Tier> tierFromRaw(const QString &raw);
    static const QList<Tier> &allTiers();

    // Never fails; the planner's tier list is never empty.
    static Plan plan(const QString &prompt, const RoutingContext &context);

    // The runtime tier with the same raw value.
    static Dazeror::Tier toRuntime(Tier tier);
    // The plan's tiers mapped one by one, order and parallelism kept.
    static Dazeror::LanePlan toRuntime(const Plan &plan);
    // The application tier with the same raw value.
    static Tier fromRuntime(Dazeror::Tier tier);

private:
    static TaskClass classify(const QString &prompt);
    static QList<Tier> usableTiers(TaskClass taskClass, const RoutingContext &context);
    static int parallelism(TaskClass taskClass);
    static QString explain(TaskClass taskClass, const QList<Tier> &tiers, int parallelism);
};
