#pragma once

#include "DazerorRuntime/AsyncQueue.h"
#include "DazerorRuntime/CancelToken.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Dazeror {

// Starts coroutines side by side on the calling thread and hands back their
// results in the order they finish. Every child gets the group's cancel token;
// cancelAll() asks the ones still running to stop, and next() still reports
// them once they have. A child that throws makes next() rethrow its exception
// when its turn comes.
//
//     TaskGroup<int> group;
//     group.start([](CancelToken cancel) { return fetchCount(cancel); });
//     while (auto finished = co_await group.next()) use(finished->value);
template<typename T>
class TaskGroup
{
public:
    using Child = std::function<QCoro::Task<T>(CancelToken)>;

    struct Finished
    {
        int index = 0; // the order of start(), from 0
        T value;
    };

    TaskGroup() : m_state(std::make_shared<State>()) {}
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;
    // Children still running are asked to stop; their results are dropped.
    ~TaskGroup() { m_state->cancel.cancel(); }

    // Starts `child` at once; it runs up to its first suspension before this returns.
    // The group keeps `child` itself alive until its coroutine ends, so a lambda
    // coroutine may safely use its captures.
    int start(Child child)
    {
        const int index = m_state->started++;
        ++m_state->running;
        runChild(m_state, index, std::move(child));
        return index;
    }

    // The next child to finish, waiting for one when none has; nothing once every
    // started child has been handed back.
    QCoro::Task<std::optional<Finished>> next()
    {
        const auto state = m_state;
        if (state->results.isEmpty() && state->running == 0)
            co_return std::nullopt;
        auto outcome = co_await state->results.take();
        if (!outcome)
            co_return std::nullopt;
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        co_return Finished{outcome->index, std::move(*outcome->value)};
    }

    void cancelAll() { m_state->cancel.cancel(); }
    bool isCancelled() const { return m_state->cancel.isCancelled(); }
    CancelToken cancelToken() const { return m_state->cancel; }

    int running() const { return m_state->running; }
    // Started children whose results next() has not handed back yet.
    int remaining() const { return m_state->running + int(m_state->results.size()); }

private:
    struct Outcome
    {
        int index = 0;
        std::optional<T> value;
        std::exception_ptr failure;
    };

    struct State
    {
        AsyncQueue<Outcome> results;
        CancelToken cancel;
        int started = 0;
        int running = 0;
    };

    // Detached on purpose: the returned task is dropped and the coroutine frees
    // itself when it ends, holding the shared state until then.
    static QCoro::Task<void> runChild(std::shared_ptr<State> state, int index, Child child)
    {
        Outcome outcome{index, std::nullopt, nullptr};
        try {
            auto task = child(state->cancel);
            outcome.value.emplace(co_await task);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        --state->running;
        state->results.push(std::move(outcome));
    }

    std::shared_ptr<State> m_state;
};

} // namespace Dazeror
