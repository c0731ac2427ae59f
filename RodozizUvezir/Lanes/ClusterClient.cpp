#include "Lanes/ClusterClient.h"

#include "Platform/HostNames.h"

#include "Core/KeychainHelper.h"
#include "Core/StandardAgents.h"
#include "Models/FrontierLLMs.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Platform/TransportError.h"
#include "Platform/UrlPath.h"
#include "Souls/SoulLoader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cmath>

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool finish(const Json::Reader &reader, QString *error)
{
    if (!reader.ok() && error)
        *error = reader.error();
    return reader.ok();
}

template<typename Record>
std::optional<Record> decodeObject(const QByteArray &body, QString *error)
{
    const auto object = Json::parseObject(body, error);
    if (!object)
        return std::nullopt;
    return Record::fromJson(*object, error);
}

// Both generate replies have the same two optional texts.
template<typename Record>
std::optional<Record> generateReplyFromJson(const QJsonObject &object, QString *error, const QString &context)
{
    Json::Reader reader(object, context);
    Record record;
    record.response = reader.optString(QStringLiteral("response"));
    record.model = reader.optString(QStringLiteral("model"));
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

Dazeror::LaneError httpError(const QString &domain, int status)
{
    return {domain, status, QStringLiteral("HTTP %1").arg(status)};
}

Dazeror::LaneError decodingError(const QString &problem)
{
    return {ClusterClient::decodingDomain, ClusterClient::decodingCode, problem};
}

} // namespace

// ---- Wire records ------------------------------------------------------------

QJsonObject ClusterClient::OllamaOptions::toJson() const
{
    QJsonObject object;
    if (num_ctx)
        object.insert(QStringLiteral("num_ctx"), *num_ctx);
    if (num_predict)
        object.insert(QStringLiteral("num_predict"), *num_predict);
    return object;
}

QJsonObject ClusterClient::OllamaTextRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("model"), model},
                       {QStringLiteral("prompt"), prompt},
                       {QStringLiteral("stream"), stream}};
    if (options)
        object.insert(QStringLiteral("options"), options->toJson());
    if (think)
        object.insert(QStringLiteral("think"), *think);
    if (keep_alive)
        object.insert(QStringLiteral("keep_alive"), *keep_alive);
    return object;
}

QByteArray ClusterClient::OllamaTextRequest::encode() const
{
    return compact(toJson());
}

std::optional<ClusterClient::OllamaTextResponse> ClusterClient::OllamaTextResponse::fromJson(const QJsonObject &object,
                                                                                           QString *error)
{
    return generateReplyFromJson<OllamaTextResponse>(object, error, QStringLiteral("Ollama reply"));
}

std::optional<ClusterClient::OllamaTextResponse> ClusterClient::OllamaTextResponse::decode(const QByteArray &body,
                                                                                         QString *error)
{
    return decodeObject<OllamaTextResponse>(body, error);
}

QJsonObject ClusterClient::OllamaImageRequest::toJson() const
{
    return {{QStringLiteral("model"), model},
            {QStringLiteral("prompt"), prompt},
            {QStringLiteral("images"), QJsonArray::fromStringList(images)},
            {QStringLiteral("stream"), stream}};
}

QByteArray ClusterClient::OllamaImageRequest::encode() const
{
    return compact(toJson());
}

std::optional<ClusterClient::OllamaImageResponse>
ClusterClient::OllamaImageResponse::fromJson(const QJsonObject &object, QString *error)
{
    return generateReplyFromJson<OllamaImageResponse>(object, error, QStringLiteral("Ollama image reply"));
}

std::optional<ClusterClient::OllamaImageResponse> ClusterClient::OllamaImageResponse::decode(const QByteArray &body,
                                                                                           QString *error)
{
    return decodeObject<OllamaImageResponse>(body, error);
}

QJsonObject ClusterClient::LMStudioMessage::toJson() const
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonObject ClusterClient::LMStudioChatRequest::toJson() const
{
    QJsonArray list;
    for (const LMStudioMessage &message : messages)
        list.append(message.toJson());
    return {{QStringLiteral("model"), model},
            {QStringLiteral("messages"), list},
            {QStringLiteral("stream"), stream},
            {QStringLiteral("temperature"), temperature}};
}

QByteArray ClusterClient::LMStudioChatRequest::encode() const
{
    return compact(toJson());
}

std::optional<QString> ClusterClient::LMStudioChatResponse::firstContent() const
{
    if (!choices || choices->isEmpty() || !choices->first().message)
        return std::nullopt;
    return choices->first().message->content;
}

