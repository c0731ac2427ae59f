/*
 * Watches the local cloned-voice daemon. A coroutine loop waits a first delay, then probes the
 * daemon's health endpoint and pauses between rounds until the watch token is cancelled or the
 * service is destroyed. A probe is skipped unless the daemon is installed or some agent wants a
 * local clone. Each probe marks the daemon ready or not ready. After f5FailsBeforeRestart failures
 * in a row it asks the service supervisor to restart the daemon and resets the count. The token
 * kept in m_f5WatchdogTask also bounds the probes and restarts that are in flight. Status lines
 * reach the tier label only when the cloned voice would speak for the last agent.
 */
#include "VoiceOutputService.h"

#include "VoiceOutput/VoiceDaemonWatchdog.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/ServiceSupervisor.h"
#include "Platform/UrlPath.h"

#include <QDir>

#include <algorithm>

namespace {

// A health answer is a few bytes; a daemon that streams more is not healthy.
constexpr qint64 healthBodyLimit = 64 * 1024;

QUrl healthURL()
{
    // The probe target is the daemon's configured endpoint with healthz appended as a path
    // segment.
    return UrlPath::appending(Endpoints::url(Endpoints::voiceCloneDaemon), QStringLiteral("healthz"));
}

} // namespace

void VoiceOutputService::startF5Watchdog()
{
    // Cancelling the previous token first leaves a second call with a single loop; the old loop
    // stops at its next cancel check.
    if (m_f5WatchdogTask)
        m_f5WatchdogTask->cancel();
    const CancelToken stop;
    m_f5WatchdogTask = stop;
    // The task starts running at once and is then dropped; the loop lives on in its own coroutine
    // frame.
    auto watch = runF5Watch(stop);
    Q_UNUSED(watch) // runs for the life of the service
}

QCoro::Task<> VoiceOutputService::runF5Watch(CancelToken stop)
{
    // The QPointer goes null if the service is destroyed while an await is pending, so each resume
    // checks it before touching members.
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    auto first = sleep(f5FirstProbeDelay, stop);
    co_await first;
    while (!stop.isCancelled() && self) {
        auto probe = self->runF5HealthProbe();
        co_await probe;
        // Checked again after the probe, because a cancel or destruction during the probe must not
        // lead to one more sleep.
        if (stop.isCancelled() || !self)
            co_return;
        auto pause = sleep(f5ProbePause, stop);
        co_await pause;
    }
}

// A daemon that is neither installed as the user's service nor needed by
// any agent's cloned voice is not watched: no probe, no label, no restart.
// Each round looks again, so the watch wakes once either appears.
bool VoiceOutputService::clonedVoiceDaemonWanted()
{
    // An installed service is enough on its own; the samples folder is not scanned.
    if (ServiceSupervisor::isInstalled(VoiceDaemonWatchdog::daemonLabel))
        return true;
    const QDir samples(AppPaths::claudeRoot() + QStringLiteral("/data/voice-samples"));
    // Each subfolder of the voice samples folder is taken as an agent id; a missing folder gives
    // an empty list and so false.
    const QStringList agents = samples.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(agents.cbegin(), agents.cend(),
                       [](const QString &agent) { return shouldUseLocalCloneForAgent(agent); });
}

QCoro::Task<> VoiceOutputService::runF5HealthProbe()
{
    if (!clonedVoiceDaemonWanted())
        co_return;
    QPointer self(this);
    // Without an active watch a fresh, never-cancelled token is used, so only the time limit
    // bounds this probe.
    const CancelToken stop = m_f5WatchdogTask.value_or(CancelToken());
    bool healthy = false;
    {
        const WatchLimit limit(m_waits.watchSleep, f5ProbeTimeout, stop);
        Net::Options options;
        // The request is cut off through limit.expired() and also carries a backstop deadline
        // derived from the same timeout.
        options.deadline = WatchLimit::backstop(f5ProbeTimeout);
        options.cancel = limit.expired();
        options.maxBodyBytes = healthBodyLimit;
        auto request = Net::get(network(), healthURL(), std::move(options));
        const Net::Response response = co_await request;
        healthy = response.finished() && response.status == 200;
    }
    if (!self || stop.isCancelled())
        co_return;
    if (healthy) {
        // Ready is announced only on the transition, so a healthy daemon does not rewrite the
        // label every round.
        if (!m_f5DaemonReady) {
            setF5DaemonReady(true);
            showDaemonHealth(QStringLiteral("Cloned voice · ready"));
        }
        m_f5ConsecutiveFails = 0;
        co_return;
    }
    ++m_f5ConsecutiveFails;
    setF5DaemonReady(false);
    // With a limit of 3, the first two failures show "probing (1/3 fails)" and "(2/3 fails)". The
    // third failure triggers a restart and resets the count to 0, so three more failures are
    // needed before the next restart.
    if (m_f5ConsecutiveFails >= f5FailsBeforeRestart) {
        showDaemonHealth(QStringLiteral("Cloned voice · restarting daemon…"));
        auto restart = attemptF5Restart();
        co_await restart;
        // The count is reset only if the service still exists after the restart wait.
        if (self)
            m_f5ConsecutiveFails = 0;
        co_return;
    }
    showDaemonHealth(QStringLiteral("Cloned voice · probing (%1/%2 fails)")
                         .arg(m_f5ConsecutiveFails)
                         .arg(f5FailsBeforeRestart));
}

QCoro::Task<> VoiceOutputService::attemptF5Restart()
{
    Diagnostics::log(QStringLiteral("F5Health"),
                     QStringLiteral("%1 failed health probes in a row; restarting ").arg(f5FailsBeforeRestart)
                         + VoiceDaemonWatchdog::daemonLabel);
    // Passing the watch token lets stopping the watch cut a restart short.
    auto restart = ServiceSupervisor::restart(VoiceDaemonWatchdog::daemonLabel, m_waits.watchSleep,
                                              m_f5WatchdogTask.value_or(CancelToken()));
    co_await restart;
}

// The tooltip must not name a daemon that would not speak the next reply.
void VoiceOutputService::showDaemonHealth(const QString &label)
{
    // With no agent seen yet, the companion agent is assumed.
    if (clonedVoiceLeadsFor(m_lastAgentID.value_or(QStringLiteral("companion"))))
        setActiveTierLabel(label);
}

void VoiceOutputService::setF5DaemonReady(bool ready)
{
    // The signal fires only on a real change.
    if (m_f5DaemonReady == ready)
        return;
    m_f5DaemonReady = ready;
    emit f5DaemonReadyChanged();
}
