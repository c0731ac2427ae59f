#pragma once

#include "Core/LLM.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class OllamaCatalogService;

// Frees the disk that superseded training snapshots take in this machine's
// Ollama: for each agent's snapshot prefix it keeps the newest two tags (by
// name) and removes the rest with `ollama rm`. It runs at start-up and on
// every "dazeror.trainedAdapterUpdated"; a run that removed something
// refreshes the catalog and posts "dazerorAdaptersPruned" with "deleted",
// "freedBytes" and "reason". One run at a time: a trigger during a run is
// dropped. Confined to the main thread; absent texts are null strings.
class AdapterPruneService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPruning READ isPruning NOTIFY isPruningChanged)
    Q_PROPERTY(QDateTime lastPruneAt READ lastPruneAt NOTIFY lastPruneAtChanged)
    Q_PROPERTY(QString lastPruneSummary READ lastPruneSummary NOTIFY lastPruneSummaryChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int keepPerAgent READ keepPerAgent WRITE setKeepPerAgent NOTIFY keepPerAgentChanged)

public:
    static constexpr int defaultKeepPerAgent = 2;
    // How long one `ollama rm` may run before it is ended and counts as failed.
    static constexpr std::chrono::seconds defaultRemoveDeadline{60};
    // The reason the start-up run carries, and that of a run on a new adapter.
    static inline const QString startupReason = QStringLiteral("app startup");
    static inline const QString newAdapterReason = QStringLiteral("new adapter arrived");

    // The snapshot prefixes, matched ignoring letter case, in this order.
    static const QStringList &trainedPrefixes();

    explicit AdapterPruneService(QObject *parent = nullptr);
    ~AdapterPruneService() override;

    bool isPruning() const { return m_isPruning; }
    QDateTime lastPruneAt() const { return m_lastPruneAt; }
    QString lastPruneSummary() const { return m_lastPruneSummary; }
    QString lastError() const { return m_lastError; }
    int keepPerAgent() const { return m_keepPerAgent; }
    void setKeepPerAgent(int keep);

    // Links the catalog weakly and starts answering new-adapter posts with a
    // run each, started after the post returns.
    void attach(OllamaCatalogService *catalog);
    // One run; returns at once, changing nothing, while another runs. The
    // reason only travels into the post.
    QCoro::Task<> runOnce(QString reason);

    // The tags of this machine's models, past the newest `keep` of each
    // prefix (by whole name, greatest first), prefix by prefix.
    static QStringList tagsToRemove(const QList<LLM> &models, int keep);
    // Bytes a tag is thought to free: its memory need on this machine's list
    // when that is a positive number, else by its name: 9 GB for a ":14b"
    // tag, 0.5 GB for a "dazeror" one, 0.1 GB for any other.
    static qint64 estimateSize(const QString &tag, const QList<LLM> &models);
    // "Pruned 2 old training snapshots · freed 4.7 GB"
    static QString summary(int count, qint64 freedBytes);

    // Seams for tests.
    void setRemoveDeadline(std::chrono::milliseconds deadline) { m_removeDeadline = deadline; }
    // Where the `ollama` tool is looked for; OllamaTool's places when unset.
    void setToolCandidates(const QStringList &paths) { m_toolCandidates = paths; }

signals:
    void isPruningChanged();
    void lastPruneAtChanged();
    void lastPruneSummaryChanged();
    void lastErrorChanged();
    void keepPerAgentChanged();

private:
    QCoro::Task<bool> runOllamaRm(QString tool, QString tag);
    QStringList toolCandidates() const;
    void setPruning(bool pruning);
    void setLastPruneAt(const QDateTime &at);
    void setLastPruneSummary(const QString &summary);
    void setLastError(const QString &error);

    bool m_isPruning = false;
    QDateTime m_lastPruneAt;
    QString m_lastPruneSummary;
    QString m_lastError;
    int m_keepPerAgent = defaultKeepPerAgent;
    QPointer<OllamaCatalogService> m_catalog;
    QMetaObject::Connection m_adapterUpdatedObserver;
    std::chrono::milliseconds m_removeDeadline = defaultRemoveDeadline;
    std::optional<QStringList> m_toolCandidates;
};
