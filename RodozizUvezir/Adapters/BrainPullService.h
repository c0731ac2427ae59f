#pragma once

#include "Platform/Async.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Keeps this machine's copy of an agent's trained model ("o-<agent id>:latest")
// as new as the training host's (Zode1). A run asks both Ollama servers when
// their copies were last modified and, when the training host's is newer,
// pulls it with `ollama pull <training host>:11434/<model>`. One instance per
// soul dashboard sheet; confined to the main thread. Absent texts are null
// strings, absent dates invalid ones.
class BrainPullService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPulling READ isPulling NOTIFY isPullingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QDateTime lastPullAt READ lastPullAt NOTIFY lastPullAtChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QDateTime macModifiedAt READ macModifiedAt NOTIFY macModifiedAtChanged)
    Q_PROPERTY(QDateTime zode1ModifiedAt READ zode1ModifiedAt NOTIFY zode1ModifiedAtChanged)
    Q_PROPERTY(QDateTime effectiveTrainedAt READ effectiveTrainedAt NOTIFY effectiveTrainedAtChanged)
public:
    // How long one `ollama pull` may run before it is terminated.
    static constexpr std::chrono::seconds defaultPullTimeLimit{900};
    // How long each "/api/tags" question may take.
    static constexpr std::chrono::seconds tagsDeadline{5};

    using Clock = std::function<QDateTime()>;

    explicit BrainPullService(QObject *parent = nullptr);
    ~BrainPullService() override;

    bool isPulling() const { return m_isPulling; }
    QString status() const { return m_status; }
    QDateTime lastPullAt() const { return m_lastPullAt; }
    QString lastError() const { return m_lastError; }
    QDateTime macModifiedAt() const { return m_macModifiedAt; }
    QDateTime zode1ModifiedAt() const { return m_zode1ModifiedAt; }
    // The later of the two times (the training host's when they are equal),
    // whichever is known when only one is, invalid when neither is.
    QDateTime effectiveTrainedAt() const;

    // Pulls at once and then again `intervalSeconds` after each run ends,
    // until stopped or the service is gone. Replaces any earlier auto-pull.
    Q_INVOKABLE void startAutoPull(const QString &agentID, quint64 intervalSeconds);
    Q_INVOKABLE void stopAutoPull();
    // For screens, which cannot await a run.
    Q_INVOKABLE void requestPull(const QString &agentID);

    // One compare-and-pull run; returns at once, changing nothing, while
    // another run is in progress. Never fails: the outcome is published state.
    QCoro::Task<> pullLatest(QString agentID);

    // "o-<agent id>:latest", letter case kept.
    static QString modelTag(const QString &agentID);
    // "<host>:<port>" of an Ollama address, the port 11434 when it names none.
    static QString pullTarget(const QUrl &ollamaAddress);
    // A pull log that means the target could not be reached at all.
    static bool isUnreachableLog(const QString &log);

    // Seams for tests.
    void setPullTimeLimit(std::chrono::milliseconds limit) { m_pullTimeLimit = limit; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void isPullingChanged();
    void statusChanged();
    void lastPullAtChanged();
    void lastErrorChanged();
    void macModifiedAtChanged();
    void zode1ModifiedAtChanged();
    void effectiveTrainedAtChanged();

private:
    struct PullOutcome
    {
        bool succeeded = false;
        QString log;
    };

    static QCoro::Task<PullOutcome> pullFromZode1(QString modelName, std::chrono::milliseconds limit,
                                                  CancelToken cancel);
    static QCoro::Task<PullOutcome> runOllamaPull(QString target, std::chrono::milliseconds limit,
                                                  CancelToken cancel);
    static QCoro::Task<std::optional<QDateTime>> fetchModifiedAt(QUrl host, QString model,
                                                                 CancelToken cancel);
    static QCoro::Task<> autoPullLoop(QPointer<BrainPullService> service, QString agentID,
                                      std::chrono::seconds interval, CancelToken token);

    QDateTime now() const;
    QString relative(const QDateTime &instant) const;
    QString newerStatus() const;

    void setPulling(bool pulling);
    void setStatus(const QString &status);
    void setLastPullAt(const QDateTime &at);
    void setLastError(const QString &error);
    void setMacModifiedAt(const std::optional<QDateTime> &at);
    void setZode1ModifiedAt(const std::optional<QDateTime> &at);

    bool m_isPulling = false;
    QString m_status;
    QDateTime m_lastPullAt;
    QString m_lastError;
    QDateTime m_macModifiedAt;
    QDateTime m_zode1ModifiedAt;

    std::chrono::milliseconds m_pullTimeLimit = defaultPullTimeLimit;
    Clock m_clock;
    // Cancelled when the service goes away: stops its network questions and
    // terminates a pull still running.
    CancelToken m_lifetime;
    bool m_closing = false;
    std::optional<CancelToken> m_autoPull;
};
