#pragma once

#include "DazerorRuntime/CancelToken.h"
#include "DazerorRuntime/Expected.h"
#include "DazerorRuntime/TaskGroup.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace Dazeror {

inline constexpr char laneCoordinatorDomain[] = "DazerorRuntime.LaneCoordinator";
inline constexpr int timeoutCode = 408;
inline constexpr int cancelledCode = 499;

// `seconds` in the shortest decimal form that reads back as the same double,
// always with a digit after the point: 8.0, 0.25, 1e-05 stays 0.00001.
QString formatSeconds(double seconds);

// The error of a race lost to the clock: "timeout after 8.0s", code 408.
LaneError timeoutError(double seconds);
// The error of a race abandoned by its caller.
LaneError cancelledError();

// Seconds as a timer interval: never negative, never beyond what a timer takes.
std::chrono::milliseconds toMilliseconds(double seconds);

// Sleeps at least `duration` on a precise timer, so a time-out never fires early.
// Returns false, at the next turn of the event loop, when `cancel` fires first.
QCoro::Task<bool> sleepAtLeast(std::chrono::milliseconds duration, CancelToken cancel);

// An exception that escaped some work, as an error value.
LaneError thrownError(const char *what);

template<typename T>
QCoro::Task<Expected<T>> clockChild(double seconds, CancelToken cancel)
{
    auto sleep = sleepAtLeast(toMilliseconds(seconds), cancel);
    const bool ranOut = co_await sleep;
    co_return ranOut ? Expected<T>(timeoutError(seconds)) : Expected<T>(cancelledError());
}

// Holds `work` until its coroutine ends and turns anything it throws into an error value.
template<typename T>
QCoro::Task<Expected<T>> guardedChild(std::function<QCoro::Task<Expected<T>>(CancelToken)> work,
                                      CancelToken cancel)
{
    try {
        auto task = work(cancel);
        co_return co_await task;
    } catch (const std::exception &exception) {
        co_return Expected<T>(thrownError(exception.what()));
    } catch (...) {
        co_return Expected<T>(thrownError("unknown exception"));
    }
}

// Runs `work` against a timer of `seconds`. Whichever ends first decides: the work's
// value or error, or timeoutError(seconds). The loser is cancelled through its token
// and awaited, so this returns only once both have ended; work that ignores its
// token therefore delays a time-out until it returns. Cancelling `giveUp` ends the
// race early with cancelledError(), again after the work has stopped. Work that
// throws ends the race with thrownError().
template<typename T>
QCoro::Task<Expected<T>> withTimeout(double seconds,
                                     std::function<QCoro::Task<Expected<T>>(CancelToken)> work,
                                     CancelToken giveUp = {})
{
    TaskGroup<Expected<T>> race;
    race.start([work = std::move(work)](CancelToken cancel) { return guardedChild<T>(work, cancel); });
    race.start([seconds](CancelToken cancel) { return clockChild<T>(seconds, cancel); });

    QObject listener; // ends the cancel hook before `race` goes
    giveUp.onCancel(&listener, [&race] { race.cancelAll(); });

    auto first = co_await race.next();
    race.cancelAll();
    while (co_await race.next()) {
    }
    co_return std::move(first->value);
}

} // namespace Dazeror
