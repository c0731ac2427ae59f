// The cluster client's state: the cast, the models it knows, their availability and the keys they wait for.

#include "Lanes/ClusterClient.h"

#include "Core/KeychainHelper.h"
#include "Core/StandardAgents.h"
#include "Models/FrontierLLMs.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Souls/SoulLoader.h"

// A null session falls back to the shared manager, so m_session is never null, which session()
// relies on when it dereferences it.
ClusterClient::ClusterClient(QNetworkAccessManager *session, QObject *parent)
    : DirectOllamaClient(parent), m_session(session ? session : &Net::sharedManager()), m_agents(loadBundledAgents())
{
}

ClusterClient::~ClusterClient() = default;

void ClusterClient::setAgents(const QList<Agent> &agents)
{
    // Each setter compares first and emits only on a real change, so a repeated bootstrap or
    // fetchCast with the same data sends no signal.
    if (agents == m_agents)
        return;
    m_agents = agents;
    emit agentsChanged();
}

void ClusterClient::setAvailability(const QMap<QString, bool> &availability)
{
    if (availability == m_availability)
        return;
    m_availability = availability;
    emit availabilityChanged();
}

void ClusterClient::setLlms(const QList<LLM> &llms)
{
    if (llms == m_llms)
        return;
    m_llms = llms;
    emit llmsChanged();
}

void ClusterClient::setIsReachable(bool reachable)
{
    if (reachable == m_isReachable)
        return;
    m_isReachable = reachable;
    emit isReachableChanged();
}

void ClusterClient::setLastError(const std::optional<QString> &error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void ClusterClient::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

QVariantList ClusterClient::agentsForScreens() const
{
    QVariantList list;
    // Each agent is wrapped with QVariant::fromValue, so QML gets the list in m_agents order.
    for (const Agent &member : m_agents)
        list.append(QVariant::fromValue(member));
    return list;
}

QVariantMap ClusterClient::availabilityForScreens() const
{
    QVariantMap map;
    // QMap iterates in key order, so the screens receive the entries sorted by key.
    for (auto it = m_availability.cbegin(); it != m_availability.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantList ClusterClient::llmsForScreens() const
{
    QVariantList list;
    for (const LLM &model : m_llms)
        list.append(QVariant::fromValue(model));
    return list;
}

void ClusterClient::attachOllamaCatalog(OllamaCatalogService *catalog)
{
    // Plain assignment into a QPointer: nothing is connected or refreshed here; the next
    // refreshOllamaCatalog or rebuildLLMs picks the catalog up.
    m_ollamaCatalog = catalog;
}

void ClusterClient::attachLMStudioCatalog(LMStudioCatalogService *catalog)
{
    m_lmStudioCatalog = catalog;
}

QCoro::Task<> ClusterClient::bootstrap()
{
    // The cast is set before the catalog refresh, so agents are published even with no catalog
    // attached.
    setAgents(loadBundledAgents());
    auto refresh = refreshOllamaCatalog();
    co_await refresh;
}

QCoro::Task<> ClusterClient::refreshOllamaCatalog()
{
    if (!m_ollamaCatalog)
        co_return;
    // The client may be destroyed while the refresh runs; self keeps rebuildLLMs from running on a
    // dead object.
    QPointer<ClusterClient> self(this);
    auto refresh = m_ollamaCatalog->refresh();
    co_await refresh;
    if (self)
        rebuildLLMs();
}

void ClusterClient::rebuildLLMs()
{
    // Rebuilt from scratch each time, so a destroyed catalog simply drops its models: 3 Ollama and
    // 0 LM Studio models give those 3 followed by FrontierLLMs::all().
    QList<LLM> merged;
    if (m_ollamaCatalog)
        merged += m_ollamaCatalog->discoveredLLMs();
    if (m_lmStudioCatalog)
        merged += m_lmStudioCatalog->discoveredModels();
    merged += FrontierLLMs::all();
    setLlms(merged);
}

namespace {

// The keyring account a model's lane waits for; none when it needs no key.
std::optional<QString> keyedAccount(const LLM &model)
{
    // local and dazerorFree lanes need no key; any other lane asks KeychainHelper for its host's
    // account, which may itself be absent.
    if (model.lane == LLMLane::local || model.lane == LLMLane::dazerorFree)
        return std::nullopt;
    return KeychainHelper::account(model.host);
}

} // namespace

bool ClusterClient::isAvailable(const LLM &model) const
{
    const std::optional<QString> account = keyedAccount(model);
    // No account means available; an account whose presence the cache has not learned counts as
    // missing through value_or(false).
    return !account || m_keyPresence.hasKey(*account).value_or(false);
}

QCoro::Task<> ClusterClient::learnKeys(std::chrono::milliseconds wait)
{
    QStringList accounts;
    // std::as_const keeps the range loop from detaching the shared list; several models on one
    // host add the same account more than once.
    for (const LLM &model : std::as_const(m_llms)) {
        if (const std::optional<QString> account = keyedAccount(model))
            accounts << *account;
    }
    auto learning = m_keyPresence.learn(accounts, wait);
    co_await learning;
}

std::optional<Agent> ClusterClient::agent(const QString &id) const
{
    // Linear search in cast order, so the first agent with the exact id is returned.
    for (const Agent &member : m_agents) {
        if (member.id == id)
            return member;
    }
    return std::nullopt;
}

QList<Agent> ClusterClient::castWithSouls(const QMap<QString, Soul> &soulsByID)
{
    // Starts from the fallback cast, so order and membership come from StandardAgents; a soul
    // whose id matches no agent is ignored.
    QList<Agent> cast = StandardAgents::fallbackBundled();
    for (Agent &member : cast) {
        const auto soul = soulsByID.constFind(member.id);
        if (soul == soulsByID.cend()) {
            // Cleared explicitly so an agent without a soul keeps no charter or backing model from
            // the fallback cast.
            member.charter.reset();
            member.charterSnippet.reset();
            member.backingModel.reset();
            continue;
        }
        member.charter = soul->charter;
        member.charterSnippet = soul->charterSnippet;
        member.backingModel = soul->backingDefault;
    }
    return cast;
}

QList<Agent> ClusterClient::loadBundledAgents()
{
    // SoulLoader is queried afresh on every call rather than cached here.
    return castWithSouls(SoulLoader::shared().byID());
}

QCoro::Task<> ClusterClient::fetchCast()
{
    setAgents(loadBundledAgents());
    setIsReachable(true);
    setLastError(std::nullopt);
    co_return;
}

QCoro::Task<> ClusterClient::fetchAvailability()
{
    // Compared with the current map by setAvailability, so availabilityChanged fires only if the
    // map held entries.
    setAvailability({});
    co_return;
}
