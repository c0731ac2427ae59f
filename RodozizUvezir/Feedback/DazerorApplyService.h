#pragma once

#include "DazerorRuntime/CancelToken.h"
#include "DazerorRuntime/Expected.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>

// Hands one feedback note and the studio's sources to an outside coding
// session through a file inbox and waits for its answer of whole-file
// replacements. Requests go to "inbox", answers appear in "outbox", and both
// end in "processed". The answering side is another process of this user,
// so the folders are private to the user.
class DazerorApplyService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QDateTime lastResponseAt READ lastResponseAt NOTIFY lastResponseAtChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    using Clock = std::function<QDateTime()>;

    struct Request
    {
        QString id;
        QDateTime createdAt;
        QString appName;
        QString appPath;
        QString sourceRoot;
        QString projectRoot;
        QString feedback;
        QString routedTo;
        double markerX = 0;
        double markerY = 0;
        QString sourceBundle;
        QString buildScript;
        QString responseFormat;

        QJsonObject toJson() const;
    };

    static inline const QString errorDomain = QStringLiteral("DazerorApply");
    static constexpr int timedOutCode = 1;
    static constexpr int requestNotWrittenCode = 2;
    static constexpr int answerUnreadableCode = 3;
    static constexpr int cancelledCode = -999;
    // An answer holds whole source files; one larger than this is no answer.
    static constexpr qint64 maxAnswerBytes = 64 * 1024 * 1024;
    static bool isCancellation(const Dazeror::LaneError &error) { return error.code == cancelledCode; }

    // The routing note for `routedTo` followed by the answer rules.
    static QString responseFormat(const QString &routedTo);
    static QString timeoutDescription(const QString &routedTo, double timeoutSeconds);

    // `inboxRoot` holds "inbox-dazeror-design"; the studio's apply-inbox folder by default.
    explicit DazerorApplyService(const QString &inboxRoot = {}, QObject *parent = nullptr);

    bool isPolling() const { return m_isPolling; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    int pendingCount() const { return m_pendingCount; }
    QDateTime lastResponseAt() const { return m_lastResponseAt; }
    QString lastError() const { return m_lastError; }

    QString inboxBase() const { return m_inboxBase; }
    QString inboxDir() const;
    QString outboxDir() const;
    QString processedDir() const;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The answer's text, or an error of the "DazerorApply" domain; a
    // cancellation through `cancel` is reported as such.
    QCoro::Task<Dazeror::Expected<QString>> submitAndAwait(QString feedback, QString routedTo, double markerX,
                                                           double markerY, QString sourceBundle,
                                                           QString sourceRoot, QString projectRoot,
                                                           double timeout, double pollInterval,
                                                           Dazeror::CancelToken cancel = {});

signals:
    void isPollingChanged();
    void elapsedSecondsChanged();
    void pendingCountChanged();
    void lastResponseAtChanged();
    void lastErrorChanged();

private:
    void ensureDirs();
    void refreshPendingCount();
    void startElapsedTimer();
    void setPolling(bool polling);
    void endPolling();

    QString m_inboxBase;
    bool m_isPolling = false;
    int m_elapsedSeconds = 0;
    int m_pendingCount = 0;
    QDateTime m_lastResponseAt;
    QString m_lastError;
    bool m_queueAccessEnabled = false;
    QTimer m_elapsedTimer;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
