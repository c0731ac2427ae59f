/*
 * Supplies the helpers that withTimeout races against: error values in the lane coordinator's
 * domain, seconds turned into a bounded millisecond interval, and a cancellable precise sleep.
 */
#include "WithTimeout.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <charconv>
#include <cmath>
#include <limits>

namespace Dazeror {

QString formatSeconds(double seconds)
{
    // Infinity and NaN take QString::number's spelling instead.
    if (!std::isfinite(seconds))
        return QString::number(seconds);
    // The longest fixed form, that of the smallest subnormal, is "0." followed by 323 zeros and a
    // 5, well under 400 characters.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    // Whole values print without a point: 8 comes out as "8", then becomes "8.0".
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

LaneError timeoutError(double seconds)
{
    return {QString::fromLatin1(laneCoordinatorDomain), timeoutCode,
            QStringLiteral("timeout after %1s").arg(formatSeconds(seconds))};
}

LaneError cancelledError()
{
    return {QString::fromLatin1(laneCoordinatorDomain), cancelledCode, QStringLiteral("cancelled")};
}

LaneError thrownError(const char *what)
{
    // Code 500 keeps thrown failures apart from the 408 of a time-out and the 499 of a cancel.
    return {QString::fromLatin1(laneCoordinatorDomain), 500, QString::fromUtf8(what)};
}

std::chrono::milliseconds toMilliseconds(double seconds)
{
    // Capped at INT_MAX milliseconds, about 24.8 days; 2.0001 s gives 2001 ms, and NaN, zero or
    // negative seconds give 0.
    constexpr double longest = std::numeric_limits<int>::max();
    if (std::isnan(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    // Rounded up, so the timer never runs shorter than asked.
    return std::chrono::milliseconds(qint64(std::min(std::ceil(seconds * 1000.0), longest)));
}

QCoro::Task<bool> sleepAtLeast(std::chrono::milliseconds duration, CancelToken cancel)
{
    // The deadline, not the timer, decides when the sleep is over: a timer that fires early, or
    // one fired by cancel, only loops back and restarts for the time left.
    const QDeadlineTimer deadline(duration, Qt::PreciseTimer);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    // Firing the timer at once wakes the sleeper through the same path.
    cancel.onCancel(&timer, [&timer] { timer.start(0); });
    while (!cancel.isCancelled() && !deadline.hasExpired()) {
        timer.start(std::max<qint64>(deadline.remainingTime(), 0));
        co_await timer;
    }
    // True only when the full time passed uncancelled; when both have happened, cancellation wins.
    co_return !cancel.isCancelled();
}

} // namespace Dazeror
