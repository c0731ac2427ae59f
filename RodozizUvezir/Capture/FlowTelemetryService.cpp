/*
 * Keeps the list of model calls that the telemetry views draw. begin or addFlow appends a flow,
 * updateProgress and complete refresh its token count and rate, and complete or fail marks how it
 * ended and arms a single-shot timer that later drops it by id. Every change to the list emits
 * flowsChanged. Flows are found by id, so a call naming an id no longer listed does nothing.
 */
#include "FlowTelemetryService.h"

#include <QTimer>

#include <cmath>

namespace {

// The phase texts are shared by phaseFromText and phaseText, so the two stay exact inverses.
const QString dispatchedText = QStringLiteral("dispatched");
const QString streamingText = QStringLiteral("streaming");
const QString completedText = QStringLiteral("completed");
const QString failedText = QStringLiteral("failed");

// A rate only over a positive, finite time; anything else reads as no rate.
double rate(double tokens, double seconds)
{
    // The negated comparison also turns away a NaN time, which a plain seconds <= 0 test would let
    // through. Example: 300 tokens over 1.5 s gives 200 per second.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    const double perSecond = tokens / seconds;
    return std::isfinite(perSecond) ? perSecond : 0;
}

} // namespace

std::optional<ActiveFlow::Phase> ActiveFlow::phaseFromText(const QString &text)
{
    if (text == dispatchedText)
        return Phase::dispatched;
    if (text == streamingText)
        return Phase::streaming;
    if (text == completedText)
        return Phase::completed;
    if (text == failedText)
        return Phase::failed;
    return std::nullopt;
}

QString ActiveFlow::phaseText(Phase phase)
{
    switch (phase) {
    case Phase::dispatched: return dispatchedText;
    case Phase::streaming: return streamingText;
    case Phase::completed: return completedText;
    case Phase::failed: return failedText;
    }
    // Reached only for a value outside the four enumerators; it yields an empty string.
    return {};
}

FlowTelemetryService::FlowTelemetryService(QObject *parent) : QObject(parent) {}

void FlowTelemetryService::setRemovalDelays(std::chrono::milliseconds afterCompletion,
                                            std::chrono::milliseconds afterFailure)
{
    m_completedDelay = afterCompletion;
    m_failedDelay = afterFailure;
}

void FlowTelemetryService::addFlow(const ActiveFlow &flow)
{
    m_flows.append(flow);
    emit flowsChanged();
}

QUuid FlowTelemetryService::begin(const QString &modelID, const QString &displayName, const QString &host,
                                  const QColor &accent, bool tensorSplit)
{
    // The member's default initializer makes the id, so the copy appended below carries the same
    // id that is returned.
    ActiveFlow flow;
    flow.modelID = modelID;
    flow.modelDisplayName = displayName;
    flow.host = host;
    flow.laneAccent = accent;
    flow.startedAt = m_clock();
    flow.requiresTensorSplit = tensorSplit;
    addFlow(flow);
    return flow.id;
}

ActiveFlow *FlowTelemetryService::find(const QUuid &id)
{
    // Returns a pointer into m_flows that stays valid only until the list next changes, so callers
    // use it at once.
    for (ActiveFlow &flow : m_flows) {
        if (flow.id == id)
            return &flow;
    }
    return nullptr;
}

void FlowTelemetryService::updateProgress(const QUuid &id, qint64 tokens, double elapsedSeconds)
{
    ActiveFlow *flow = find(id);
    if (!flow)
        return;
    flow->totalTokens = tokens;
    flow->tokensPerSec = rate(double(tokens), elapsedSeconds);
    flow->phase = ActiveFlow::Phase::streaming;
    emit flowsChanged();
}

void FlowTelemetryService::complete(const QUuid &id, std::optional<qint64> finalTokens)
{
    ActiveFlow *flow = find(id);
    if (!flow)
        return;
    if (finalTokens) {
        // The rate covers the whole call, from startedAt to the clock's present. Without
        // finalTokens, the last progress figures stand.
        const double elapsed = double(flow->startedAt.msecsTo(m_clock())) / 1000.0;
        flow->totalTokens = *finalTokens;
        flow->tokensPerSec = rate(double(*finalTokens), elapsed);
    }
    flow->phase = ActiveFlow::Phase::completed;
    emit flowsChanged();
    scheduleRemoval(id, m_completedDelay);
}

void FlowTelemetryService::fail(const QUuid &id)
{
    ActiveFlow *flow = find(id);
    if (!flow)
        return;
    flow->phase = ActiveFlow::Phase::failed;
    emit flowsChanged();
    scheduleRemoval(id, m_failedDelay);
}

// The service is the timer's context: one that is gone removes nothing.
void FlowTelemetryService::scheduleRemoval(const QUuid &id, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this, id] {
        // Removal goes by id rather than by a pointer, because the list may have changed before
        // the timer fires. A flow already gone emits nothing.
        const qsizetype removed = m_flows.removeIf([&](const ActiveFlow &flow) { return flow.id == id; });
        if (removed > 0)
            emit flowsChanged();
    });
}
