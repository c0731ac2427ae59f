#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Client of the local routing daemon (JSON over plain HTTP on the loopback
// interface), which picks the agent that answers a message and answers it.
// When the daemon gives no usable reply, `route` asks the OpenAI-compatible
// model servers that stand behind it (8090, 8091) before giving up.
//
// Nothing here keeps state, retries or raises: every failure is an empty
// result, which callers take to mean that the daemon did not help. Calls go
// through the shared network manager and so belong on the main thread.
namespace DazerorRouterClient {

// Who answered a routed message.
inline const QString contextualRouterSource = QStringLiteral("contextual-router");

struct RouteReply
{
    // Never blank; kept exactly as received.
    QString text;
    // The daemon's choice of agent, else the agent the message was sent to.
    QString agent;
    // An http or https address only: the voice output fetches it.
    std::optional<QUrl> voiceURL;
    // contextualRouterSource, or "mlx:<port>" for a fallback server.
    QString source;
    std::optional<QStringList> tierPath;
    std::optional<QString> backstop;

    // The daemon's secure-cloud tier produced the reply: a non-blank backstop,
    // or a tier named exactly "overlord" or "codex" (any letter case).
    bool usedSecureCloud() const;

    friend bool operator==(const RouteReply &, const RouteReply &) = default;
};

// Trims the text; blank text sends nothing. The daemon first, then the
// fallback servers.
QCoro::Task<std::optional<RouteReply>> route(QString text, QString current);
// The agent the daemon picks for a spoken request; blank text sends nothing.
QCoro::Task<std::optional<QString>> classify(QString text, QString current);
// Whether the daemon started the meditation; the body goes as given.
QCoro::Task<bool> meditate(QString agent, QString topic, qint64 rounds);
// Whether the daemon started its daily refresh.
QCoro::Task<bool> dailyRefresh(double ramGb);

// ---- The requests as they go on the wire ---------------------------------
// Built apart from sending, so each limit can be checked without waiting.

struct Request
{
    QByteArray method; // "GET" or "POST"
    QUrl url;
    std::chrono::milliseconds timeout{0};
    // POST bodies, sent as "application/json".
    QJsonObject body;
};

// The daemon's four endpoints, on the `routerDaemon` address.
QUrl routeURL();
QUrl classifyURL();
QUrl meditateURL();
QUrl dailyRefreshURL();

Request routeRequest(const QString &trimmedText, const QString &current, bool localOnly);
Request classifyRequest(const QString &trimmedText, const QString &current);
Request meditateRequest(const QString &agent, const QString &topic, qint64 rounds);
Request dailyRefreshRequest(double ramGb);
// Fallback servers: `baseURL` ends in "/v1".
Request modelsRequest(const QUrl &baseURL);
Request chatRequest(const QUrl &baseURL, const QString &model, const QString &text, const QString &systemText);

// ---- How replies are read --------------------------------------------------

const QStringList &replyTextKeys();
const QStringList &agentKeys();
const QStringList &voiceURLKeys();

// For each key in order: a non-empty string under it, else the same search
// inside an object under it (depth first), else the next key.
std::optional<QString> firstString(const QJsonObject &object, const QStringList &keys);

// The daemon's reply object read as a RouteReply; nothing without a usable text.
std::optional<RouteReply> routeReply(const QJsonObject &reply, const QString &current);

// ---- Fallback servers ------------------------------------------------------

struct FallbackServer
{
    // The documented port, which names the server in `source`.
    int port = 0;
    // Its address from `Endpoints`, with "/v1".
    QUrl baseURL;
};

// 8090 then 8091 for the agent "o"; only 8091 for every other agent.
QList<FallbackServer> fallbackServers(const QString &agent);
// From the agent's newest trained brain, else the agent's own default.
std::optional<QString> preferredModelSubstring(const QString &agent);
// The agent's system prompt, or "Reply as <id>." for an agent without a soul.
QString fallbackSystemText(const QString &agent);

QCoro::Task<std::optional<RouteReply>> mlxFallback(QString trimmedText, QString current);

} // namespace DazerorRouterClient
