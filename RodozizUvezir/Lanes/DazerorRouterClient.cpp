/*
 * Talks to a local router daemon and, when that daemon gives no usable answer, to OpenAI-style
 * fallback servers. Each call builds a Request value (method, URL, deadline, JSON body), sends it
 * through the shared network manager, and reduces the reply to an optional result. Route,
 * classify, meditate and daily-refresh go to the daemon, which must answer with status 200 and a
 * JSON object. route() trims the text, asks the daemon first, and then tries each fallback server
 * in turn: it lists that server's models, picks one by agent preference, and sends one chat
 * completion. Daemon replies are searched for their text, agent and voice address under several
 * key names, with nested objects included.
 */
#include "DazerorRouterClient.h"

#include "Adapters/TrainedBrainRegistry.h"
#include "Core/LocalOnly.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/UrlPath.h"
#include "Souls/SoulLoader.h"

#include <QJsonArray>

#include <algorithm>

using namespace std::chrono_literals;

namespace DazerorRouterClient {

namespace {

// Each daemon call gets its own deadline, which travels in the Request and becomes the network
// deadline in send().
constexpr auto routeTimeout = 30s;
constexpr auto classifyTimeout = 3800ms;
constexpr auto meditateTimeout = 8s;
constexpr auto dailyRefreshTimeout = 8s;
// Qt has no session-wide default; a server that accepts and never answers
// must not hold up the chat engine's send.
constexpr auto modelsTimeout = 60s;
constexpr auto chatTimeout = 120s;
constexpr double chatTemperature = 0.7;
// Character limit passed to the soul loader when it builds the system prompt for fallback chats.
constexpr qsizetype systemPromptLimit = 12000;

QUrl daemonURL(const QString &path)
{
    // Appends the daemon path to the router daemon's base address, for example "route" or
    // "daily-refresh".
    return UrlPath::appending(Endpoints::url(Endpoints::routerDaemon), path);
}

Request post(const QUrl &url, std::chrono::milliseconds timeout, const QJsonObject &body)
{
    return Request{QByteArrayLiteral("POST"), url, timeout, body};
}

// Only a method of exactly "GET" is sent as a GET, and its body is ignored. Every other method
// goes out as a JSON POST. Both use the shared network manager.
QCoro::Task<Net::Response> send(Request request)
{
    Net::Options options;
    options.deadline = request.timeout;
    if (request.method == "GET") {
        auto exchange = Net::get(Net::sharedManager(), request.url, options);
        co_return co_await exchange;
    }
    auto exchange = Net::postJson(Net::sharedManager(), request.url, request.body, options);
    co_return co_await exchange;
}

// The daemon's rule: a finished exchange, status exactly 200, a JSON object.
std::optional<QJsonObject> daemonObject(const Net::Response &response)
{
    // A 204 or any other 2xx status other than 200 counts as no reply here, although serverObject
    // would accept it.
    if (!response.finished() || response.status != 200)
        return std::nullopt;
    return response.jsonObject();
}

// The fallback servers' rule: any 2xx status and a JSON object.
std::optional<QJsonObject> serverObject(const Net::Response &response)
{
    if (!response.ok())
        return std::nullopt;
    return response.jsonObject();
}

// Transport failures, wrong statuses and non-object bodies all collapse into nothing, so callers
// cannot tell them apart.
QCoro::Task<std::optional<QJsonObject>> askDaemon(Request request)
{
    auto exchange = send(std::move(request));
    const Net::Response response = co_await exchange;
    co_return daemonObject(response);
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The voice output fetches this address, so only web addresses pass.
std::optional<QUrl> webURL(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// All or nothing: ["a", 1] gives nothing, and an empty array gives an empty list.
std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings << element.toString();
    }
    return strings;
}

// True only when "started" is the JSON value true. The string "true" or the number 1 counts as
// false, as does a missing reply.
bool startedFlag(const std::optional<QJsonObject> &reply)
{
    if (!reply)
        return false;
    const QJsonValue started = reply->value(QStringLiteral("started"));
    return started.isBool() && started.toBool();
}

QCoro::Task<std::optional<RouteReply>> contextualRoute(QString text, QString current)
{
    // Sends the current local-only setting with each route, and passes current on so routeReply
    // can fall back to it as the agent.
    auto ask = askDaemon(routeRequest(text, current, LocalOnly::isOn()));
    const auto reply = co_await ask;
    co_return reply ? routeReply(*reply, current) : std::nullopt;
}

// The ids of a model listing in the listed order; nothing unless "data" is
// an array of objects.
std::optional<QStringList> listedModelIDs(const QJsonObject &listing)
{
    const QJsonValue data = listing.value(QStringLiteral("data"));
    if (!data.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue element : data.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonValue id = element.toObject().value(QStringLiteral("id"));
        // Entries whose id is missing or not a string are skipped, whereas a non-object entry
        // rejects the whole listing.
        if (id.isString())
            ids << id.toString();
    }
    return ids;
}

// Falls back to the first listed id when the agent has no preferred name or no id contains it. For
// example, with ids ["b", "x-qwen2.5-7b-4bit"] and the agent "companion", the case-insensitive
// match picks the second id.
QCoro::Task<std::optional<QString>> firstOpenAIModel(QUrl baseURL, QString agent)
{
    auto exchange = send(modelsRequest(baseURL));
    const Net::Response response = co_await exchange;
    const auto listing = serverObject(response);
    const auto ids = listing ? listedModelIDs(*listing) : std::nullopt;
    if (!ids || ids->isEmpty())
        co_return std::nullopt;
    if (const auto preferred = preferredModelSubstring(agent)) {
        const auto match = std::find_if(ids->begin(), ids->end(), [&](const QString &id) {
            return id.contains(*preferred, Qt::CaseInsensitive);
        });
        if (match != ids->end())
            co_return *match;
    }
    co_return ids->first();
}

// The first choice's content, when every level has the right shape.
std::optional<QString> completionText(const QJsonObject &reply)
{
    const QJsonValue choices = reply.value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonArray list = choices.toArray();
    // Every choice must be an object even though only the first is read. Blank content also gives
    // nothing, so mlxFallback moves on to the next server.
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue &choice) { return choice.isObject(); }))
        return std::nullopt;
    const QJsonValue message = list.first().toObject().value(QStringLiteral("message"));
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!message.isObject() || !content.isString() || isBlank(content.toString()))
        return std::nullopt;
    return content.toString();
}

