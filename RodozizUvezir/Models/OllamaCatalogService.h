#pragma once

#include "OllamaModelOrder.h"
#include "OllamaTagsResponse.h"

#include "Core/LLM.h"
#include "Platform/LocalChatModel.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class ModelCatalogService;

// The Ollama models the studio can reach: this machine's server, three LAN
// machines and the cloud models offered through this machine's server. Each
// refresh probes the four servers one after another (GET "/api/tags", 5 s
// each at most), builds one record per listed model, adds the known cloud
// names when this machine answered, announces newer trained adapters and then
// publishes discoveredLLMs, hostReachability and lastRefreshAt, in that order;
// this machine's own listing is in place before the last of them.
//
// Nothing runs by itself: callers ask for every refresh. Refreshes may
// overlap; each publishes its own result, so the last to finish wins.
class OllamaCatalogService : public QObject
{
    Q_OBJECT
    // LLM values in the order of sortMode
    Q_PROPERTY(QVariantList discoveredLLMs READ discoveredLLMsForScreens NOTIFY discoveredLLMsChanged)
    // host id → whether its last probe succeeded; empty before the first refresh
    Q_PROPERTY(QVariantMap hostReachability READ hostReachabilityForScreens NOTIFY hostReachabilityChanged)
    // invalid before the first refresh
    Q_PROPERTY(QDateTime lastRefreshAt READ lastRefreshAtValue NOTIFY lastRefreshAtChanged)
    Q_PROPERTY(OllamaModelOrder::SortMode sortMode READ sortMode WRITE setSortMode NOTIFY sortModeChanged)
    // "● mac ○ windows ○ dera2 ○ peer3"
    Q_PROPERTY(QString reachableSummary READ reachableSummary NOTIFY hostReachabilityChanged)
    // Whether the free lane's latest end-to-end probe got a cloud model's
    // reply through this machine's daemon; false until a probe says so. The
    // cloud names in the list only say what the daemon offers, not that the
    // sign-in behind them works.
    Q_PROPERTY(bool cloudLaneWorks READ cloudLaneWorks NOTIFY cloudLaneWorksChanged)

public:
    using SortMode = OllamaModelOrder::SortMode;

    // One Ollama server of the host table.
    struct Host
    {
        QString id;
        QString display;
        QUrl baseURL;
        LLMLane lane;
        LLMHost llmHost;

        friend bool operator==(const Host &, const Host &) = default;
        friend size_t qHash(const Host &host, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, host.id, host.display, host.baseURL, host.lane, host.llmHost);
        }
    };

    struct ProbeResult
    {
        QString hostID;
        QList<LLM> models;
        bool reachable = false;
        // The server's own entries, sizes and families included.
        QList<OllamaTagsResponse::Model> listed;
    };

    static constexpr std::chrono::milliseconds probeDeadline{5000};

    explicit OllamaCatalogService(QObject *parent = nullptr);
    ~OllamaCatalogService() override;

    const QList<LLM> &discoveredLLMs() const { return m_discoveredLLMs; }
    const QMap<QString, bool> &hostReachability() const { return m_hostReachability; }
    std::optional<QDateTime> lastRefreshAt() const { return m_lastRefreshAt; }
    // What this machine's server listed at the last refresh, as it listed it;
    // nothing before the first refresh or when the server did not answer.
    const std::optional<QList<OllamaTagsResponse::Model>> &thisMachineListing() const { return m_thisMachineListing; }
    // The chat model of this machine that a feature asks (see LocalChatModel),
    // from the last refresh's listing; before the first refresh, none with
    // noServer, as for a server that did not answer.
    LocalChatModel::Choice thisMachineChatModel(const QString &preferredPrefix = {}) const;
    // A listing as the chat model rule reads it.
    static std::optional<QList<LocalChatModel::Installed>>
    installed(const std::optional<QList<OllamaTagsResponse::Model>> &listing);
    SortMode sortMode() const { return m_sortMode; }
    // Re-sorts the last refresh's models at once, without asking the servers;
    // the same mode again changes nothing.
    void setSortMode(SortMode mode);

    QVariantList discoveredLLMsForScreens() const;
    QVariantMap hostReachabilityForScreens() const;
    QDateTime lastRefreshAtValue() const { return m_lastRefreshAt.value_or(QDateTime()); }
    QString reachableSummary() const;
    bool cloudLaneWorks() const { return m_cloudLaneWorks; }
    // The outcome of a free-lane probe, whoever ran it.
    void recordCloudProbe(bool works);
    // Whether a cloud model can be used now, as the setup page's free lane
    // says: the last probe through this machine's Ollama worked, or the
    // cloud host itself lists models. Names in a listing alone do not count.
    bool cloudModelUsable() const { return m_cloudLaneWorks || listsCloudHostModel(m_discoveredLLMs); }
    static bool listsCloudHostModel(const QList<LLM> &models);

    // Never fails: a host that does not answer properly counts as unreachable.
    QCoro::Task<> refresh();
    // For screens, which cannot await.
    Q_INVOKABLE void startRefresh();

    // The Ollama server that serves a model, chosen by its host alone;
    // nothing for hosts that are not Ollama servers.
    static std::optional<QUrl> baseURL(const LLM &model);

    // mac, windows, dera2, peer3, in probe order; addresses from the endpoint table.
    static QList<Host> hosts();
    // Offered through this machine's server when it answers, in this order.
    static const QStringList &knownCloudModels();
    // Served by Ollama's cloud rather than installed: on the cloud host, or
    // a name whose tag is "cloud" or ends in "-cloud", as the daemons list them.
    static bool isCloudModel(const LLM &model);

    // The rules of the list, public so they can be checked on their own.
    static QList<LLM> sorted(const QList<LLM> &models, SortMode mode);
    static bool isRotationAdapter(const QString &name);
    // "_mac_local", "ollama_local", "ollama_dera2", "ollama_peer3"; "ollama_unknown" otherwise.
    static QString providerKey(const QString &hostID);
    // Posts "dazeror.trainedAdapterUpdated" at once for every agent prefix
    // whose newest model name (the greatest) differs from the previous one.
    static void detectAndNotifyNewerTrainedAdapters(const QList<LLM> &previous, const QList<LLM> &current);

    // One probe and its records; `catalog` gives memory needs.
    static QCoro::Task<ProbeResult> probeHost(Host host, const ModelCatalogService &catalog);

signals:
    void discoveredLLMsChanged();
    void hostReachabilityChanged();
    void lastRefreshAtChanged();
    void sortModeChanged();
    void cloudLaneWorksChanged();

private:
    // Tests publish a host reachability through it without probing.
    friend class OllamaCatalogTestSeam;
    void setDiscoveredLLMs(const QList<LLM> &models);
    void setHostReachability(const QMap<QString, bool> &reachability);
    void setLastRefreshAt(const QDateTime &when);

    QList<LLM> m_discoveredLLMs;
    QMap<QString, bool> m_hostReachability;
    std::optional<QDateTime> m_lastRefreshAt;
    std::optional<QList<OllamaTagsResponse::Model>> m_thisMachineListing;
    SortMode m_sortMode = SortMode::latest;
    // The merged list of the last refresh before sorting, for re-sorting.
    QList<LLM> m_rawLLMs;
    bool m_cloudLaneWorks = false;
};
