#pragma once

#include "Lanes/SmartRouter.h"

#include "DazerorRuntime/LaneCoordinator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The studio's one front to the lane runtime: it runs a prompt on the tiers of
// a plan given in the studio's own tier vocabulary and hands back one result
// per tier that answered or failed, tagged with the studio's tier again.
// Confined to the main thread, like the coordinator it owns.
class OrchestrationService : public QObject
{
    Q_OBJECT
    // A flag, not a count: of two overlapping runs, the first to end clears it.
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
    // The whole plan of the latest run, task class and reasoning included; kept after it ends.
    Q_PROPERTY(QVariant lastPlan READ lastPlanVariant NOTIFY lastPlanChanged)
    Q_PROPERTY(Dazeror::LaneCoordinator *coordinator READ coordinator CONSTANT)
public:
    // One tier's answer in the studio's vocabulary. Distinct from the runtime's
    // record of the same name, whose tier enumeration lists the tiers in another order.
    struct LaneResult
    {
        SmartRouter::Tier tier = SmartRouter::Tier::bundled;
        QString content; // empty when the tier failed
        double elapsedSec = 0.0;
        std::optional<QString> error;

        // Nothing is trimmed: a reply of blanks is still an answer.
        bool ok() const { return !error && !content.isEmpty(); }
    };

    // Without a coordinator the service makes its own; either way it owns it.
    explicit OrchestrationService(std::unique_ptr<Dazeror::LaneCoordinator> coordinator = {},
                                  QObject *parent = nullptr);
    ~OrchestrationService() override;

    bool inFlight() const { return m_inFlight; }
    const std::optional<SmartRouter::Plan> &lastPlan() const { return m_lastPlan; }
    Dazeror::LaneCoordinator *coordinator() const { return m_coordinator.get(); }

    // Adapters managed in the studio's tier vocabulary; both replace or remove
    // only the runtime tier of the same name.
    void registerAdapter(SmartRouter::Tier tier, Dazeror::Adapter adapter);
    void clearAdapter(SmartRouter::Tier tier);

    // Runs the plan's first `parallelism` tiers that have an adapter, at once,
    // each under its tier's time-out, and returns their results in the order
    // they finished. Never fails: a failing tier's result carries the error.
    // Virtual so that a caller's tests can script the answers.
    virtual QCoro::Task<QList<LaneResult>> execute(SmartRouter::Plan plan, QString prompt,
                                                   std::optional<QString> system = std::nullopt);

signals:
    void inFlightChanged();
    void lastPlanChanged();

private:
    QVariant lastPlanVariant() const;
    void setInFlight(bool inFlight);
    void setLastPlan(const SmartRouter::Plan &plan);
    static LaneResult fromRuntime(const Dazeror::LaneResult &result);

    std::unique_ptr<Dazeror::LaneCoordinator> m_coordinator;
    bool m_inFlight = false;
    std::optional<SmartRouter::Plan> m_lastPlan;
};

Q_DECLARE_METATYPE(SmartRouter::Plan)
