/*
 * Probes the cloned-voice daemon in a coroutine loop, publishes whether it answered and when, and
 * restarts its unit through the service supervisor when a probe fails. start makes a cancel token,
 * keeps it in m_loop and launches runLoop with the same token; stop takes the token out and
 * cancels it, and the loop checks that token after every await. Time and sleeping come from the
 * injected VoiceWaits, so the loop's clock and pauses can be driven from outside.
 */
#include "VoiceDaemonWatchdog.h"

#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/ServiceSupervisor.h"
#include "Platform/UrlPath.h"

#include <QPointer>

namespace {

// Only the status line matters: the exchange ends as a body begins.
constexpr qint64 probeBodyLimit = 0;

} // namespace

VoiceDaemonWatchdog::VoiceDaemonWatchdog(VoiceWaits waits, QObject *parent)
    : QObject(parent), m_waits(std::move(waits))
{
}

VoiceDaemonWatchdog::~VoiceDaemonWatchdog()
{
    stop();
}

QUrl VoiceDaemonWatchdog::probeURL()
{
    return UrlPath::appending(Endpoints::url(Endpoints::voiceCloneDaemon), QString());
}

void VoiceDaemonWatchdog::start()
{
    if (m_loop)
        return;
    // Cancelling the copy kept in m_loop is what ends this loop, since the loop gets the same
    // token.
    const CancelToken stop;
    m_loop = stop;
    auto loop = runLoop(stop);
    Q_UNUSED(loop) // runs until stopped
}

void VoiceDaemonWatchdog::stop()
{
    // The exchange empties m_loop before the cancel, so a second stop does nothing and start may
    // begin a new loop at once.
    if (const std::optional<CancelToken> loop = std::exchange(m_loop, std::nullopt))
        loop->cancel();
}

QCoro::Task<> VoiceDaemonWatchdog::runLoop(CancelToken stop)
{
    // After each await the loop checks this pointer before touching members, in case the watchdog
    // was destroyed meanwhile.
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    while (!stop.isCancelled()) {
        auto asked = probe(stop);
        const bool answered = co_await asked;
        if (!self || stop.isCancelled())
            co_return;
        setAlive(answered);
        if (answered) {
            m_lastSeen = m_waits.clock();
            emit lastSeenChanged();
        } else if (daemonAgentInstalled()) {
            const QDateTime now = m_waits.clock();
            // At most one restart per cooldown: a failing probe at 0 s restarts, one at about 30 s
            // is skipped (30 000 < 60 000 ms), one at about 60 s restarts again.
            if (!m_lastRestartAttempt || m_lastRestartAttempt->msecsTo(now) >= restartCooldown.count()) {
                m_lastRestartAttempt = now;
                auto restart = restartDaemon(stop);
                co_await restart;
                if (!self || stop.isCancelled())
                    co_return;
            }
        }
        // The pause follows every round, answered or not, and is handed stop.
        auto pause = sleep(probeInterval, stop);
        co_await pause;
    }
}

// Any status line is an answer, even one whose body never comes.
QCoro::Task<bool> VoiceDaemonWatchdog::probe(CancelToken stop)
{
    // The request is cancelled through limit.expired() once probeTimeout passes on the injected
    // sleep or stop fires; the backstop deadline is set as well.
    const WatchLimit limit(m_waits.watchSleep, probeTimeout, stop);
    Net::Options options;
    options.deadline = WatchLimit::backstop(probeTimeout);
    options.cancel = limit.expired();
    options.maxBodyBytes = probeBodyLimit;
    options.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    auto request = Net::get(Net::sharedManager(), probeURL(), std::move(options));
    const Net::Response response = co_await request;
    // Status 0 means no status line arrived, so an error status such as 500 still counts as alive.
    co_return response.status != 0;
}

bool VoiceDaemonWatchdog::daemonAgentInstalled() const
{
    return ServiceSupervisor::isInstalled(daemonLabel);
}

QCoro::Task<> VoiceDaemonWatchdog::restartDaemon(CancelToken stop)
{
    Diagnostics::log(QStringLiteral("VoiceWatchdog"),
                     QStringLiteral("nothing answers on the cloned-voice daemon's port; restarting ") + daemonLabel);
    auto restart = ServiceSupervisor::restart(daemonLabel, m_waits.watchSleep, stop);
    co_await restart;
}

QVariant VoiceDaemonWatchdog::lastSeenValue() const
{
    return m_lastSeen ? QVariant(*m_lastSeen) : QVariant();
}

void VoiceDaemonWatchdog::setAlive(bool alive)
{
    if (m_alive == alive)
        return;
    m_alive = alive;
    emit aliveChanged();
}
