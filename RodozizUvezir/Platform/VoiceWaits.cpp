#include "VoiceWaits.h"

namespace {

QCoro::Task<> expireAfter(VoiceWaits::Sleep sleep, std::chrono::milliseconds duration, CancelToken lifted,
                          CancelToken expired)
{
    auto wait = sleep(duration, lifted);
    if (co_await wait)
        expired.cancel();
}

} // namespace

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
