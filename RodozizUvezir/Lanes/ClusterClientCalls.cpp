// The cluster client's calls: direct generation on Ollama and LM Studio, the vision call and the agent call.

#include "Lanes/ClusterClient.h"

#include "Core/LocalOnly.h"
#include "Platform/Endpoints.h"
#include "Platform/HostNames.h"
#include "Platform/TransportError.h"
#include "Platform/UrlPath.h"

#include <chrono>
#include <cmath>

namespace {

// Builds a lane error whose message is only the status code, so a 503 reply reads "HTTP 503" under
// the given domain.
Dazeror::LaneError httpError(const QString &domain, int status)
{
    return {domain, status, QStringLiteral("HTTP %1").arg(status)};
}

// Every decode failure shares one domain and one code, so only the problem text tells two decode
// failures apart.
Dazeror::LaneError decodingError(const QString &problem)
{
    return {ClusterClient::decodingDomain, ClusterClient::decodingCode, problem};
}

} // namespace

// Picks the request limits by where the server runs. A loopback base URL gets the smaller defaults
// and keep_alive "0", which replaces any keepAlive the caller passed. Any other host gets the
// larger defaults and keeps the caller's keepAlive. Values the caller gives override the defaults:
// a loopback call with numCtx 8192 and no numPredict sends num_ctx 8192 and num_predict 768.
ClusterClient::OllamaTextRequest ClusterClient::ollamaGenerationRequest(const QUrl &baseURL, const QString &model,
                                                                        const QString &prompt,
                                                                        std::optional<qint64> numCtx,
                                                                        std::optional<qint64> numPredict,
                                                                        std::optional<bool> think,
                                                                        std::optional<QString> keepAlive)
{
    // Streaming is off, so the whole reply comes back as one body. Options and keep_alive start
    // empty and one of the two branches below fills them.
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

// The system message goes first, and only when it is present and non-empty. A whitespace-only
// system text is still sent. With no system text the list holds only the user message.
QList<ClusterClient::LMStudioMessage> ClusterClient::lmStudioMessages(const QString &prompt,
                                                                      const std::optional<QString> &system)
{
    QList<LMStudioMessage> messages;
    if (system && !system->isEmpty())
        messages.append({QStringLiteral("system"), *system});
    messages.append({QStringLiteral("user"), prompt});
    return messages;
}

QCoro::Task<Net::Response> ClusterClient::postJson(QUrl url, QByteArray body, double timeoutSeconds,
                                                   CancelToken cancel)
{
    Net::Options options;
    // Converts seconds to a whole-millisecond deadline, with negative timeouts clamped to zero:
    // 2.5 s becomes 2500 ms and 0.0004 s becomes 0 ms.
    options.deadline = std::chrono::milliseconds(std::llround(std::max(0.0, timeoutSeconds) * 1000));
    options.cancel = std::move(cancel);
    auto exchange = Net::post(*m_session, url, body, QByteArrayLiteral("application/json"), options);
    co_return co_await exchange;
}

// Failures are checked in this order: an exchange that did not finish, then a status the response
// does not count as ok, then a body that does not decode. A decoded reply with no choices or no
// content yields an empty string, not an error.
QCoro::Task<Dazeror::Expected<QString>> ClusterClient::directLMStudioCall(QUrl baseURL, QString model, QString prompt,
                                                                          std::optional<QString> system,
                                                                          double timeout, CancelToken cancel)
{
    using Result = Dazeror::Expected<QString>;
    const LMStudioChatRequest request{model, lmStudioMessages(prompt, system), false, lmStudioTemperature};
    auto exchange = postJson(UrlPath::appending(baseURL, QStringLiteral("v1/chat/completions")), request.encode(),
                             timeout, std::move(cancel));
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
    // The local-only refusal is checked before anything is built, so a refused URL and model pair
    // never sends a request.
    if (const std::optional<QString> refused = LocalOnly::refusal(baseURL, model))
        co_return Result(LocalOnly::error(*refused));
    const OllamaTextRequest request =
        ollamaGenerationRequest(baseURL, model, prompt, numCtx, numPredict, think, std::move(keepAlive));
    // No cancel token is passed here, so only the timeout ends this exchange early.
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

// The server address always comes from the ollamaMac endpoint, whatever the model. The image is
// sent as the only element of the images list, with m_visionTimeout as the deadline.
QCoro::Task<Dazeror::Expected<QString>> ClusterClient::visionCall(QString prompt, QString base64Image, QString model)
{
    using Result = Dazeror::Expected<QString>;
    const QUrl server = Endpoints::url(Endpoints::ollamaMac);
    if (const std::optional<QString> refused = LocalOnly::refusal(server, model))
        co_return Result(LocalOnly::error(*refused));
    const OllamaImageRequest request{model, prompt, {base64Image}, false};
    const QUrl url = UrlPath::appending(server, QStringLiteral("api/generate"));
    auto exchange = postJson(url, request.encode(), m_visionTimeout);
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