std::optional<ClusterClient::LMStudioChatResponse>
ClusterClient::LMStudioChatResponse::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("LM Studio reply"));
    LMStudioChatResponse record;
    if (const auto list = reader.optArray(QStringLiteral("choices"))) {
        record.choices.emplace();
        for (qsizetype index = 0; index < list->size() && reader.ok(); ++index) {
            const QJsonValue value = list->at(index);
            if (!value.isObject()) {
                if (error)
                    *error = QStringLiteral("LM Studio reply: choice %1 is not an object").arg(index);
                return std::nullopt;
            }
            Json::Reader choiceReader(value.toObject(), QStringLiteral("LM Studio choice"));
            Choice choice;
            if (const auto message = choiceReader.optObject(QStringLiteral("message"))) {
                Json::Reader messageReader(*message, QStringLiteral("LM Studio message"));
                choice.message = Choice::Msg{messageReader.optString(QStringLiteral("role")),
                                             messageReader.optString(QStringLiteral("content"))};
                if (!finish(messageReader, error))
                    return std::nullopt;
            }
            if (!finish(choiceReader, error))
                return std::nullopt;
            record.choices->append(choice);
        }
    }
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

std::optional<ClusterClient::LMStudioChatResponse> ClusterClient::LMStudioChatResponse::decode(const QByteArray &body,
                                                                                             QString *error)
{
    return decodeObject<LMStudioChatResponse>(body, error);
}

QJsonObject ClusterClient::AgentCallRequest::toJson() const
{
    return {{QStringLiteral("from_agent"), from_agent},
            {QStringLiteral("to_agent"), to_agent},
            {QStringLiteral("prompt"), prompt}};
}

std::optional<ClusterClient::AgentCallResponse> ClusterClient::AgentCallResponse::fromJson(const QJsonObject &object,
                                                                                         QString *error)
{
    Json::Reader reader(object, QStringLiteral("agent call reply"));
    AgentCallResponse record;
    record.ok = reader.requireBool(QStringLiteral("ok"));
    record.from = reader.optString(QStringLiteral("from"));
    record.to = reader.optString(QStringLiteral("to"));
    record.content = reader.optString(QStringLiteral("content"));
    record.error = reader.optString(QStringLiteral("error"));
    record.elapsed_sec = reader.optNumber(QStringLiteral("elapsed_sec"));
    if (!finish(reader, error))
        return std::nullopt;
    return record;
}

std::optional<ClusterClient::AgentCallResponse> ClusterClient::AgentCallResponse::decode(const QByteArray &body,
                                                                                       QString *error)
{
    return decodeObject<AgentCallResponse>(body, error);
}

QString ClusterClient::EncapsulatedError::description() const
{
    return QStringLiteral("RodozizUvezir is an encapsulated app \u2014 no cluster routing. "
                          "Connect a lane in Setup to talk to agents.");
}

Dazeror::LaneError ClusterClient::EncapsulatedError::toError() const
{
    return {domain, 0, description()};
}

// ---- The holder ----------------------------------------------------------------

ClusterClient::ClusterClient(QNetworkAccessManager *session, QObject *parent)
    : DirectOllamaClient(parent), m_session(session ? session : &Net::sharedManager()), m_agents(loadBundledAgents())
{
}

ClusterClient::~ClusterClient() = default;

void ClusterClient::setAgents(const QList<Agent> &agents)
{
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
    for (const Agent &member : m_agents)
        list.append(QVariant::fromValue(member));
    return list;
}

QVariantMap ClusterClient::availabilityForScreens() const
{
    QVariantMap map;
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
    m_ollamaCatalog = catalog;
}

void ClusterClient::attachLMStudioCatalog(LMStudioCatalogService *catalog)
{
    m_lmStudioCatalog = catalog;
}

QCoro::Task<> ClusterClient::bootstrap()
{
    setAgents(loadBundledAgents());
    auto refresh = refreshOllamaCatalog();
    co_await refresh;
}

QCoro::Task<> ClusterClient::refreshOllamaCatalog()
{
    if (!m_ollamaCatalog)
        co_return;
    QPointer<ClusterClient> self(this);
    auto refresh = m_ollamaCatalog->refresh();
    co_await refresh;
    if (self)
        rebuildLLMs();
}

void ClusterClient::rebuildLLMs()
{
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
    if (model.lane == LLMLane::local || model.lane == LLMLane::dazerorFree)
        return std::nullopt;
    return KeychainHelper::account(model.host);
}

} // namespace

bool ClusterClient::isAvailable(const LLM &model) const
{
    const std::optional<QString> account = keyedAccount(model);
    return !account || m_keyPresence.hasKey(*account).value_or(false);
}

QCoro::Task<> ClusterClient::learnKeys(std::chrono::milliseconds wait)
{
    QStringList accounts;
    for (const LLM &model : std::as_const(m_llms)) {
        if (const std::optional<QString> account = keyedAccount(model))
            accounts << *account;
    }
    auto learning = m_keyPresence.learn(accounts, wait);
    co_await learning;
}

std::optional<Agent> ClusterClient::agent(const QString &id) const
{
    for (const Agent &member : m_agents) {
        if (member.id == id)
            return member;
    }
    return std::nullopt;
}