QCoro::Task<std::optional<QString>> openAIChat(QUrl baseURL, QString model, QString text, QString agent)
{
    auto exchange = send(chatRequest(baseURL, model, text, fallbackSystemText(agent)));
    const Net::Response response = co_await exchange;
    const auto reply = serverObject(response);
    co_return reply ? completionText(*reply) : std::nullopt;
}

} // namespace

// A non-blank backstop is enough on its own. Otherwise any tier named overlord or codex, in any
// case, counts: a tierPath of ["local", "Codex"] gives true, while a missing tierPath gives false.
bool RouteReply::usedSecureCloud() const
{
    if (backstop && !isBlank(*backstop))
        return true;
    if (!tierPath)
        return false;
    return std::any_of(tierPath->begin(), tierPath->end(), [](const QString &tier) {
        const QString lower = tier.toLower();
        return lower == QLatin1String("overlord") || lower == QLatin1String("codex");
    });
}

QUrl routeURL() { return daemonURL(QStringLiteral("route")); }
QUrl classifyURL() { return daemonURL(QStringLiteral("classify")); }
QUrl meditateURL() { return daemonURL(QStringLiteral("meditate")); }
QUrl dailyRefreshURL() { return daemonURL(QStringLiteral("daily-refresh")); }

Request routeRequest(const QString &trimmedText, const QString &current, bool localOnly)
{
    // The current agent is sent twice, under both "agent" and "current".
    return post(routeURL(), routeTimeout,
                {{QStringLiteral("text"), trimmedText},
                 {QStringLiteral("agent"), current},
                 {QStringLiteral("current"), current},
                 {QStringLiteral("local_only"), localOnly}});
}

