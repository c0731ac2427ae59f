#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace Dazeror {

// An unbounded first-in, first-out queue whose reader can wait for the next item
// on the thread it lives on. Nothing is ever dropped. A waiting reader is resumed
// from inside push(), so it should not expect to run on a fresh stack.
template<typename T>
class AsyncQueue
{
    struct State
    {
        std::deque<T> items;
        std::deque<std::coroutine_handle<>> waiters;
        bool closed = false;
    };

    struct Wait
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

public:
    AsyncQueue() : m_state(std::make_shared<State>()) {}
    AsyncQueue(const AsyncQueue &) = delete;
    AsyncQueue &operator=(const AsyncQueue &) = delete;
    // A reader still waiting when the queue goes away gets nothing rather than hanging.
    ~AsyncQueue() { close(); }

    void push(T item)
    {
        m_state->items.push_back(std::move(item));
        wakeOne(m_state);
    }

    // Wakes every waiting reader; take() then answers nothing once the items run out.
    void close()
    {
        const auto state = m_state;
        state->closed = true;
        while (!state->waiters.empty())
            wakeOne(state);
    }

    std::optional<T> tryTake()
    {
        if (m_state->items.empty())
            return std::nullopt;
        T item = std::move(m_state->items.front());
        m_state->items.pop_front();
        return item;
    }

    // The next item, waiting for one when the queue is empty; nothing once closed and drained.
    QCoro::Task<std::optional<T>> take()
    {
        const auto state = m_state; // the frame keeps the state even if the queue goes
        while (state->items.empty() && !state->closed) {
            Wait wait{state};
            co_await wait;
        }
        if (state->items.empty())
            co_return std::nullopt;
        T item = std::move(state->items.front());
        state->items.pop_front();
        co_return item;
    }

    qsizetype size() const { return qsizetype(m_state->items.size()); }
    bool isEmpty() const { return m_state->items.empty(); }

private:
    static void wakeOne(const std::shared_ptr<State> &state)
    {
        if (state->waiters.empty())
            return;
        const auto waiter = state->waiters.front();
        state->waiters.pop_front();
        waiter.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace Dazeror
