#pragma once

#include "Platform/VoiceWaits.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <memory>

// A clock that stands still until the test moves it. Every sleep waits until
// the clock reaches its end (or its token is cancelled), so a test steps a
// watch through minutes of pauses and time limits in a moment:
//     clock.elapse(5s);   // waits for the loop to sleep 5 s, then lets it go
class SteppedWaits
{
public:
    SteppedWaits();
    ~SteppedWaits();

    // Both seams of the voice services run on this clock.
    VoiceWaits waits();

    std::chrono::milliseconds now() const { return m_now; }
    QDateTime dateTime() const;
    // The durations of every sleep asked for, in order.
    const QList<std::chrono::milliseconds> &requested() const { return m_requested; }
    // The durations of the sleeps now waiting, oldest first.
    QList<std::chrono::milliseconds> pending() const;

    // Waits (processing events) until a sleep of `duration` is pending.
    bool waitForSleep(std::chrono::milliseconds duration,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits (processing events) until a sleep of `duration` is pending, then
    // moves the clock to its end, waking it and every sleep due earlier.
    // False when no such sleep came within `timeout`.
    bool elapse(std::chrono::milliseconds duration, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Moves the clock and wakes what is due.
    void advance(std::chrono::milliseconds delta);

private:
    struct Entry;
    std::shared_ptr<Entry> waiting(std::chrono::milliseconds duration) const;
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancelToken token);
    void wakeDue();

    std::chrono::milliseconds m_now{0};
    QDateTime m_epoch;
    QList<std::chrono::milliseconds> m_requested;
    QList<std::shared_ptr<Entry>> m_pending;
};
