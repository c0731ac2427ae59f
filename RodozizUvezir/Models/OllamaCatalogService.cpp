/*
 * Builds the list of Ollama models reachable from four fixed hosts and publishes it with each
 * host's reachability. A refresh awaits one probe per host in table order, turns each listed model
 * into an LLM record, and adds the known cloud names only when this machine answered. It announces
 * a changed newest adapter before the service's state changes. A second lookup turns a record's
 * host back into a server address. Provider keys and cloud classification are derived from host
 * ids and name tags alone.
 */
#include "OllamaCatalogService.h"

#include "ModelCatalogService.h"
#include "ModelServerRequest.h"
#include "TrainedAdapterNames.h"

#include "Core/NotificationNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UrlPath.h"

#include "DazerorRuntime/TextOrder.h"

#include <QPointer>

#include <algorithm>

namespace {

// Both the host id of this machine in the table and a key of the provider table, so the two must
// stay equal.
const QString thisMachineID = QStringLiteral("mac");
// Posted as the previous name when a prefix had no model before, so the notification always
// carries a string.
const QString noPreviousModel = QStringLiteral("<none>");

// Nothing when the catalog has no entry for the name; otherwise the entry's own memory figure,
// which may itself be empty.
std::optional<double> memoryNeed(const ModelCatalogService &catalog, const QString &name)
{
    const auto entry = catalog.entryForName(name);
    return entry ? entry->requiredMemoryGB : std::nullopt;
}

// The id joins host id and name, e.g. "windows:llama3". A name with a colon and "-cloud" anywhere
// goes to the free lane but keeps its host; "nemotron-3-super:cloud" has no "-cloud" and keeps the
// host's lane.
LLM listedModelRecord(const OllamaCatalogService::Host &host, const OllamaTagsResponse::Model &listed,
                      const ModelCatalogService &catalog)
{
    const bool cloudTag = listed.name.contains(QLatin1Char(':')) && listed.name.contains(QLatin1String("-cloud"));
    return LLM(host.id + QLatin1Char(':') + listed.name, listed.name, cloudTag ? LLMLane::free : host.lane,
               host.llmHost, OllamaCatalogService::providerKey(host.id),
               TrainedAdapterNames::isTrainedModelName(listed.name), memoryNeed(catalog, listed.name),
               listed.modifiedAt);
}

// Every known cloud name is attached to this machine, with the free lane, provider key
// "_mac_local" and no trained flag.
LLM knownCloudRecord(const QString &name, const ModelCatalogService &catalog)
{
    return LLM(thisMachineID + QLatin1Char(':') + name, name, LLMLane::free, LLMHost::mac,
               OllamaCatalogService::providerKey(thisMachineID), false, memoryNeed(catalog, name));
}

// The greatest name among the models of one prefix (compared in lower case).
std::optional<QString> newestWithPrefix(const QList<LLM> &models, const QString &lowerPrefix)
{
    // The prefix match ignores case, but the comparison uses the names as written, through
    // TextOrder.
    std::optional<QString> newest;
    for (const LLM &model : models) {
        if (model.name.toLower().startsWith(lowerPrefix) && (!newest || Dazeror::TextOrder::less(*newest, model.name)))
            newest = model.name;
    }
    return newest;
}

} // namespace

OllamaCatalogService::OllamaCatalogService(QObject *parent)
    : QObject(parent)
{
}

OllamaCatalogService::~OllamaCatalogService() = default;

// Built anew on each call; this order is both the probe order and the summary order.
QList<OllamaCatalogService::Host> OllamaCatalogService::hosts()
{
    return {
        {thisMachineID, QStringLiteral("this machine"), Endpoints::url(Endpoints::ollamaMac), LLMLane::local,
         LLMHost::mac},
        {QStringLiteral("windows"), QStringLiteral("zode1 windows"), Endpoints::url(Endpoints::ollamaWindows),
         LLMLane::local, LLMHost::ollamaLocal},
        {QStringLiteral("dera2"), QStringLiteral("dera2 desktop"), Endpoints::url(Endpoints::ollamaDera2),
         LLMLane::local, LLMHost::ollamaDera2},
        {QStringLiteral("peer3"), QStringLiteral("peer3 desktop"), Endpoints::url(Endpoints::ollamaPeer3),
         LLMLane::local, LLMHost::ollamaPeer3},
    };
}

const QStringList &OllamaCatalogService::knownCloudModels()
{
    static const QStringList names = {
        QStringLiteral("kimi-k2:1t-cloud"),      QStringLiteral("deepseek-v3.1:671b-cloud"),
        QStringLiteral("qwen3-coder:480b-cloud"), QStringLiteral("gpt-oss:120b-cloud"),
        QStringLiteral("gpt-oss:20b-cloud"),      QStringLiteral("gemma3:27b-cloud"),
        QStringLiteral("nemotron-3-super:cloud"),
    };
    return names;
}

