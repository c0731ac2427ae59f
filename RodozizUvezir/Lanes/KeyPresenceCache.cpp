/*
 * Keeps the keyring's yes/no answer per account, filled by reads that run on a private thread pool
 * and report back on the owning thread through a QFutureWatcher. A round counter ties each read to
 * the answers it may fill: forget() starts a new round, so reads from an older round still finish
 * but are dropped. learn() starts the missing reads and then suspends on a local timer that wakes
 * at the deadline or whenever answersChanged fires. After each wake it checks again whether any of
 * its accounts is still being read in the current round.
 */
#include "KeyPresenceCache.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTimer>

namespace {

// One per keyed account, so a silent keyring holds up no other account's read.
constexpr int readThreads = 8;

} // namespace

KeyPresenceCache::KeyPresenceCache(QObject *parent)
    : QObject(parent)
    , m_reader(KeychainHelper::keyState)
{
    // Up to this many reads run at once; further accounts queue in the pool.
    m_pool.setMaxThreadCount(readThreads);
    NotificationCenter::shared().addObserver(NotificationNames::dazerorKeychainDidChange, this,
                                             [this](const QVariantMap &) { forget(); });
}

KeyPresenceCache::~KeyPresenceCache()
{
    // Blocks until every queued and running read has returned, so no read is still running once
    // the cache is gone.
    m_pool.waitForDone();
}

void KeyPresenceCache::setReader(Reader reader)
{
    m_reader = std::move(reader);
    forget();
}

std::optional<bool> KeyPresenceCache::hasKey(const QString &account) const
{
    const auto answer = m_answers.constFind(account);
    // No entry means either not yet read or last read gave unknown; both read as nullopt.
    return answer == m_answers.cend() ? std::nullopt : std::optional<bool>(*answer);
}

void KeyPresenceCache::forget()
{
    // Reads of the old round still end, but their answers are dropped.
    ++m_round;
    m_answers.clear();
    // With the reading table cleared, a learn() waiting on these accounts finds nothing still
    // reading and returns on the wake that answersChanged gives it.
    m_reading.clear();
    emit answersChanged();
}

bool KeyPresenceCache::isReading(const QString &account) const
{
    const auto reading = m_reading.constFind(account);
    return reading != m_reading.cend() && *reading == m_round;
}

void KeyPresenceCache::startReading(const QString &account)
{
    const quint64 round = m_round;
    m_reading.insert(account, round);
    auto *watcher = new QFutureWatcher<KeychainHelper::KeyState>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, account, round] {
        const KeychainHelper::KeyState state = watcher->result();
        watcher->deleteLater();
        // A stale read leaves m_reading alone, since a newer read of the same account may already
        // be registered there under the current round.
        if (round != m_round)
            return;
        m_reading.remove(account);
        // An unknown state stores no answer, so the next learn() reads the account again.
        if (state != KeychainHelper::KeyState::unknown)
            m_answers.insert(account, state == KeychainHelper::KeyState::present);
        emit answersChanged();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, m_reader, account));
}

QCoro::Task<> KeyPresenceCache::learn(QStringList accounts, std::chrono::milliseconds bound)
{
    // Each account is then started and checked once, however often it is listed.
    accounts.removeDuplicates();
    for (const QString &account : std::as_const(accounts)) {
        if (!m_answers.contains(account) && !isReading(account))
            startReading(account);
    }

    const QDeadlineTimer deadline(bound);
    QPointer<KeyPresenceCache> self(this);
    // Rings at the deadline, or at once when a read ends; for a cache
    // destroyed meanwhile the deadline still rings.
    QTimer bell;
    bell.setSingleShot(true);
    connect(this, &KeyPresenceCache::answersChanged, &bell, [&bell] { bell.start(0); });
    const auto stillReading = [&] {
        return std::any_of(accounts.cbegin(), accounts.cend(), [&](const QString &a) { return isReading(a); });
    };
    // A zero or already passed bound skips the loop: the reads still start, but learn() returns at
    // once.
    while (self && stillReading() && !deadline.hasExpired()) {
        // Rounding up keeps the timer from firing just before the deadline and waking once more
        // for nothing. Example: 0.4 ms left becomes 1 ms.
        bell.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        co_await bell;
    }
}
