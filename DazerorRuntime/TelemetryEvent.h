#pragma once

#include "DazerorRuntime/Tier.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace Dazeror {

// One report about one lane, as the telemetry stream carries it.
struct TelemetryEvent
{
    enum class State { queued, running, done, error, cancelled };

    QUuid id;
    QDateTime ts;
    QString laneID; // "tier:" + the tier's raw value
    std::optional<QString> modelID;
    Tier tier = Tier::bundled;
    State state = State::queued;
    qint64 tokensSoFar = 0;
    double tokensPerSec = 0.0;
    std::optional<qint64> vramMB;

    // A fresh event of the kind the coordinator reports when a tier ends.
    static TelemetryEvent tierEnded(Tier tier, State state);

    bool operator==(const TelemetryEvent &) const = default;
};

QString rawValue(TelemetryEvent::State state);
std::optional<TelemetryEvent::State> stateFromRaw(const QString &raw);

} // namespace Dazeror