bool OllamaCatalogService::isCloudModel(const LLM &model)
{
    // Only the text after the last colon counts. "gpt-oss:20b-cloud" gives tag "20b-cloud", which
    // is cloud; "llama3" has no colon, so the tag is empty and the model is not cloud.
    if (model.host == LLMHost::ollamaCloud)
        return true;
    const qsizetype colon = model.name.lastIndexOf(QLatin1Char(':'));
    const QStringView tag = colon < 0 ? QStringView() : QStringView(model.name).mid(colon + 1);
    return tag == QLatin1String("cloud") || tag.endsWith(QLatin1String("-cloud"));
}

QString OllamaCatalogService::providerKey(const QString &hostID)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("mac"), QStringLiteral("_mac_local")},
        {QStringLiteral("windows"), QStringLiteral("ollama_local")},
        {QStringLiteral("dera2"), QStringLiteral("ollama_dera2")},
        {QStringLiteral("peer3"), QStringLiteral("ollama_peer3")},
    };
    // Any id outside the table maps to the fallback, never to an empty key.
    return keys.value(hostID, QStringLiteral("ollama_unknown"));
}

QList<LLM> OllamaCatalogService::sorted(const QList<LLM> &models, SortMode mode)
{
    return OllamaModelOrder::sorted(models, mode);
}

bool OllamaCatalogService::isRotationAdapter(const QString &name)
{
    return TrainedAdapterNames::isRotationAdapter(name);
}

std::optional<QUrl> OllamaCatalogService::baseURL(const LLM &model)
{
    switch (model.host) {
    // The cloud host is served through the windows endpoint, not this machine's.
    case LLMHost::ollamaLocal:
    case LLMHost::ollamaCloud:
        return Endpoints::url(Endpoints::ollamaWindows);
    case LLMHost::ollamaDera2:
        return Endpoints::url(Endpoints::ollamaDera2);
    case LLMHost::ollamaPeer3:
        return Endpoints::url(Endpoints::ollamaPeer3);
    case LLMHost::mac:
        return Endpoints::url(Endpoints::ollamaMac);
    default:
        return std::nullopt;
    }
}

