#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class ProfileStore;
struct Session;

// The training log: one compact JSON line per answered chat turn, capability
// gap and finished design session, in UTC day files of the studio's own
// folder, and the same bytes in the training corpus while the user agrees to
// contribute. Identities reach the files only as SHA-256 hashes. The chat
// engine, the reply actions, the design session recorder and the capture
// browser are its callers; the writers return the local file written, or
// nothing, and report failures through `lastError`.
class CaptureService : public QObject
{
    Q_OBJECT
    // Lines of today's local chat-turn file, decodable or not.
    Q_PROPERTY(int capturesTodayCount READ capturesTodayCount NOTIFY capturesTodayCountChanged)
    // The last successful local write of a turn, gap or session; null before.
    Q_PROPERTY(QVariant lastWriteAt READ lastWriteAtValue NOTIFY lastWriteAtChanged)
    // The last failed write's message; null after a success.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)

public:
    // One capture line; the field names are the JSON keys.
    struct CaptureRecord
    {
        QString ts;
        QString source;
        QString agent;
        QString user_hash;
        QString prompt;
        QString response;
        bool artifact_present = false;
        QString feedback;
        QString conversation_id;
        bool trainable_signal = true;
        double weight = 1.0;

        friend bool operator==(const CaptureRecord &, const CaptureRecord &) = default;
        QJsonObject toJson() const;
        // Ten keys required with their types; "weight" may be missing (1.0).
        // Other keys are ignored.
        static std::optional<CaptureRecord> fromJson(const QJsonObject &object);
    };

    using Clock = std::function<QDateTime()>;
    // Called with the file between a rewrite's read and its replace.
    using RewriteHook = std::function<void(const QString &path)>;
    using GapFunction = std::function<bool(const QString &reply)>;
    using RecordTransform = std::function<std::optional<CaptureRecord>(const CaptureRecord &)>;

    explicit CaptureService(QObject *parent = nullptr);

    // The clock gives "ts", the day files and "yesterday"; UTC instants.
    void setClock(Clock clock);
    // The clock's present moment, in UTC.
    QDateTime currentTime() const { return now(); }
    void setRewriteHook(RewriteHook hook);

    // Held weakly. Without it nothing is recorded.
    void attachProfileStore(ProfileStore *profileStore);
    ProfileStore *profileStore() const;

    int capturesTodayCount() const { return m_capturesTodayCount; }
    const std::optional<QDateTime> &lastWriteAt() const { return m_lastWriteAt; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // "captures" in the studio's folder, and the learning folder of the agent data tree.
    static QString localCapturesDir();
    static QString corpusDir();
    // The UTC calendar day of an instant, "yyyy-MM-dd".
    static QString dateStamp(const QDateTime &instant);
    static QString localPath(const QDateTime &instant);
    static QString corpusPath(const QDateTime &instant);
    static QString localGapPath(const QDateTime &instant);
    static QString corpusGapPath(const QDateTime &instant);
    static QString designSessionLocalPath(const QDateTime &instant);
    static QString designSessionCorpusPath(const QDateTime &instant);

    // One record as one line with its line feed: compact, keys sorted.
    static QByteArray encodeJSONL(const CaptureRecord &record);

    // A chat turn; `feedback` absent is written as "none".
    virtual std::optional<QString> record(const QString &agent, const QString &prompt, const QString &response,
                                          bool artifactPresent, const QString &conversationID,
                                          const std::optional<QString> &feedback, const QString &source,
                                          double weight);
    // At most `limit` records of today's and yesterday's chat-turn files,
    // newest first; equal times keep today's file first, then line order.
    QList<CaptureRecord> recentCaptures(int limit) const;
    Q_INVOKABLE void refreshTodayCount();

    // Whether a reply reads as a refusal for want of a capability: through an
    // installed function when there is one (tests script gaps with it), else
    // by the marker phrases.
    static bool looksLikeCapabilityGap(const QString &reply);
    // An empty function restores the marker phrases.
    static void setCapabilityGapFunction(GapFunction function);
    // The first domain whose keyword occurs in prompt and reply, else "general".
    static QString inferGapDomain(const QString &prompt, const QString &response);
    virtual std::optional<QString> recordGap(const QString &agent, const QString &prompt, const QString &response,
                                             const QString &conversationID);

    // Sets the label ("none", "up", "down", "saved") on every record of today's
    // files with that conversation and exactly that reply; the corpus copy
    // also gets weight 1.0. Changes no published value.
    virtual void updateFeedback(const QString &conversationID, const QString &response, const QString &feedback);
    // Drops every record with that "ts" and exactly that reply from today's
    // and yesterday's local files; the corpus is never touched.
    virtual void deleteCapture(const QString &ts, const QString &response);
    // The whole session as one line of its own field names.
    virtual std::optional<QString> captureDesignSession(const Session &session);

    // The consent rule, read afresh: a profile whose "contribute" flag is true.
    bool shouldWriteCorpus() const;

signals:
    void capturesTodayCountChanged();
    void lastWriteAtChanged();
    void lastErrorChanged();

private:
    QVariant lastWriteAtValue() const;
    QVariant lastErrorValue() const;
    QDateTime now() const;
    QString storedConversationID(const QString &conversationID) const;
    // Appends to the local file and, with consent, to the corpus file, then
    // publishes the outcome. The local file on success.
    std::optional<QString> writeLine(const QByteArray &line, const QString &localFile, const QString &corpusFile,
                                     const QDateTime &moment);
    void rewriteFile(const QString &path, const RecordTransform &transform);
    void setCapturesTodayCount(int count);
    void setLastWriteAt(const QDateTime &moment);
    void setLastError(const std::optional<QString> &message);

    Clock m_clock;
    RewriteHook m_rewriteHook;
    QPointer<ProfileStore> m_profileStore;
    int m_capturesTodayCount = 0;
    std::optional<QDateTime> m_lastWriteAt;
    std::optional<QString> m_lastError;
};
