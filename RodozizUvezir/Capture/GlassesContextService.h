#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QFileSystemWatcher;

// What a glasses companion heard and saw, folded from the realtime records it
// appends to "glasses-realtime-*.jsonl" files in the learning folder, and
// offered to the agents' prompts for 60 s after the latest record.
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

    // The folder is only remembered here; attach reads and watches it.
    explicit GlassesContextService(const QString &learningDir = QString(), QObject *parent = nullptr);
    ~GlassesContextService() override;

    // The first call rescans the folder and starts watching it; later calls do nothing.
    void attach();
    void detach();
    // Reads whatever the glasses files gained since they were last read.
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

private:
    QStringList glassesFiles() const;
    void rescanAll();
    void startDirectoryWatch();
    void watchFiles(const QStringList &paths);
    void ingestNewLines(const QString &path);
    void ingest(const QJsonObject &record);
    void reportRecency();
    QVariantMap contextForQml() const;

    QString m_learningDir;
    Context m_context;
    bool m_attached = false;
    QPointer<QFileSystemWatcher> m_watcher;
    QHash<QString, qint64> m_lastReadOffsets;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    std::chrono::milliseconds m_freshness = freshness;
    bool m_reportedRecent = false;
    QTimer m_staleTimer;
};
