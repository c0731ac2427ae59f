/*
 * Puts the studio's SmartRouter tier vocabulary in front of a Dazeror::LaneCoordinator. Tiers and
 * plans are converted to runtime form on the way in, and each lane result is converted back on the
 * way out. execute is a coroutine: it records the plan, raises the in-flight flag, awaits the
 * coordinator and maps the results. The private setters emit their change signals only when the
 * value really changes.
 */
#include "OrchestrationService.h"

#include <QPointer>
#include <QThread>

// A null coordinator is replaced with a default-made one, so m_coordinator is never null after
// construction.
OrchestrationService::OrchestrationService(std::unique_ptr<Dazeror::LaneCoordinator> coordinator, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator ? std::move(coordinator) : std::make_unique<Dazeror::LaneCoordinator>())
{
}

// The coordinator goes with the service; runs still waiting on it end with
// cancelled results and leave the service alone.
OrchestrationService::~OrchestrationService() = default;

void OrchestrationService::registerAdapter(SmartRouter::Tier tier, Dazeror::Adapter adapter)
{
    m_coordinator->registerAdapter(SmartRouter::toRuntime(tier), std::move(adapter));
}

void OrchestrationService::clearAdapter(SmartRouter::Tier tier)
{
    m_coordinator->clearAdapter(SmartRouter::toRuntime(tier));
}

QCoro::Task<QList<OrchestrationService::LaneResult>> OrchestrationService::execute(SmartRouter::Plan plan,
                                                                                   QString prompt,
                                                                                   std::optional<QString> system)
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "OrchestrationService::execute",
               "the service belongs to the main thread");
    // The coroutine can outlive the service while it is suspended at the await; this guard lets
    // the code after the await touch members only if the service still exists.
    QPointer self(this);
    // The plan is recorded before the run starts, so lastPlan already shows it while the run is in
    // flight.
    setLastPlan(plan);
    setInFlight(true);
    // The task class and reasoning stay here; the runtime sees only tiers and parallelism.
    auto run = m_coordinator->execute(SmartRouter::toRuntime(plan), std::move(prompt), std::move(system));
    // Suspends here and hands control back to the caller until every lane of the coordinator's run
    // has finished.
    const QList<Dazeror::LaneResult> runtimeResults = co_await run;

    QList<LaneResult> results;
    results.reserve(runtimeResults.size());
    for (const Dazeror::LaneResult &result : runtimeResults)
        results.append(fromRuntime(result));
    // Skipped when the service was destroyed during the await; the converted results are still
    // returned, because fromRuntime is static.
    if (self)
        setInFlight(false);
    co_return results;
}

OrchestrationService::LaneResult OrchestrationService::fromRuntime(const Dazeror::LaneResult &result)
{
    // Only the tier is translated back to the studio enumeration; content, time and error are
    // copied field by field.
    return {SmartRouter::fromRuntime(result.tier), result.content, result.elapsedSec, result.error};
}

QVariant OrchestrationService::lastPlanVariant() const
{
    return m_lastPlan ? QVariant::fromValue(*m_lastPlan) : QVariant();
}

void OrchestrationService::setInFlight(bool inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

void OrchestrationService::setLastPlan(const SmartRouter::Plan &plan)
{
    if (m_lastPlan == plan)
        return;
    m_lastPlan = plan;
    emit lastPlanChanged();
}
