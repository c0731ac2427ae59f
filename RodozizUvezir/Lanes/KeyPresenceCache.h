#pragma once

#include "Core/KeychainHelper.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Which keyring accounts hold a usable key, as the keyring last said. A
// keyring read may block for a second or more, so reads run on worker
// threads, each account is read at most once until a key changes, and a
// caller waits for them no longer than it chooses. Every keychain write or
// delete ("dazeror.keychainDidChange") forgets all answers. Only whether a key
// is there is kept, never the key. Main thread only.
class KeyPresenceCache : public QObject
{
    Q_OBJECT
public:
    // Reads one account; runs on a worker thread.
    using Reader = std::function<KeychainHelper::KeyState(const QString &account)>;

    explicit KeyPresenceCache(QObject *parent = nullptr);
    // Waits for reads still running (each ends within the keyring's own time limit).
    ~KeyPresenceCache() override;

    // For tests: where the answers come from (KeychainHelper::keyState by default).
    void setReader(Reader reader);

    // True or false once the keyring answered; nothing before, or when it
    // could not answer (locked, missing, silent), so it is asked again later.
    std::optional<bool> hasKey(const QString &account) const;

    // Starts a read of every account not yet answered and not being read, and
    // resumes when none of them is still being read, or after `bound`.
    QCoro::Task<> learn(QStringList accounts, std::chrono::milliseconds bound);

    void forget();

signals:
    // A read has ended (answered or not), or every answer was forgotten.
    void answersChanged();

private:
    bool isReading(const QString &account) const;
    void startReading(const QString &account);

    Reader m_reader;
    QHash<QString, bool> m_answers;
    // Account → the round of answers its running read belongs to.
    QHash<QString, quint64> m_reading;
    quint64 m_round = 0;
    QThreadPool m_pool;
};
