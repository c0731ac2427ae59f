/*
 * Runs every tool probe at the same time and publishes their records as one list. probeAll counts
 * itself in, starts all the probes, and then awaits each one in turn. Each probe is wrapped so it
 * appends its record to a shared list when it finishes. After the last probe is in, probeAll
 * replaces the published list, signals, and counts itself out. The list is held by shared_ptr, so
 * the wrappers keep it alive whatever happens to the detector.
 */
#include "ToolDetectorService.h"

#include <QPointer>

#include <memory>

namespace {

using FinishedTools = std::shared_ptr<QList<DetectedTool>>;

// Adds the probe's record to the run's list the moment it is in.
QCoro::Task<> collectInto(FinishedTools finished, QCoro::Task<DetectedTool> probe)
{
    const DetectedTool tool = co_await probe;
    finished->append(tool);
}

// Wraps a record that needs no probing so it can join the same array of tasks as the real probes.
QCoro::Task<DetectedTool> alreadyKnown(DetectedTool tool)
{
    co_return tool;
}

} // namespace

ToolDetectorService::ToolDetectorService(QObject *parent)
    : QObject(parent), m_surroundings(&ToolProbes::Surroundings::forThisUser)
{
}

ToolDetectorService::~ToolDetectorService() = default;

void ToolDetectorService::setSurroundings(std::function<ToolProbes::Surroundings()> surroundings)
{
    m_surroundings = std::move(surroundings);
}

QCoro::Task<> ToolDetectorService::probeAll()
{
    using namespace ToolProbes;
    // If the detector is destroyed while probes are pending, the run stops after they finish and
    // touches no member.
    QPointer self(this);
    beginRun();
    const Surroundings surroundings = m_surroundings();
    const FinishedTools finished = std::make_shared<QList<DetectedTool>>();
    // Every probe starts here, in this order; each joins the list when it ends.
    QCoro::Task<> probes[] = {
        collectInto(finished, probeOllama(surroundings)),
        collectInto(finished, probeLMStudio(surroundings)),
        collectInto(finished, probeHermesAgent(surroundings)),
        collectInto(finished, alreadyKnown(openClaude())),
        collectInto(finished, probeEXO(surroundings)),
        collectInto(finished, probeIMessage(surroundings)),
        collectInto(finished, probeTelegram(surroundings)),
        collectInto(finished, probeApplePersonalVoice(surroundings)),
    };
    for (QCoro::Task<> &probe : probes)
        co_await probe;
    if (!self)
        co_return;
    m_detected = *finished;
    emit detectedChanged();
    endRun();
}

void ToolDetectorService::beginRun()
{
    // Only the first of overlapping runs signals a change of probing.
    if (m_runsInProgress++ == 0)
        emit probingChanged();
}

void ToolDetectorService::endRun()
{
    // Only the last overlapping run to finish signals that probing has ended.
    if (--m_runsInProgress == 0)
        emit probingChanged();
}
