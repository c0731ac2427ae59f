#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>


// A named rank for an agent's latest evaluation score.
struct AgentTier
{
    Q_GADGET
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariant score READ scoreValue)
public:
    int number = 0;
    QString title;
    std::optional<double> score;

    QVariant scoreValue() const { return score ? QVariant(*score) : QVariant(); }
    bool operator==(const AgentTier &) const = default;
};

// One trained adapter of the recent list.
struct AdapterEntry
{
    Q_GADGET
public:
    enum class Lane { mac, zode1 };
    Q_ENUM(Lane)

    QString id;
    QString modelName;
    // The parsed training date, else the install or discovery date; absent
    // when none of them could be read (such an entry sorts last).
    std::optional<QDateTime> trainingDate;
    // The training date exactly as recorded.
    std::optional<QString> trainingDateRaw;
    std::optional<qint64> sampleCount;
    Lane lane = Lane::zode1;
    QString adapterPath;

    // "mac" and "zode1".
    static QString laneRawValue(Lane lane);

    bool operator==(const AdapterEntry &) const = default;
};

Q_DECLARE_METATYPE(AgentTier)
Q_DECLARE_METATYPE(AdapterEntry)

// How far the Designer's own training has come, from files alone: one status
// line, the adapter counts, the twelve newest trained adapters and each
// agent's evaluation tier. Reads only when `refresh` runs: the small record
// files on the caller's turn, the capture logs of the last seven days (which
// grow with every session) away from it, so their count and the label that
// depends on it follow a moment later. Every unusable input turns into its
// neutral value.
class DesignerAdapterStatusService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime latestAdapterDate READ latestAdapterDate NOTIFY statusChanged)
    Q_PROPERTY(int adapterCount READ adapterCount NOTIFY statusChanged)
    Q_PROPERTY(int trainingSampleCount READ trainingSampleCount NOTIFY statusChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    // The model name, or an empty text when no adapter is installed.
    Q_PROPERTY(QString activeAdapter READ activeAdapterText NOTIFY statusChanged)
    Q_PROPERTY(int recentCount READ recentCount NOTIFY statusChanged)
    Q_PROPERTY(int macAdapterCount READ macAdapterCount NOTIFY statusChanged)
    Q_PROPERTY(int ollamaAdapterCount READ ollamaAdapterCount NOTIFY statusChanged)
    Q_PROPERTY(bool appleAIAvailable READ appleAIAvailable NOTIFY statusChanged)
    // Agent id to score, and agent id to date.
    Q_PROPERTY(QVariantMap perChildEvalScore READ perChildEvalScoreMap NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap perChildEvalDate READ perChildEvalDateMap NOTIFY statusChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int recentLimit = 12;
    // No more of one day's capture log is counted.
    static constexpr qint64 maxCaptureFileBytes = 64 * 1024 * 1024;
    // The agents whose evaluation files are read, in reading order.
    static const QStringList evaluatedAgents;

    explicit DesignerAdapterStatusService(Clock clock = {}, QObject *parent = nullptr);

    QDateTime latestAdapterDate() const { return m_latestAdapterDate.value_or(QDateTime()); }
    int adapterCount() const { return m_adapterCount; }
    int trainingSampleCount() const { return m_trainingSampleCount; }
    QString statusLabel() const { return m_statusLabel; }
    const std::optional<QString> &activeAdapter() const { return m_activeAdapter; }
    QString activeAdapterText() const { return m_activeAdapter.value_or(QString()); }
    const QList<AdapterEntry> &recentlyDiscovered() const { return m_recentlyDiscovered; }
    int recentCount() const { return int(m_recentlyDiscovered.size()); }
    int macAdapterCount() const { return int(m_macRecords.size()); }
    int ollamaAdapterCount() const { return int(m_ollamaRecords.size()); }
    bool appleAIAvailable() const { return m_appleAIAvailable; }
    const QHash<QString, double> &perChildEvalScore() const { return m_evalScores; }
    const QHash<QString, QDateTime> &perChildEvalDate() const { return m_evalDates; }
    QVariantMap perChildEvalScoreMap() const;
    QVariantMap perChildEvalDateMap() const;

    // Re-reads every input and republishes; the capture count follows.
    Q_INVOKABLE void refresh();
    // A capture count is under way away from the window.
    bool isCountingCaptures() const { return m_countsUnderWay > 0; }
    // The non-empty lines of the files, each read up to maxCaptureFileBytes;
    // a file that is missing, no regular file or not UTF-8 counts 0. Pure
    // file work, for a worker thread.
    static int countCaptureLines(const QStringList &paths);
    // Tier 0 "Untrained" for an agent without a score; the id's letter case is ignored.
    Q_INVOKABLE AgentTier tierForAgent(const QString &agent) const;
    static AgentTier tierFor(std::optional<double> score);
    // Whether the on-device model answers now, as its service publishes it;
    // refreshes only when the value changes.
    Q_INVOKABLE void updateAppleAIState(bool available);

    // The folders read, for tests and outside observers.
    static QString adaptersDir();
    static QString learningDir();
    static QString evalDir();

signals:
    void statusChanged();
    // A capture count started by refresh has landed.
    void capturesCounted();

private:
    struct OllamaRecord
    {
        QString name;
        std::optional<QDateTime> installedAt;
        QString sourceDir;
        std::optional<QString> trainingDate;
        std::optional<qint64> sampleCount;
    };
    struct MacRecord
    {
        QString name;
        std::optional<QString> trainingDate;
        std::optional<qint64> sampleCount;
        std::optional<QString> baseModel;
        QString adapterPath;
        std::optional<QDateTime> discoveredAt;
    };

    void readPerChildEvals();
    // False when the folder cannot be listed.
    bool readAdapterFolder();
    QStringList recentCaptureFiles() const;
    QCoro::Task<> countRecentCaptures();
    void readInstalledAdapters();
    void readMacAdapters();
    void rebuildRecentlyDiscovered();
    std::optional<QDateTime> mostRecentTrainingDate() const;
    QString labelFor(int total) const;
    QDateTime now() const;

    Clock m_clock;
    // Only the count of the latest refresh lands.
    int m_countGeneration = 0;
    int m_countsUnderWay = 0;
    bool m_folderReadable = false;
    std::optional<QDateTime> m_latestAdapterDate;
    int m_adapterCount = 0;
    int m_trainingSampleCount = 0;
    QString m_statusLabel = QStringLiteral("Designer · no training yet");
    std::optional<QString> m_activeAdapter;
    QList<AdapterEntry> m_recentlyDiscovered;
    bool m_appleAIAvailable = false;
    QHash<QString, double> m_evalScores;
    QHash<QString, QDateTime> m_evalDates;
    QList<OllamaRecord> m_ollamaRecords;
    QList<MacRecord> m_macRecords;
};