QString OllamaCatalogService::reachableSummary() const
{
    QStringList pieces;
    // A host missing from the map reads as false, so before the first refresh every host shows the
    // hollow mark.
    for (const Host &host : hosts())
        pieces.append((m_hostReachability.value(host.id) ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ")) + host.id);
    return pieces.join(QLatin1Char(' '));
}

QVariantList OllamaCatalogService::discoveredLLMsForScreens() const
{
    QVariantList list;
    list.reserve(m_discoveredLLMs.size());
    for (const LLM &model : m_discoveredLLMs)
        list.append(QVariant::fromValue(model));
    return list;
}

QVariantMap OllamaCatalogService::hostReachabilityForScreens() const
{
    QVariantMap map;
    // QMap iterates in key order, so the screen map's order is alphabetical, not probe order.
    for (auto it = m_hostReachability.begin(); it != m_hostReachability.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool OllamaCatalogService::listsCloudHostModel(const QList<LLM> &models)
{
    return std::any_of(models.cbegin(), models.cend(),
                       [](const LLM &model) { return model.host == LLMHost::ollamaCloud; });
}

void OllamaCatalogService::recordCloudProbe(bool works)
{
    // Emits only on a change, so repeated probes with the same outcome stay silent.
    if (m_cloudLaneWorks == works)
        return;
    m_cloudLaneWorks = works;
    emit cloudLaneWorksChanged();
}

void OllamaCatalogService::setSortMode(SortMode mode)
{
    if (mode == m_sortMode)
        return;
    m_sortMode = mode;
    emit sortModeChanged();
    // Sorts the stored unsorted list of the last refresh; no host is asked and no adapter notice
    // is posted.
    setDiscoveredLLMs(sorted(m_rawLLMs, mode));
}

void OllamaCatalogService::startRefresh()
{
    // The service is the context, so the empty callback is dropped if the service is destroyed
    // first.
    QCoro::connect(refresh(), this, [] {});
}

LocalChatModel::Choice OllamaCatalogService::thisMachineChatModel(const QString &preferredPrefix) const
{
    // An absent listing is passed on as absent, which the rule reads as no server.
    return LocalChatModel::chooseForThisMachine(installed(m_thisMachineListing), preferredPrefix);
}

std::optional<QList<LocalChatModel::Installed>>
OllamaCatalogService::installed(const std::optional<QList<OllamaTagsResponse::Model>> &listing)
{
    if (!listing)
        return std::nullopt;
    QList<LocalChatModel::Installed> models;
    models.reserve(listing->size());
    for (const OllamaTagsResponse::Model &model : *listing)
        models.append({model.name, model.size, model.families});
    return models;
}

QCoro::Task<> OllamaCatalogService::refresh()
{
    // Each await may outlive the service; the guard is checked after every point where control
    // left this frame.
    QPointer self(this);
    // A fresh catalog per refresh, so a catalog changed on disk counts from the next refresh on.
    const ModelCatalogService catalog;
    QList<LLM> merged;
    QMap<QString, bool> reachability;
    std::optional<QList<OllamaTagsResponse::Model>> thisMachine;
    // Probes run one after another, so a refresh can take up to four deadlines, 20 s, when no host
    // answers.
    for (const Host &host : hosts()) {
        const ProbeResult result = co_await probeHost(host, catalog);
        if (!self)
            co_return;
        merged += result.models;
        reachability.insert(result.hostID, result.reachable);
        // Kept only from a reachable answer, so a silent server clears the stored listing at
        // publish time.
        if (result.hostID == thisMachineID && result.reachable)
            thisMachine = result.listed;
    }
    if (reachability.value(thisMachineID)) {
        for (const QString &name : knownCloudModels())
            merged.append(knownCloudRecord(name, catalog));
    }
    // Sorted before any state changes, so observers of the notice cannot see a half-updated list.
    const QList<LLM> sortedModels = sorted(merged, m_sortMode);
    // Observers run now and still see the previous list; a copy, since one of them may end this service.
    const QList<LLM> previous = m_discoveredLLMs;
    detectAndNotifyNewerTrainedAdapters(previous, sortedModels);
    // A notification observer may have destroyed the service, so nothing may be written after
    // that.
    if (!self)
        co_return;
    // Raw list and listing are stored before the signals fire, so handlers of
    // discoveredLLMsChanged see a consistent listing.
    m_rawLLMs = merged;
    m_thisMachineListing = thisMachine;
    setDiscoveredLLMs(sortedModels);
    setHostReachability(reachability);
    setLastRefreshAt(QDateTime::currentDateTimeUtc());
}

// The host is taken by value because the coroutine outlives the caller's loop variable.
QCoro::Task<OllamaCatalogService::ProbeResult> OllamaCatalogService::probeHost(Host host,
                                                                               const ModelCatalogService &catalog)
{
    ProbeResult result{host.id, {}, false};
    // An invalid address or one without a host name counts as unreachable without sending a
    // request.
    if (!host.baseURL.isValid() || host.baseURL.host().isEmpty())
        co_return result;
    const Net::Response response =
        co_await ModelServerRequest::get(UrlPath::appending(host.baseURL, "api/tags"), probeDeadline);
    // A failed request or an undecodable body gives no records and unreachable, never an error to
    // the caller.
    if (!response.ok())
        co_return result;
    const auto tags = OllamaTagsResponse::decode(response.body);
    if (!tags)
        co_return result;
    for (const OllamaTagsResponse::Model &listed : tags->models)
        result.models.append(listedModelRecord(host, listed, catalog));
    // The raw entries are kept next to the records for the chat-model rule, which reads sizes and
    // families.
    result.listed = tags->models;
    result.reachable = true;
    co_return result;
}

void OllamaCatalogService::detectAndNotifyNewerTrainedAdapters(const QList<LLM> &previous, const QList<LLM> &current)
{
    for (const TrainedAdapterNames::AgentPrefix &agent : TrainedAdapterNames::announcedPrefixes()) {
        const QString lowerPrefix = agent.prefix.toLower();
        const auto currentNewest = newestWithPrefix(current, lowerPrefix);
        // A prefix with no model now posts nothing, even if it had one before.
        if (!currentNewest)
            continue;
        const auto previousNewest = newestWithPrefix(previous, lowerPrefix);
        // Unchanged newest name, no notice; a first appearance posts with the placeholder as the
        // previous name.
        if (previousNewest == currentNewest)
            continue;
        NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated,
                                          {{QStringLiteral("agentID"), agent.agentID},
                                           {QStringLiteral("newModelName"), *currentNewest},
                                           {QStringLiteral("previousModelName"), previousNewest.value_or(noPreviousModel)}});
    }
}

void OllamaCatalogService::setDiscoveredLLMs(const QList<LLM> &models)
{
    // These setters emit unconditionally, so each refresh signals even when nothing differs.
    m_discoveredLLMs = models;
    emit discoveredLLMsChanged();
}

void OllamaCatalogService::setHostReachability(const QMap<QString, bool> &reachability)
{
    m_hostReachability = reachability;
    emit hostReachabilityChanged();
}

void OllamaCatalogService::setLastRefreshAt(const QDateTime &when)
{
    m_lastRefreshAt = when;
    emit lastRefreshAtChanged();
}
