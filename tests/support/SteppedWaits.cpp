/*
 * Runs the voice services' sleeps and clock on simulated time. Each sleep becomes an Entry due at
 * m_now plus its duration and waits in m_pending until advance or elapse moves m_now past it, or
 * until its token is cancelled.
 */
#include "SteppedWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

#include <QCoro/QCoroSignal>

struct SteppedWaits::Entry
{
    std::chrono::milliseconds due;
    std::chrono::milliseconds duration;
    CancelToken wake;
    // Set just before a clock-driven wake and left false when the token ended the sleep; the
    // sleeper returns it.
    bool passed = false;
    // The clock went first; its sleeper only learns that it woke.
    bool orphaned = false;
};

SteppedWaits::SteppedWaits()
    : m_epoch(QDateTime(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC))
{
}

// Wakes what still waits, so no coroutine is left hanging on a dead clock.
SteppedWaits::~SteppedWaits()
{
    const QList<std::shared_ptr<Entry>> waiting = std::exchange(m_pending, {});
    for (const auto &entry : waiting) {
        // Marked first so that a later token cancel leaves the dead clock's m_pending alone;
        // passed stays false, so these sleepers return false.
        entry->orphaned = true;
        entry->wake.cancel();
    }
}

VoiceWaits SteppedWaits::waits()
{
    VoiceWaits result;
    result.sleep = [this](std::chrono::milliseconds duration, CancelToken token) { return sleepFor(duration, token); };
    result.watchSleep = result.sleep;
    result.clock = [this] { return dateTime(); };
    return result;
}

QDateTime SteppedWaits::dateTime() const
{
    return m_epoch.addMSecs(m_now.count());
}

QList<std::chrono::milliseconds> SteppedWaits::pending() const
{
    QList<std::chrono::milliseconds> durations;
    for (const auto &entry : m_pending)
        durations << entry->duration;
    return durations;
}

// A sleeper resumes from the event loop (Qt's signal awaiters are queued), so
// the clock forgets it the moment it is woken, and the sleeper itself touches
// nothing but its own entry afterwards.
QCoro::Task<bool> SteppedWaits::sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    // Recorded even when the token is already cancelled, so requested lists every call.
    m_requested << duration;
    if (token.isCancelled())
        co_return false;
    auto entry = std::make_shared<Entry>();
    // Only advance wakes entries, so even a zero-length sleep waits for the next advance.
    entry->due = m_now + duration;
    entry->duration = duration;
    m_pending << entry;
    QObject context;
    token.onCancel(&context, [this, entry] {
        if (!entry->orphaned)
            m_pending.removeOne(entry);
        entry->wake.cancel();
    });
    // A wake that came before the await would be missed by the signal awaiter, so it is checked
    // first.
    if (!entry->wake.isCancelled())
        co_await qCoro(entry->wake.signal(), &Dazeror::CancelSignal::cancelled);
    co_return entry->passed;
}

std::shared_ptr<SteppedWaits::Entry> SteppedWaits::waiting(std::chrono::milliseconds duration) const
{
    const auto found = std::find_if(m_pending.cbegin(), m_pending.cend(),
                                    [&](const auto &entry) { return entry->duration == duration; });
    return found == m_pending.cend() ? nullptr : *found;
}

bool SteppedWaits::waitForSleep(std::chrono::milliseconds duration, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!waiting(duration)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool SteppedWaits::elapse(std::chrono::milliseconds duration, std::chrono::milliseconds timeout)
{
    if (!waitForSleep(duration, timeout))
        return false;
    // Example: at 2 s, with a 5 s sleep asked for at 1 s, the clock moves by 4 s to 6 s. The
    // oldest pending sleep of that length sets the step.
    advance(waiting(duration)->due - m_now);
    return true;
}

void SteppedWaits::advance(std::chrono::milliseconds delta)
{
    m_now += delta;
    wakeDue();
}

// Woken in the order they fall due.
void SteppedWaits::wakeDue()
{
    QList<std::shared_ptr<Entry>> due;
    for (const auto &entry : std::as_const(m_pending)) {
        if (entry->due <= m_now)
            due << entry;
    }
    // Stable, so sleeps due at the same moment wake in the order they were asked for. Each is
    // removed and marked passed before its wake is cancelled.
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a->due < b->due; });
    for (const auto &entry : std::as_const(due)) {
        m_pending.removeOne(entry);
        entry->passed = true;
        entry->wake.cancel();
    }
}