QList<Agent> ClusterClient::castWithSouls(const QMap<QString, Soul> &soulsByID)
{
    QList<Agent> cast = StandardAgents::fallbackBundled();
    for (Agent &member : cast) {
        const auto soul = soulsByID.constFind(member.id);
        if (soul == soulsByID.cend()) {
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
    return castWithSouls(SoulLoader::shared().byID());
}

ClusterClient::OllamaTextRequest ClusterClient::ollamaGenerationRequest(const QUrl &baseURL, const QString &model,
                                                                        const QString &prompt,
                                                                        std::optional<qint64> numCtx,
                                                                        std::optional<qint64> numPredict,
                                                                        std::optional<bool> think,
                                                                        std::optional<QString> keepAlive)
{
    OllamaTextRequest request{model, prompt, false, std::nullopt, think, std::nullopt};
    if (HostNames::isLoopback(baseURL)) {
        request.options = OllamaOptions{numCtx.value_or(4096), numPredict.value_or(768)};
        request.keep_alive = QStringLiteral("0");
    } else {
        request.options = OllamaOptions{numCtx.value_or(24576), numPredict.value_or(2048)};
        request.keep_alive = std::move(keepAlive);
    }
    return request;
}

QList<ClusterClient::LMStudioMessage> ClusterClient::lmStudioMessages(const QString &prompt,
                                                                      const std::optional<QString> &system)
{
    QList<LMStudioMessage> messages;
    if (system && !system->isEmpty())
        messages.append({QStringLiteral("system"), *system});
    messages.append({QStringLiteral("user"), prompt});
    return messages;
}

QCoro::Task<Net::Response> ClusterClient::postJson(QUrl url, QByteArray body, double timeoutSeconds)
{
    Net::Options options;
    options.deadline = std::chrono::milliseconds(std::llround(std::max(0.0, timeoutSeconds) * 1000));
    auto exchange = Net::post(*m_session, url, body, QByteArrayLiteral("application/json"), options);
    co_return co_await exchange;
}

QCoro::Task<Dazeror::Expected<QString>> ClusterClient::directLMStudioCall(QUrl baseURL, QString model, QString prompt,
                                                                          std::optional<QString> system,
                                                                          double timeout)
{
    using Result = Dazeror::Expected<QString>;
    const LMStudioChatRequest request{model, lmStudioMessages(prompt, system), false, lmStudioTemperature};
    auto exchange =
        postJson(UrlPath::appending(baseURL, QStringLiteral("v1/chat/completions")), request.encode(), timeout);
    const Net::Response response = co_await exchange;
    if (!response.finished())
        co_return Result(TransportError::from(response));
    if (!response.ok())
        co_return Result(httpError(lmStudioDomain, response.status));
    QString problem;
    const auto reply = LMStudioChatResponse::decode(response.body, &problem);
    if (!reply)
        co_return Result(decodingError(problem));
    co_return Result(reply->firstContent().value_or(QString()));
}

QCoro::Task<Dazeror::Expected<QString>> ClusterClient::directOllamaCall(QUrl baseURL, QString model, QString prompt,
                                                                        double timeout, std::optional<qint64> numCtx,
                                                                        std::optional<qint64> numPredict,
                                                                        std::optional<bool> think,
                                                                        std::optional<QString> keepAlive)
{
    using Result = Dazeror::Expected<QString>;
    const OllamaTextRequest request =
        ollamaGenerationRequest(baseURL, model, prompt, numCtx, numPredict, think, std::move(keepAlive));
    auto exchange = postJson(UrlPath::appending(baseURL, QStringLiteral("api/generate")), request.encode(), timeout);
    const Net::Response response = co_await exchange;
    if (!response.finished())
        co_return Result(TransportError::from(response));
    if (!response.ok())
        co_return Result(httpError(ollamaDomain, response.status));
    QString problem;
    const auto reply = OllamaTextResponse::decode(response.body, &problem);
    if (!reply)
        co_return Result(decodingError(problem));
    co_return Result(reply->response.value_or(QString()));
}

QCoro::Task<Dazeror::Expected<QString>> ClusterClient::visionCall(QString prompt, QString base64Image, QString model)
{
    using Result = Dazeror::Expected<QString>;
    const OllamaImageRequest request{model, prompt, {base64Image}, false};
    const QUrl url = UrlPath::appending(Endpoints::url(Endpoints::ollamaMac), QStringLiteral("api/generate"));
    auto exchange = postJson(url, request.encode(), visionTimeoutSeconds);
    const Net::Response response = co_await exchange;
    if (!response.finished())
        co_return Result(TransportError::from(response));
    QString problem;
    const auto reply = OllamaImageResponse::decode(response.body, &problem);
    if (!reply)
        co_return Result(decodingError(problem));
    co_return Result(reply->response.value_or(QString()));
}

QCoro::Task<Dazeror::Expected<ClusterClient::AgentCallResponse>>
ClusterClient::callAgent(QString from, QString to, QString prompt, double timeout)
{
    Q_UNUSED(from)
    Q_UNUSED(to)
    Q_UNUSED(prompt)
    Q_UNUSED(timeout)
    co_return Dazeror::Expected<AgentCallResponse>(EncapsulatedError::clusterRouteUnavailable().toError());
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
    setAvailability({});
    co_return;
}
