#include "CancelToken.h"

#include <QCoro/QCoroSignal>

namespace Dazeror {

void CancelSignal::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

CancelToken::CancelToken()
    : m_state(std::make_shared<CancelSignal>())
{
}

void CancelToken::cancel() const
{
    m_state->cancel();
}

bool CancelToken::isCancelled() const
{
    return m_state->isCancelled();
}

QMetaObject::Connection CancelToken::onCancel(QObject *context, std::function<void()> onCancel) const
{
    if (isCancelled()) {
        onCancel();
        return {};
    }
    return QObject::connect(m_state.get(), &CancelSignal::cancelled, context, std::move(onCancel),
                            Qt::SingleShotConnection);
}

QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    // Waiting for the cancel signal with a time-out is the sleep itself:
    // a time-out means the whole time passed.
    const auto fired = co_await qCoro(token.signal(), &CancelSignal::cancelled, duration);
    co_return !fired.has_value() && !token.isCancelled();
}

} // namespace Dazeror
