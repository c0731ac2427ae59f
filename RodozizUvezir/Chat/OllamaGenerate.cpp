/*
 * Sends one generate request to an Ollama server and turns the response into a ModelCallResult.
 * send refuses a request that LocalOnly forbids before any network use, posts the encoded body to
 * endpoint(baseURL) with the caller's deadline and cancel token, and hands the response to
 * readReply. readReply checks the transport, the HTTP status, the JSON and the reply's shape in
 * that order, so a failure gets the error of the first check it fails.
 */
#include "OllamaGenerate.h"

#include "Core/LocalOnly.h"
#include "Platform/Json.h"
#include "Platform/UrlPath.h"

namespace OllamaGenerate {

QString modelName(const QString &displayName)
{
    const qsizetype blank = displayName.indexOf(QLatin1Char(' '));
    // A name with no blank is returned whole; a leading blank gives "".
    return blank < 0 ? displayName : displayName.left(blank);
}

QUrl endpoint(const QUrl &baseURL)
{
    return UrlPath::appending(baseURL, QStringLiteral("api/generate"));
}

ModelCallResult readReply(const Net::Response &response)
{
    if (!response.finished())
        return ModelCallError::transport(response);
    if (!response.ok())
        return ModelCallError::httpStatus(ClusterClient::ollamaDomain, response.status);
    QString problem;
    const auto object = Json::parseObject(response.body, &problem);
    if (!object)
        return ModelCallError::decoding(problem);
    const auto reply = ClusterClient::OllamaTextResponse::fromJson(*object, &problem);
    if (!reply)
        return ModelCallError::decoding(problem);
    // A present "response" field is returned as the reply, even when it is empty.
    if (reply->response)
        return *reply->response;
    // Ollama reports a missing model or a failed load this way; an empty
    // success here would end a fallback chain with nothing to show.
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return ModelCallError{ClusterClient::ollamaDomain, response.status, error.toString(), false};
    // A reply with neither a response nor an error text is an empty success.
    return QString();
}

QCoro::Task<ModelCallResult> send(QNetworkAccessManager &manager, QUrl baseURL,
                                  ClusterClient::OllamaTextRequest body, std::chrono::milliseconds deadline,
                                  CancelToken cancel)
{
    // The check sees both the address and the model name, so a cloud model is refused even at a
    // LAN address.
    if (const std::optional<QString> refused = LocalOnly::refusal(baseURL, body.model))
        co_return ModelCallError::fromLaneError(LocalOnly::error(*refused));
    Net::Options options;
    options.deadline = deadline;
    options.cancel = cancel;
    const QUrl url = endpoint(baseURL);
    const QByteArray bytes = body.encode();
    auto exchange = Net::post(manager, url, bytes, QByteArrayLiteral("application/json"), options);
    const Net::Response response = co_await exchange;
    // Transport failures, timeouts and cancellation all reach readReply as outcomes and become
    // their errors there.
    co_return readReply(response);
}

} // namespace OllamaGenerate
