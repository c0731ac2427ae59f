#include "VoiceWaits.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace {

QCoro::Task<> expireAfter(VoiceWaits::Sleep sleep, std::chrono::milliseconds duration, CancelToken lifted,
                          CancelToken expired)
{
    auto wait = sleep(duration, lifted);
    if (co_await wait)
        expired.cancel();
}

} // namespace

QCoro::Task<bool> preciseSleep(std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    bool cut = false;
    // A stop ends the pause at the next turn of the event loop.
    token.onCancel(&timer, [&timer, &cut] {
        cut = true;
        timer.start(0);
    });
    if (!cut)
        timer.start(duration);
    // The timer's own awaiter: the signal awaiter would copy the private
    // signal tag, which Qt passes as a null reference.
    co_await timer;
    co_return !cut;
}

WatchLimit::WatchLimit(const VoiceWaits::Sleep &sleep, std::chrono::milliseconds duration, CancelToken stop)
{
    stop.onCancel(&m_context, [expired = m_expired] { expired.cancel(); });
    auto wait = expireAfter(sleep, duration, m_lifted, m_expired);
    Q_UNUSED(wait) // ends by itself when the time passes or the limit is lifted
}

WatchLimit::~WatchLimit()
{
    m_lifted.cancel();
}
