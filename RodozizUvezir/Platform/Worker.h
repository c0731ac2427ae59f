#pragma once

#include <QObject>
#include <QThreadPool>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

// Work that must not hold up the thread that asks for it (reading outside
// input, large files): it runs on the shared thread pool, and the awaiting
// coroutine resumes on its own thread with the result. The work gets copies
// of what it needs and touches nothing else.
namespace Worker {

// Tells the awaiting thread that the work is done. It lives on that thread,
// so the news arrives as a queued call, only once the coroutine is waiting.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void done();
};

template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> run(Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto result = std::make_shared<std::optional<Result>>();
    auto *relay = new Relay;
    QThreadPool::globalInstance()->start([work = std::move(work), result, relay]() mutable {
        result->emplace(work());
        QMetaObject::invokeMethod(relay, &Relay::done, Qt::QueuedConnection);
    });
    co_await qCoro(relay, &Relay::done);
    relay->deleteLater();
    co_return std::move(**result);
}

} // namespace Worker
