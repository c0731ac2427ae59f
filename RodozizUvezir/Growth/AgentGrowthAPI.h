#pragma once

#include "Growth/AgentRemoteState.h"
#include "Platform/Json.h"
#include "Platform/Network.h"

#include <QUrl>

#include <chrono>
#include <optional>

// The studio's one way to read the local growth daemon: a GET per call through
// the shared manager, with no query, header or body of its own, no retry and
// nothing kept between calls.
namespace AgentGrowthAPI {

// A daemon that accepts and never answers must not leave a view loading for good.
inline constexpr std::chrono::milliseconds defaultRequestDeadline{60'000};
std::chrono::milliseconds requestDeadline();
// For tests, which cannot wait a minute for a silent daemon.
void setRequestDeadline(std::chrono::milliseconds deadline);

inline constexpr char noHttpResponseText[] = "No HTTP response";
inline constexpr char feedPath[] = "/api/growth/feed";
inline constexpr char notADaemonPathText[] = "Not a growth daemon path";

// The daemon's address, from the endpoint table.
QUrl base();
// `base` followed by `path`, which is already percent-encoded.
QUrl urlFor(const QString &path);
// "/api/agent/<id>/<leaf>", the id one percent-encoded path component, so no
// id can reach another of the daemon's paths.
QString agentPath(const QString &agentID, const QString &leaf);

// What an exchange means before its body is read.
struct Verdict
{
    enum Kind { Cancelled, Hidden, Failed, Decode };
    Kind kind = Failed;
    QString message;
};
Verdict classify(const Net::Response &response);

// The state an exchange ends in; nothing for a cancelled one, whose view has
// gone or moved on.
template <typename T>
std::optional<AgentRemoteState<T>> stateFrom(const Net::Response &response)
{
    const Verdict verdict = classify(response);
    switch (verdict.kind) {
    case Verdict::Cancelled:
        return std::nullopt;
    case Verdict::Hidden:
        return AgentRemoteState<T>::hidden();
    case Verdict::Failed:
        return AgentRemoteState<T>::failed(verdict.message);
    case Verdict::Decode:
        break;
    }
    QString problem;
    const std::optional<QJsonObject> object = Json::parseObject(response.body, &problem);
    if (!object)
        return AgentRemoteState<T>::failed(problem);
    std::optional<T> record = T::fromJson(*object, &problem);
    if (!record)
        return AgentRemoteState<T>::failed(problem);
    return AgentRemoteState<T>::loaded(std::move(*record));
}

QCoro::Task<Net::Response> fetch(QString path, CancelToken cancel);

template <typename T>
QCoro::Task<std::optional<AgentRemoteState<T>>> get(QString path, CancelToken cancel = {})
{
    const Net::Response response = co_await fetch(std::move(path), std::move(cancel));
    co_return stateFrom<T>(response);
}

// Runs `get` and hands the state to `apply`; a cancelled fetch hands nothing.
// The caller's `apply` checks that its view is still there and still current.
template <typename T, typename Apply>
QCoro::Task<> getThen(QString path, CancelToken cancel, Apply apply)
{
    std::optional<AgentRemoteState<T>> state = co_await get<T>(std::move(path), std::move(cancel));
    if (state)
        apply(std::move(*state));
}

} // namespace AgentGrowthAPI
