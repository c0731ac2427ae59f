#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace Dazeror {

// The shared stop flag behind a CancelToken. It lives on the thread that made it.
class CancelSignal : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A copyable handle to one stop flag. Copies share the flag; a default token
// can still be cancelled, so a caller that never cancels just passes {}.
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // The object whose `cancelled` signal fires once, when the flag is set.
    CancelSignal *signal() const { return m_state.get(); }

    // Runs `onCancel` once when the token is cancelled, as long as `context` lives.
    // Runs it at once when the token is already cancelled.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> onCancel) const;

private:
    std::shared_ptr<CancelSignal> m_state;
};

// Sleeps for `duration` unless the token is cancelled first.
// Returns true when the whole time passed, false when it was cut short.
QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancelToken token = {});

} // namespace Dazeror
