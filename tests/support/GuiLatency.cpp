#include "GuiLatency.h"

#include <QCoreApplication>
#include <QEvent>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type stampedType = QEvent::Type(QEvent::registerEventType());

std::chrono::nanoseconds cpuTime(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

class StampedEvent : public QEvent
{
public:
    explicit StampedEvent(clockid_t mainThreadClock)
        : QEvent(stampedType), posted(Clock::now()), mainThreadRan(cpuTime(mainThreadClock))
    {
    }
    const Clock::time_point posted;
    const std::chrono::nanoseconds mainThreadRan;
};

} // namespace

GuiLatencyProbe::GuiLatencyProbe(std::chrono::milliseconds interval)
{
    pthread_getcpuclockid(pthread_self(), &m_mainThreadClock);
    m_poster = std::thread([this, interval] {
        while (!m_stop.load()) {
            QCoreApplication::postEvent(this, new StampedEvent(m_mainThreadClock));
            std::this_thread::sleep_for(interval);
        }
    });
}

GuiLatencyProbe::~GuiLatencyProbe()
{
    m_stop = true;
    m_poster.join();
    // Events still queued for this object go with it.
}

QString GuiLatencyProbe::report() const
{
    return QStringLiteral("worst wait %1 ms, %2 ms of it running, %3 served")
        .arg(m_worst.count())
        .arg(m_worstBusy.count())
        .arg(m_served);
}

bool GuiLatencyProbe::event(QEvent *event)
{
    if (event->type() != stampedType)
        return QObject::event(event);
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto *stamped = static_cast<StampedEvent *>(event);
    m_worst = std::max(m_worst, duration_cast<milliseconds>(Clock::now() - stamped->posted));
    m_worstBusy = std::max(m_worstBusy, duration_cast<milliseconds>(cpuTime(CLOCK_THREAD_CPUTIME_ID)
                                                                    - stamped->mainThreadRan));
    ++m_served;
    return true;
}
