#pragma once

#include "DazerorRuntime/CancelToken.h"
#include "DazerorRuntime/Expected.h"
#include "DazerorRuntime/LaneResult.h"
#include "DazerorRuntime/TelemetryEvent.h"
#include "DazerorRuntime/TelemetryStream.h"
#include "DazerorRuntime/Tier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>

namespace Dazeror {

// What the host registers for a tier: a coroutine that answers the prompt (with
// an optional system text) or fails with an error value. It should stop soon
// after `cancel` fires; until it does, a timed-out tier keeps waiting for it.
// Work that blocks the CPU belongs on another thread, awaited from here. The
// coordinator keeps its copy of the adapter alive until the call has ended.
using Adapter = std::function<QCoro::Task<Expected<QString>>(QString prompt, std::optional<QString> system,
                                                             CancelToken cancel)>;

// Which tiers to run: the first `parallelism` of `tiers`, all at once.
struct LanePlan
{
    QList<Tier> tiers;
    int parallelism = 0;

    bool operator==(const LanePlan &) const = default;
};

// Runs one prompt over several tiers at once, each tier under its own time-out,
// and reports each tier that ends on its telemetry stream. Lives on the main thread.
// Executions may overlap: each sets inFlight when it starts and clears it when it
// ends, and lastPlan is the plan of the latest start. Both signal only on a change.
class LaneCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
    Q_PROPERTY(QVariant lastPlan READ lastPlanVariant NOTIFY lastPlanChanged)
public:
    using Plan = LanePlan;

    explicit LaneCoordinator(QObject *parent = nullptr);
    // Executions still running are told to stop; they end without touching the coordinator.
    ~LaneCoordinator() override;

    bool inFlight() const { return m_inFlight; }
    const std::optional<Plan> &lastPlan() const { return m_lastPlan; }

    // Replaces the tier's adapter; an empty one clears it. Each call of the
    // adapter may take `timeoutSeconds`, by default the tier's own time-out.
    void registerAdapter(Tier tier, Adapter adapter, std::optional<double> timeoutSeconds = std::nullopt);
    void clearAdapter(Tier tier);
    bool hasAdapter(Tier tier) const { return m_adapters.contains(tier); }
    // The registered adapter's time-out; the tier's own when none is registered.
    double adapterTimeoutSeconds(Tier tier) const;

    // Runs the plan's leading tiers that have an adapter and returns one result per
    // tier that ran, in the order they finished. Never fails: a tier's failure or
    // time-out is inside its result. A negative parallelism runs nothing.
    QCoro::Task<QList<LaneResult>> execute(Plan plan, QString prompt, std::optional<QString> system = {});

    // Puts an event into the telemetry stream, next to the coordinator's own.
    void emitEvent(const TelemetryEvent &event);
    TelemetryStream *telemetry() const { return m_telemetry; }

signals:
    void inFlightChanged();
    void lastPlanChanged();

private:
    struct Registered
    {
        Adapter adapter;
        double timeoutSeconds;
    };

    struct Started
    {
        Tier tier;
        Adapter adapter;
        double timeoutSeconds;
    };

    QVariant lastPlanVariant() const;
    void setInFlight(bool inFlight);
    void setLastPlan(const Plan &plan);
    QList<Started> adaptersFor(const Plan &plan) const;

    static QCoro::Task<QList<LaneResult>> run(QPointer<LaneCoordinator> owner, QList<Started> started,
                                              QString prompt, std::optional<QString> system,
                                              CancelToken shutdown);
    static QCoro::Task<LaneResult> runTier(QPointer<LaneCoordinator> owner, Started started, QString prompt,
                                           std::optional<QString> system, CancelToken shutdown);

    bool m_inFlight = false;
    std::optional<Plan> m_lastPlan;
    std::map<Tier, Registered> m_adapters;
    TelemetryStream *m_telemetry;
    CancelToken m_shutdown;
};

} // namespace Dazeror

Q_DECLARE_METATYPE(Dazeror::LanePlan)
