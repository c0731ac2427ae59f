#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One line of a session file.
struct MessageRecord
{
    QString timestamp;
    QString author;
    QString body;
    bool isError = false;
    std::optional<QString> agentTarget;
    std::optional<QString> llmTarget;

    // The targets' keys are left out when absent, never written as null.
    QJsonObject toJson() const;
    // Needs the four always-present fields; other keys are ignored.
    static std::optional<MessageRecord> fromJson(const QJsonObject &object);
    // The compact line, without its line feed, with every "/" written "\/".
    // Nothing when a text is not valid UTF-16 (a lone surrogate).
    std::optional<QByteArray> encodedLine() const;

    friend bool operator==(const MessageRecord &, const MessageRecord &) = default;
};

// The plain-text record of the chat: one JSON Lines file per launch in the
// studio's "conversations" folder, one line per message, only ever appended.
// File-system failures are silent: the log is a convenience, never a reason
// for the chat to stop.
class DazerorConversationStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl sessionURL READ sessionURL NOTIFY sessionURLChanged)
    Q_PROPERTY(int totalSessions READ totalSessions NOTIFY totalSessionsChanged)
    Q_PROPERTY(int totalMessages READ totalMessages NOTIFY totalMessagesChanged)
    Q_PROPERTY(QString activeSessionID READ activeSessionID CONSTANT)

public:
    using Clock = std::function<QDateTime()>;

    explicit DazerorConversationStore(QObject *parent = nullptr);
    // The clock stamps the file name and every line.
    explicit DazerorConversationStore(Clock clock, QObject *parent = nullptr);

    // The folder of all session files: the folder table's conversations folder.
    static QString baseDir();

    QUrl sessionURL() const { return QUrl::fromLocalFile(m_sessionPath); }
    QString sessionPath() const { return m_sessionPath; }
    int totalSessions() const { return m_totalSessions; }
    int totalMessages() const { return m_totalMessages; }
    // The file name without ".jsonl"; the conversation id of captured turns.
    QString activeSessionID() const;

    // Appends one line stamped now. A record that cannot be encoded is dropped
    // and not counted; one that cannot reach the disk is still counted.
    void record(const QString &author, const QString &body, bool isError,
                const std::optional<QString> &agentTarget = std::nullopt,
                const std::optional<QString> &llmTarget = std::nullopt);

    Q_INVOKABLE void refreshCounts();
    // Every session file of the folder, newest first; empty when it cannot be listed.
    Q_INVOKABLE QList<QUrl> listSessions() const;

signals:
    void sessionURLChanged();
    void totalSessionsChanged();
    void totalMessagesChanged();

private:
    bool prepareFolder() const;
    QString makeSessionName() const;
    void createEmptySessionFile() const;
    bool appendLine(const QByteArray &line) const;
    std::optional<QStringList> sessionFileNames() const;
    int countLinesOfSessionFile() const;
    void setTotalSessions(int value);
    void setTotalMessages(int value);

    Clock m_clock;
    bool m_folderUsable = false;
    QString m_sessionPath;
    int m_totalSessions = 0;
    int m_totalMessages = 0;
};
