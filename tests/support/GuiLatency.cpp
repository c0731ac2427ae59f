#include "GuiLatency.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

using Clock = std::chrono::steady_clock;

const QEvent::Type stampedType = QEvent::Type(QEvent::registerEventType());

class StampedEvent : public QEvent
{
public:
    StampedEvent() : QEvent(stampedType), posted(Clock::now()) {}
    const Clock::time_point posted;
};

} // namespace

GuiLatencyProbe::GuiLatencyProbe(std::chrono::milliseconds interval)
{
    m_poster = std::thread([this, interval] {
        while (!m_stop.load()) {
            QCoreApplication::postEvent(this, new StampedEvent);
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

bool GuiLatencyProbe::event(QEvent *event)
{
    if (event->type() != stampedType)
        return QObject::event(event);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - static_cast<StampedEvent *>(event)->posted);
    m_worst = std::max(m_worst, waited);
    ++m_served;
    return true;
}
