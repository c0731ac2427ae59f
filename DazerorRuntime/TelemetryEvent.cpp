/*
 * Builds tier-end telemetry events and maps event states to and from their lowercase texts.
 */
#include "TelemetryEvent.h"

namespace Dazeror {

TelemetryEvent TelemetryEvent::tierEnded(Tier tier, State state)
{
    TelemetryEvent event;
    // Each call draws a new random id and reads the UTC clock, so two events made at once still
    // differ by id.
    event.id = QUuid::createUuid();
    event.ts = QDateTime::currentDateTimeUtc();
    // Tier::local gives the lane id "tier:local".
    event.laneID = QStringLiteral("tier:") + rawValue(tier);
    event.tier = tier;
    event.state = state;
    return event;
}

QString rawValue(TelemetryEvent::State state)
{
    using State = TelemetryEvent::State;
    switch (state) {
    case State::queued: return QStringLiteral("queued");
    case State::running: return QStringLiteral("running");
    case State::done: return QStringLiteral("done");
    case State::error: return QStringLiteral("error");
    case State::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<TelemetryEvent::State> stateFromRaw(const QString &raw)
{
    using State = TelemetryEvent::State;
    // Each state's text is tried in turn; an unknown or differently cased text, like "Done", gives
    // nothing.
    for (const State state : {State::queued, State::running, State::done, State::error, State::cancelled}) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

} // namespace Dazeror
