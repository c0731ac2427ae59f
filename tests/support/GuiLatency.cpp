/*
 * Measures how long the main thread's event loop takes to reach a queued event. A background
 * thread posts a stamped event to the probe every interval. event() then takes the time since
 * posting, minus the time the main thread stood ready but without a processor, and keeps the
 * worst. It also tracks the most main-thread CPU time used between one post and its delivery, and
 * a count of events served. The constructor captures the thread's CPU clock and schedstat path, so
 * it must run on the thread being measured.
 */
#include "GuiLatency.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type stampedType = QEvent::Type(QEvent::registerEventType());

std::chrono::nanoseconds cpuTime(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// How long a thread has stood ready to run while no processor was free, from
// the scheduler's statistics (its second field); zero where the kernel keeps
// none.
std::chrono::nanoseconds timeReadyButWaiting(const QString &schedStatPath)
{
    QFile file(schedStatPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().split(' ');
    // A short or missing file gives zero, so no preemption is subtracted.
    return std::chrono::nanoseconds(fields.size() > 1 ? fields.at(1).toLongLong() : 0);
}

class StampedEvent : public QEvent
{
public:
    StampedEvent(clockid_t mainThreadClock, const QString &mainThreadSchedStat)
        : QEvent(stampedType)
        , posted(Clock::now())
        , mainThreadRan(cpuTime(mainThreadClock))
        , mainThreadReady(timeReadyButWaiting(mainThreadSchedStat))
    {
    }
    const Clock::time_point posted;
    const std::chrono::nanoseconds mainThreadRan;
    const std::chrono::nanoseconds mainThreadReady;
};

} // namespace

GuiLatencyProbe::GuiLatencyProbe(std::chrono::milliseconds interval)
{
    pthread_getcpuclockid(pthread_self(), &m_mainThreadClock);
    // The thread's own task entry, as the process's entry would cover every thread.
    m_mainThreadSchedStat = QStringLiteral("/proc/self/task/%1/schedstat").arg(syscall(SYS_gettid));
    m_poster = std::thread([this, interval] {
        while (!m_stop.load()) {
            // Qt takes ownership of the event and delivers it on the probe's thread.
            QCoreApplication::postEvent(this, new StampedEvent(m_mainThreadClock, m_mainThreadSchedStat));
            std::this_thread::sleep_for(interval);
        }
    });
}

GuiLatencyProbe::~GuiLatencyProbe()
{
    m_stop = true;
    // Joined before the members go, as the poster reads m_stop and the stamp inputs through this.
    m_poster.join();
    // Events still queued for this object go with it.
}

QString GuiLatencyProbe::report() const
{
    return QStringLiteral("worst wait %1 ms, %2 ms of it running, %3 served (and %4 ms waiting for a processor)")
        .arg(m_worst.count())
        .arg(m_worstBusy.count())
        .arg(m_served)
        .arg(m_worstPreempted.count());
}

bool GuiLatencyProbe::event(QEvent *event)
{
    if (event->type() != stampedType)
        return QObject::event(event);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto *stamped = static_cast<StampedEvent *>(event);
    // The growth in ready-but-waiting time between stamp and delivery.
    const auto preempted = duration_cast<milliseconds>(timeReadyButWaiting(m_mainThreadSchedStat)
                                                       - stamped->mainThreadReady);
    // Posted 30 ms ago with 12 ms preempted gives a wait of 18 ms; each part is cut to whole
    // milliseconds.
    const auto wait = duration_cast<milliseconds>(Clock::now() - stamped->posted) - preempted;
    if (wait > m_worst) {
        m_worst = wait;
        m_worstPreempted = preempted;
    }
    // Tracked apart from m_worst, so the worst busy time may come from a different event than the
    // worst wait.
    m_worstBusy = std::max(m_worstBusy, duration_cast<milliseconds>(cpuTime(CLOCK_THREAD_CPUTIME_ID)
                                                                    - stamped->mainThreadRan));
    ++m_served;
    return true;
}
