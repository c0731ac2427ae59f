#pragma once

#include "Async.h"

#include <QDateTime>

#include <chrono>
#include <functional>

// The waits and the clock of the voice services, replaceable per service so
// that a test can drive every back-off and pause by hand.
struct VoiceWaits
{
    // Sleeps unless the token is cancelled first; true when the whole time passed.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancelToken)>;

    Sleep sleep = [](std::chrono::milliseconds duration, CancelToken token) {
        return cancellableSleep(duration, std::move(token));
    };
    std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc;
};
