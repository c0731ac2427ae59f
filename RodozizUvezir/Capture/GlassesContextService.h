#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QFileSystemWatcher;

// What a glasses companion heard and saw, folded from the realtime records it
// appends to "glasses-realtime-*.jsonl" files in the learning folder, and
// offered to the agents' prompts for 60 s after the latest record.
//
// The files are outside input of any size. They are listed and read on a
// worker, never on the main thread, and only their newest part is read: the
// context keeps the latest records alone, so older history is skipped rather
// than read and thrown away. Nothing waits for a read; `rescanned` tells when
// one has been folded in.
class GlassesContextService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecent READ isRecent NOTIFY isRecentChanged)
    Q_PROPERTY(bool isAttached READ isAttached NOTIFY isAttachedChanged)
    Q_PROPERTY(QVariantMap context READ contextForQml NOTIFY contextChanged)
public:
    struct Context
    {
        QStringList lastTranscriptChunks; // oldest first, at most 10
        QStringList lastFrameCaptions;    // oldest first, at most 20
        std::optional<QString> lastSessionDigest;
        std::optional<QString> lastTopic;
        std::optional<QString> lastSessionDir;
        std::optional<QDateTime> updatedAt;
        int totalIngested = 0;

        friend bool operator==(const Context &, const Context &) = default;
        QJsonObject toJson() const;
        static Context fromJson(const QJsonObject &object);
    };

    static constexpr std::chrono::seconds freshness{60};
    static constexpr qsizetype maxTranscriptChunks = 10;
    static constexpr qsizetype maxFrameCaptions = 20;
    // At most this much of a file is read at once: the newest part of what it
    // gained, from its first whole line.
    static constexpr qint64 maxReadBytes = 1024 * 1024;

    // What one read of the folder found, made on the worker.
    struct FileRead
    {
        QString name;
        qint64 offset = 0; // how far the file has now been read
        QList<QJsonObject> records;
    };
    struct FolderRead
    {
        QStringList paths; // the glasses files, in name order
        QList<FileRead> files;
    };
    // Lists the folder and reads each glasses file from its offset (from its
    // newest part when more is new than maxReadBytes). Pure file work.
    static FolderRead readFolder(const QString &learningDir, const QHash<QString, qint64> &offsets);

    // The folder is only remembered here; attach reads and watches it.
    explicit GlassesContextService(const QString &learningDir = QString(), QObject *parent = nullptr);
    ~GlassesContextService() override;

    // The first call starts a rescan of the folder and watches it; later
    // calls do nothing. Returns at once.
    void attach();
    void detach();
    // Starts reading whatever the glasses files gained since they were last
    // read; a call while a read runs makes one more read follow it.
    void refresh();

    const Context &context() const { return m_context; }
    bool isAttached() const { return m_attached; }
    QString learningDir() const { return m_learningDir; }
    // The latest record is less than 60 s old.
    virtual bool isRecent() const;
    // The prompt block of the recent context; "" when it is not recent.
    virtual QString contextPrefix() const;

    static QStringList chunkTranscript(const QString &transcript);

    // Tests set the time and shorten the freshness.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setFreshness(std::chrono::milliseconds freshness) { m_freshness = freshness; }

signals:
    void isRecentChanged();
    void isAttachedChanged();
    void contextChanged();
    // The reads asked for so far have all been folded in.
    void rescanned();

private:
    void rescanAll();
    QCoro::Task<> readUntilCaughtUp();
    void fold(const FolderRead &read);
    void startDirectoryWatch();
    void watchFiles(const QStringList &paths);
    // Folds one record into `context`; false for a record of another kind.
    bool ingest(Context &context, const QJsonObject &record) const;
    void reportRecency();
    QVariantMap contextForQml() const;

    QString m_learningDir;
    Context m_context;
    bool m_attached = false;
    QPointer<QFileSystemWatcher> m_watcher;
    QHash<QString, qint64> m_lastReadOffsets;
    bool m_reading = false;
    bool m_readAgain = false;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    std::chrono::milliseconds m_freshness = freshness;
    bool m_reportedRecent = false;
    QTimer m_staleTimer;
};
