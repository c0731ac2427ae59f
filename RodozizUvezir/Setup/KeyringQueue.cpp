/*
 * Runs the setup page's keyring reads and writes on a private pool of at most four threads. A read
 * is one pooled task that fetches the accounts in order. A write takes a ticket under the mutex
 * and replaces any write still waiting for its account. If no drain runs for that account, the
 * write starts one, and the drain runs waiting writes one at a time until none is left. Each
 * result is posted back to the queue object's thread.
 */
#include "KeyringQueue.h"

#include <QtConcurrent/QtConcurrentRun>

KeyringQueue &KeyringQueue::shared()
{
    static KeyringQueue queue;
    return queue;
}

KeyringQueue::KeyringQueue(QObject *parent) : QObject(parent)
{
    // Each account has at most one write running; a few accounts at once.
    m_pool.setMaxThreadCount(4);
}

KeyringQueue::~KeyringQueue()
{
    // Blocks until every pooled task has ended, including drains that still hold waiting writes,
    // so that no task reaches the members after they are destroyed.
    m_pool.waitForDone();
}

QFuture<QList<std::optional<QString>>> KeyringQueue::read(const QStringList &accounts, const SetupKeyStore &store)
{
    return QtConcurrent::run(&m_pool, [accounts, store] {
        QList<std::optional<QString>> keys;
        for (const QString &account : accounts)
            keys.append(store.get ? store.get(account) : std::nullopt);
        return keys;
    });
}

quint64 KeyringQueue::write(const QString &account, std::optional<QString> key, const SetupKeyStore &store)
{
    QMutexLocker lock(&m_mutex);
    // The counter starts at 0 and is incremented first, so the first ticket is 1.
    const quint64 ticket = ++m_lastTicket;
    Account &slot = m_accounts[account];
    // Replaces whatever was waiting. If "a" is running while "ab" and then "abc" arrive, only
    // "abc" runs next, and the ticket for "ab" is never reported.
    slot.waiting = Write{ticket, std::move(key), store};
    if (!slot.running) {
        slot.running = true;
        m_pool.start([this, account] { drain(account); });
    }
    return ticket;
}

void KeyringQueue::drain(const QString &account)
{
    for (;;) {
        Write next;
        {
            QMutexLocker lock(&m_mutex);
            Account &slot = m_accounts[account];
            // Running is cleared under the same lock that write() holds. A write that lands as the
            // drain ends is therefore either picked up here, or write() sees running as false and
            // starts a new drain.
            if (!slot.waiting) {
                slot.running = false;
                return;
            }
            next = std::move(*slot.waiting);
            slot.waiting.reset();
        }
        // The store runs outside the lock, so other accounts are not held up. A missing set or
        // remove function counts as a failed write.
        const bool succeeded = next.key ? (next.store.set && next.store.set(*next.key, account))
                                         : (next.store.remove && next.store.remove(account));
        // Queued to the thread the queue lives on, so written is emitted there and not on the pool
        // thread.
        QMetaObject::invokeMethod(this, [this, ticket = next.ticket, account, succeeded] {
            emit written(ticket, account, succeeded);
        });
    }
}

bool KeyringQueue::waitForIdle(int timeoutMs)
{
    return m_pool.waitForDone(timeoutMs);
}
