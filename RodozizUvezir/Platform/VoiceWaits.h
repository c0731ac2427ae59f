#pragma once

#include "Async.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

// Sleeps on a precise timer unless the token is cancelled first; true when
// the whole time passed. Qt's default timers may end up to 5 % early, and a
// watch that holds its pauses against the clock (a restart at most once a
// minute, two 30 s pauses apart) would then skip a whole cycle.
QCoro::Task<bool> preciseSleep(std::chrono::milliseconds duration, CancelToken token);

// The waits and the clock of the voice services, replaceable per service so
// that a test can drive every back-off and pause by hand.
struct VoiceWaits
{
    // Sleeps unless the token is cancelled first; true when the whole time passed.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancelToken)>;

    Sleep sleep = [](std::chrono::milliseconds duration, CancelToken token) {
        return cancellableSleep(duration, std::move(token));
    };
    // The pauses and time limits of the watches that run for the life of the
    // studio (over the local daemons and the sound devices); apart from
    // `sleep`, so that a test of the speech paths keeps them parked and a test
    // of the watches drives them.
    Sleep watchSleep = &preciseSleep;
    std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc;
};

// A time limit measured on a watch's sleep: `expired` is cancelled once the
// duration has passed, or at once when `stop` is cancelled. Destroying the
// limit lifts it, so a finished operation leaves no wait behind.
class WatchLimit
{
public:
    WatchLimit(const VoiceWaits::Sleep &sleep, std::chrono::milliseconds duration, CancelToken stop = {});
    ~WatchLimit();
    WatchLimit(const WatchLimit &) = delete;
    WatchLimit &operator=(const WatchLimit &) = delete;

    CancelToken expired() const { return m_expired; }

    // A deadline for the network call the limit guards. The limit decides,
    // on the watch's own sleep; this one only ends a call whose watch sleep
    // never comes (a test's parked clock), and stays far enough behind that a
    // starved process does not end a call the watch still waits for.
    static std::chrono::milliseconds backstop(std::chrono::milliseconds duration) { return duration * 5; }

private:
    CancelToken m_expired;
    CancelToken m_lifted;
    QObject m_context;
};
