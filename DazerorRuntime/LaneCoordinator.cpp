/*
 * Runs one prompt on several tiers concurrently and gathers their results. execute records the
 * plan, raises inFlight and takes a snapshot of the matching adapters, then hands off to the
 * static run, which starts one runTier per adapter in a TaskGroup. run collects the results as
 * they finish. Each runTier passes its adapter, time-out and the coordinator's shutdown token to
 * withTimeout, reports the outcome on the telemetry stream and turns a failure into a LaneResult
 * carrying the error text. The static coroutines reach the coordinator only through a QPointer, so
 * they can outlive it.
 */
#include "LaneCoordinator.h"

#include "TaskGroup.h"
#include "WithTimeout.h"

#include <QElapsedTimer>

namespace Dazeror {

LaneCoordinator::LaneCoordinator(QObject *parent)
    : QObject(parent)
    , m_telemetry(new TelemetryStream(this))
{
}

LaneCoordinator::~LaneCoordinator()
{
    // Each run holds a copy of this token, so cancelling it here reaches executions that outlive
    // the coordinator.
    m_shutdown.cancel();
}

void LaneCoordinator::registerAdapter(Tier tier, Adapter adapter, std::optional<double> timeoutSeconds)
{
    // An empty function clears the tier rather than storing something that cannot be called.
    if (!adapter) {
        clearAdapter(tier);
        return;
    }
    // The default time-out is fixed now, at registration. The free function is qualified because
    // the parameter of the same name hides it.
    m_adapters[tier] = {std::move(adapter), timeoutSeconds.value_or(Dazeror::timeoutSeconds(tier))};
}

double LaneCoordinator::adapterTimeoutSeconds(Tier tier) const
{
    const auto found = m_adapters.find(tier);
    return found != m_adapters.end() ? found->second.timeoutSeconds : timeoutSeconds(tier);
}

void LaneCoordinator::clearAdapter(Tier tier)
{
    m_adapters.erase(tier);
}

void LaneCoordinator::emitEvent(const TelemetryEvent &event)
{
    m_telemetry->push(event);
}

QCoro::Task<QList<LaneResult>> LaneCoordinator::execute(Plan plan, QString prompt, std::optional<QString> system)
{
    // execute is not itself a coroutine, so these two setters run at the moment of the call,
    // before any tier starts.
    setLastPlan(plan);
    setInFlight(true);
    // Adapters are looked up now, once: later registrations affect only later executions.
    return run(QPointer<LaneCoordinator>(this), adaptersFor(plan), std::move(prompt), std::move(system),
               m_shutdown);
}

QList<LaneCoordinator::Started> LaneCoordinator::adaptersFor(const Plan &plan) const
{
    // Clamping keeps first() in range: a negative parallelism gives no tiers, and one above the
    // tier count gives all of them. For example, tiers [a, b, c] with parallelism 2 considers a
    // and b; if b has no adapter, only a runs.
    const qsizetype count = std::clamp<qsizetype>(plan.parallelism, 0, plan.tiers.size());
    QList<Started> started;
    for (const Tier tier : plan.tiers.first(count)) {
        if (const auto found = m_adapters.find(tier); found != m_adapters.end())
            started.append({tier, found->second.adapter, found->second.timeoutSeconds});
    }
    return started;
}

// Static, and reaching the coordinator only through `owner`: the owner may delete
// the coordinator while tiers are still running.
QCoro::Task<QList<LaneResult>> LaneCoordinator::run(QPointer<LaneCoordinator> owner, QList<Started> started,
                                                    QString prompt, std::optional<QString> system,
                                                    CancelToken shutdown)
{
    TaskGroup<LaneResult> group;
    for (const Started &tier : started) {
        // The lambda captures copies of the tier entry, both texts, the owner pointer and the
        // shutdown token, so each tier's coroutine owns its inputs.
        group.start([=](CancelToken) { return runTier(owner, tier, prompt, system, shutdown); });
    }
    QList<LaneResult> results;
    // Results are appended in the order tiers finish, not in plan order.
    while (auto finished = co_await group.next())
        results.append(std::move(finished->value));
    // Clears inFlight when this execution ends, even if an overlapping one is still running. The
    // step is skipped once the coordinator is gone.
    if (owner)
        owner->setInFlight(false);
    co_return results;
}

QCoro::Task<LaneResult> LaneCoordinator::runTier(QPointer<LaneCoordinator> owner, Started started,
                                                 QString prompt, std::optional<QString> system,
                                                 CancelToken shutdown)
{
    QElapsedTimer clock;
    clock.start();
    std::function<QCoro::Task<Expected<QString>>(CancelToken)> work =
        [adapter = started.adapter, prompt, system](CancelToken cancel) { return adapter(prompt, system, cancel); };
    // The time-out and the shutdown token both go to withTimeout. The reply holds either the
    // adapter's text or a LaneError.
    auto race = withTimeout<QString>(started.timeoutSeconds, std::move(work), shutdown);
    const auto reply = co_await race;
    // Measures the whole race, in seconds; for example, 2.5e9 ns gives 2.5.
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;

    using State = TelemetryEvent::State;
    if (owner)
        owner->emitEvent(TelemetryEvent::tierEnded(started.tier, reply ? State::done : State::error));
    if (reply)
        co_return LaneResult{started.tier, reply.value(), elapsed, std::nullopt};
    // A failed tier gets an empty text and its error description in the last field, which is what
    // sets it apart from a success.
    co_return LaneResult{started.tier, QString(), elapsed, reply.error().description};
}

QVariant LaneCoordinator::lastPlanVariant() const
{
    // Before the first execution there is no plan, and an empty QVariant is returned.
    return m_lastPlan ? QVariant::fromValue(*m_lastPlan) : QVariant();
}

void LaneCoordinator::setInFlight(bool inFlight)
{
    // Returning early on an equal value makes the signal fire only on a real change.
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    emit inFlightChanged();
}

void LaneCoordinator::setLastPlan(const Plan &plan)
{
    // Plans are compared by value, so re-executing an equal plan sends no signal.
    if (m_lastPlan == plan)
        return;
    m_lastPlan = plan;
    emit lastPlanChanged();
}

} // namespace Dazeror