Request classifyRequest(const QString &trimmedText, const QString &current)
{
    return post(classifyURL(), classifyTimeout,
                {{QStringLiteral("text"), trimmedText}, {QStringLiteral("current"), current}});
}

Request meditateRequest(const QString &agent, const QString &topic, qint64 rounds)
{
    // "slow" is always true; callers choose only the agent, the topic and the number of rounds.
    return post(meditateURL(), meditateTimeout,
                {{QStringLiteral("agent"), agent},
                 {QStringLiteral("topic"), topic},
                 {QStringLiteral("rounds"), rounds},
                 {QStringLiteral("slow"), true}});
}

Request dailyRefreshRequest(double ramGb)
{
    return post(dailyRefreshURL(), dailyRefreshTimeout, {{QStringLiteral("ram_gb"), ramGb}});
}

Request modelsRequest(const QUrl &baseURL)
{
    // A GET with an empty body. Because fallbackServers bases already end in "v1", the request
    // goes to ".../v1/models".
    return Request{QByteArrayLiteral("GET"), UrlPath::appending(baseURL, QStringLiteral("models")), modelsTimeout, {}};
}

Request chatRequest(const QUrl &baseURL, const QString &model, const QString &text, const QString &systemText)
{
    // The system message always comes first and the user text second.
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), systemText}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}},
    };
    return post(UrlPath::appending(baseURL, QStringLiteral("chat/completions")), chatTimeout,
                {{QStringLiteral("model"), model},
                 {QStringLiteral("stream"), false},
                 {QStringLiteral("temperature"), chatTemperature},
                 {QStringLiteral("messages"), messages}});
}

// The list order is the lookup priority in firstString, and the same holds for the two lists
// below.
const QStringList &replyTextKeys()
{
    static const QStringList keys{"reply", "text", "content", "message", "response"};
    return keys;
}

const QStringList &agentKeys()
{
    static const QStringList keys{"agent", "routed_agent", "cast", "target"};
    return keys;
}

const QStringList &voiceURLKeys()
{
    static const QStringList keys{"voice_url", "voiceURL", "audio_url", "audioURL"};
    return keys;
}

// Keys are tried in order. A non-empty string under a key wins at once. If that key holds an
// object instead, the object is searched with the same keys before the next key is tried. For
// example, {"reply": {"text": "hi"}, "content": "x"} gives "hi". Empty strings are skipped.
std::optional<QString> firstString(const QJsonObject &object, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
        if (value.isObject()) {
            if (auto nested = firstString(value.toObject(), keys))
                return nested;
        }
    }
    return std::nullopt;
}

std::optional<RouteReply> routeReply(const QJsonObject &reply, const QString &current)
{
    // A reply without non-blank text is no reply at all, even when it names an agent.
    const auto text = firstString(reply, replyTextKeys());
    if (!text || isBlank(*text))
        return std::nullopt;
    const QJsonValue backstop = reply.value(QStringLiteral("backstop"));
    return RouteReply{
        *text,
        firstString(reply, agentKeys()).value_or(current),
        webURL(firstString(reply, voiceURLKeys())),
        contextualRouterSource,
        stringArray(reply.value(QStringLiteral("tier_path"))),
        backstop.isString() ? std::optional(backstop.toString()) : std::nullopt,
    };
}

QCoro::Task<std::optional<RouteReply>> route(QString text, QString current)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    auto daemon = contextualRoute(trimmed, current);
    const auto reply = co_await daemon;
    if (reply)
        co_return reply;
    auto fallback = mlxFallback(trimmed, current);
    const auto fallbackReply = co_await fallback;
    co_return fallbackReply;
}

