#pragma once

#include "SetupKeyStore.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <optional>

// Keyring reads and writes of the setup page, away from the GUI thread: a
// keyring that answers slowly or never leaves the page responsive. Writes of
// one account run one after another and keep only the latest value waiting,
// so a burst of keystrokes ends with the last text stored and never with an
// earlier one finishing last. Writes still waiting when a page closes are
// carried out all the same.
class KeyringQueue : public QObject
{
    Q_OBJECT
public:
    static KeyringQueue &shared();

    explicit KeyringQueue(QObject *parent = nullptr);
    ~KeyringQueue() override;

    // The keys of the accounts, read in the order given.
    QFuture<QList<std::optional<QString>>> read(const QStringList &accounts, const SetupKeyStore &store);

    // Stores `key` under the account, or deletes its item when `key` is
    // none. Returns the write's ticket; tickets grow with every call.
    quint64 write(const QString &account, std::optional<QString> key, const SetupKeyStore &store);

    // Until every write has run; true when that happened in time.
    bool waitForIdle(int timeoutMs);

signals:
    // On the GUI thread, for each write that ran. A write that a newer one of
    // its account replaced before it started never runs and is not reported.
    void written(quint64 ticket, const QString &account, bool succeeded);

private:
    struct Write
    {
        quint64 ticket = 0;
        std::optional<QString> key;
        SetupKeyStore store;
    };
    struct Account
    {
        std::optional<Write> waiting;
        bool running = false;
    };

    void drain(const QString &account);

    QMutex m_mutex;
    QHash<QString, Account> m_accounts;
    quint64 m_lastTicket = 0;
    QThreadPool m_pool;
};
