#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

namespace Dazeror {

// A counting semaphore for coroutines on one thread: at most `permits` holders
// at a time, and waiters get their permit first come, first served. A released
// permit passes straight to the oldest waiter, which is resumed from inside
// release().
class ParallelLimiter
{
    struct State
    {
        int available = 0;
        std::deque<std::coroutine_handle<>> waiters;
    };

    struct Wait
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

public:
    explicit ParallelLimiter(int permits) : m_state(std::make_shared<State>()) { m_state->available = permits; }
    ParallelLimiter(const ParallelLimiter &) = delete;
    ParallelLimiter &operator=(const ParallelLimiter &) = delete;

    QCoro::Task<> acquire()
    {
        const auto state = m_state;
        if (state->available > 0) {
            --state->available;
            co_return;
        }
        Wait wait{state};
        co_await wait;
    }

    void release()
    {
        const auto state = m_state;
        if (state->waiters.empty()) {
            ++state->available;
            return;
        }
        const std::coroutine_handle<> next = state->waiters.front();
        state->waiters.pop_front();
        next.resume();
    }

    int available() const { return m_state->available; }
    int waiting() const { return int(m_state->waiters.size()); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace Dazeror
