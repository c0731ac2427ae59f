#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

// Tagged capture of the conversation for training. While tags are set a
// capture session is open and every turn the chat engine reports, typed or
// spoken, goes as one JSON line to "voice-capture-<slug>-<local date>.jsonl"
// in the learning folder; the tags name the file, so sessions on one topic on
// one day share it. Nothing here is saved: every launch starts without tags.
class VoiceCaptureTagsService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(QString fileSlug READ fileSlug NOTIFY tagsChanged)
    // Null while no session is open.
    Q_PROPERTY(QVariant sessionID READ sessionIDValue NOTIFY sessionChanged)
    Q_PROPERTY(QVariant sessionStartedAt READ sessionStartedAtValue NOTIFY sessionChanged)
    Q_PROPERTY(int capturedTurnsThisSession READ capturedTurnsThisSession NOTIFY capturedTurnsThisSessionChanged)
    // Null until a write succeeds; outlives the session.
    Q_PROPERTY(QVariant lastCaptureURL READ lastCaptureURLValue NOTIFY lastCaptureURLChanged)
    // Null unless the last write failed.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    using Clock = std::function<QDateTime()>;

    // Tagged files are named by this many slug characters at most.
    static constexpr qsizetype maxSlugLength = 60;

    explicit VoiceCaptureTagsService(QObject *parent = nullptr);

    // The clock gives "ts" and the file's local date; tests move it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    virtual bool isCapturing() const;
    const QStringList &tags() const { return m_tags; }
    const std::optional<QString> &sessionID() const { return m_sessionID; }
    const std::optional<QDateTime> &sessionStartedAt() const { return m_sessionStartedAt; }
    int capturedTurnsThisSession() const { return m_capturedTurns; }
    const std::optional<QUrl> &lastCaptureURL() const { return m_lastCaptureURL; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // Opens a new session for a list that differs from the current tags (texts
    // trimmed, blanks dropped, order, case and repeats kept); the same list
    // keeps the open session. Nothing left ends the session.
    Q_INVOKABLE void setTags(const QStringList &tags);
    // What the user typed: split at ",", "+", "&" and " and ", and a single
    // phrase at its spaces.
    Q_INVOKABLE void setTagsFromString(const QString &text);
    Q_INVOKABLE void clear();
    // The tags as the file name shows them: lower case a–z, 0–9 and "-",
    // at most 60 characters, "untagged" when nothing is left.
    QString fileSlug() const;

    // speaker "user" or "assistant"; source "voice-mode" or "typed". Writes
    // only while capturing and for a text that is not blank.
    virtual void recordTurn(const QString &speaker, const std::optional<QString> &agentID, const QString &text,
                            const QString &source);

    static QStringList parseTags(const QString &text);
    static QString slugFor(const QStringList &tags);
    // Today's file for the slug at `now`, named by the local date; makes the
    // learning folder when it is missing.
    static QString fileFor(const QString &slug, const QDateTime &now);

signals:
    void isCapturingChanged();
    void tagsChanged();
    void sessionChanged();
    void capturedTurnsThisSessionChanged();
    void lastCaptureURLChanged();
    void lastErrorChanged();

private:
    QVariant sessionIDValue() const;
    QVariant sessionStartedAtValue() const;
    QVariant lastCaptureURLValue() const;
    QVariant lastErrorValue() const;
    void setLastError(const std::optional<QString> &error);
    void setCapturedTurns(int count);
    void setSession(const QStringList &tags, const std::optional<QString> &id, const std::optional<QDateTime> &start);

    QStringList m_tags;
    std::optional<QString> m_sessionID;
    std::optional<QDateTime> m_sessionStartedAt;
    int m_capturedTurns = 0;
    std::optional<QUrl> m_lastCaptureURL;
    std::optional<QString> m_lastError;
    Clock m_clock = &QDateTime::currentDateTimeUtc;
};