QCoro::Task<std::optional<QString>> classify(QString text, QString current)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    auto ask = askDaemon(classifyRequest(trimmed, current));
    const auto reply = co_await ask;
    // Only a top-level "agent" string is accepted here, not the other agent keys or nested objects
    // that routeReply searches.
    const QJsonValue agent = reply ? reply->value(QStringLiteral("agent")) : QJsonValue();
    if (!agent.isString() || agent.toString().isEmpty())
        co_return std::nullopt;
    co_return agent.toString();
}

QCoro::Task<bool> meditate(QString agent, QString topic, qint64 rounds)
{
    auto ask = askDaemon(meditateRequest(agent, topic, rounds));
    const auto reply = co_await ask;
    co_return startedFlag(reply);
}

QCoro::Task<bool> dailyRefresh(double ramGb)
{
    auto ask = askDaemon(dailyRefreshRequest(ramGb));
    const auto reply = co_await ask;
    co_return startedFlag(reply);
}

QList<FallbackServer> fallbackServers(const QString &agent)
{
    // The port is carried only as a label for the reply source ("mlx:8091"). The address itself
    // comes from the endpoint plus "v1".
    const auto server = [](int port, const QString &endpoint) {
        return FallbackServer{port, UrlPath::appending(Endpoints::url(endpoint), QStringLiteral("v1"))};
    };
    const FallbackServer secondary = server(8091, Endpoints::mlxServerSecondary);
    // Agent "o" tries the primary server first and then the secondary. Every other agent tries
    // only the secondary.
    if (agent == QLatin1String("o"))
        return {server(8090, Endpoints::mlxServerPrimary), secondary};
    return {secondary};
}

std::optional<QString> preferredModelSubstring(const QString &agent)
{
    static const QString hermes = QStringLiteral("Hermes-4-70B");
    static const QString qwen = QStringLiteral("Qwen2.5-7B");
    // The registry's entry for the agent is checked before the agent's name. An agent "x" whose
    // brain id contains "Companion" gets the Qwen name. An entry whose id matches neither word
    // falls through to the name checks below.
    const auto brains = TrainedBrainRegistry::latestBrains();
    const auto brain = std::find_if(brains.begin(), brains.end(),
                                    [&](const TrainedBrainRegistry::Brain &entry) { return entry.agent == agent; });
    if (brain != brains.end()) {
        const QString id = brain->id.toLower();
        if (id.contains(QLatin1String("hermes")))
            return hermes;
        if (id.contains(QLatin1String("companion")))
            return qwen;
    }
    if (agent == QLatin1String("o"))
        return hermes;
    if (agent == QLatin1String("companion"))
        return qwen;
    return std::nullopt;
}

QString fallbackSystemText(const QString &agent)
{
    // When the soul loader gives no prompt, agent "o" gets the system text "Reply as o.".
    return SoulLoader::shared()
        .fullSystemPrompt(agent, systemPromptLimit)
        .value_or(QStringLiteral("Reply as %1.").arg(agent));
}

QCoro::Task<std::optional<RouteReply>> mlxFallback(QString trimmedText, QString current)
{
    // Servers are tried in order. A failed model listing or an unusable completion moves on to the
    // next server, and nothing is returned only when every server fails.
    for (const FallbackServer &server : fallbackServers(current)) {
        auto listing = firstOpenAIModel(server.baseURL, current);
        const auto model = co_await listing;
        if (!model)
            continue;
        auto chat = openAIChat(server.baseURL, *model, trimmedText, current);
        const auto completion = co_await chat;
        if (!completion)
            continue;
        // Fallback replies carry no voice address, tier path or backstop, so usedSecureCloud is
        // always false for them.
        co_return RouteReply{*completion, current, std::nullopt,
                             QStringLiteral("mlx:%1").arg(server.port), std::nullopt, std::nullopt};
    }
    co_return std::nullopt;
}

} // namespace DazerorRouterClient
