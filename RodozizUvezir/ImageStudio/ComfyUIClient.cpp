/*
 * Sends HTTP requests to one ComfyUI server and turns each reply into a value or an error value.
 * Every public operation builds its address with endpoint and goes through send. send sets the
 * time limits and manual redirect and cookie handling, awaits the reply, and maps an unfinished
 * transfer or a non-2xx status to an error. getObject and comfyReadObject turn a body into a JSON
 * object, and the operations then pick out their fields. outputImages walks a history's outputs,
 * builds a "view" address for each picture and fetches it through cardPicture, which decodes on a
 * worker with decodeCardPicture.
 */
#include "ComfyUIClient.h"

#include "Platform/Graphemes.h"
#include "Platform/Network.h"
#include "Platform/Worker.h"

#include <QBuffer>
#include <QCollator>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <algorithm>

namespace {

// The body's text in an HTTP failure's description stops here.
constexpr qsizetype comfyFailureBodyLimit = 300;

// The error kind is "Network", its code is the response's outcome as an int, and its text is the
// response's own error text.
ComfyError comfyTransportError(const Net::Response &response)
{
    return {QStringLiteral("Network"), static_cast<int>(response.outcome), response.errorText};
}

// A body that is not valid UTF-8 is replaced by the status's reason phrase; a valid one is cut to
// its first 300 graphemes. For example, 404 with undecodable bytes gives "HTTP 404: Not Found",
// while 499 has no phrase and gives "HTTP 499: ".
ComfyError comfyHttpError(const Net::Response &response)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString body = decoder(response.body);
    // hasError is read only after the whole body has gone through the decoder, so it covers every
    // byte.
    const QString shown = decoder.hasError() ? ComfyUIClient::reasonPhrase(response.status)
                                             : Graphemes::left(body, comfyFailureBodyLimit);
    return ComfyError::comfy(response.status,
                             QStringLiteral("HTTP %1: %2").arg(response.status).arg(shown));
}

ComfyError comfyJsonError(QString text)
{
    return {QStringLiteral("JSON"), 0, std::move(text)};
}

// An object, or a list read as an empty object; anything else is an error.
ComfyResult<QJsonObject> comfyReadObject(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return comfyJsonError(QStringLiteral("The reply is not valid JSON: %1 at offset %2.")
                                  .arg(parseError.errorString())
                                  .arg(parseError.offset));
    if (document.isObject())
        return document.object();
    // A list reply such as "[]" is not treated as a failure, so callers simply find none of the
    // keys they look up.
    if (document.isArray())
        return QJsonObject{};
    return comfyJsonError(QStringLiteral("The reply is not a JSON object or list."));
}

} // namespace

// The deleter uses deleteLater, so the manager is destroyed from its thread's event loop rather
// than in the middle of delivering a reply.
ComfyUIClient::ComfyUIClient(QUrl baseURL)
    : m_baseURL(std::move(baseURL))
    , m_manager(Net::makeManager(), [](QNetworkAccessManager *manager) { manager->deleteLater(); })
{
}

QUrl ComfyUIClient::endpoint(const QString &path) const
{
    QUrl url = m_baseURL;
    QString basePath = url.path(QUrl::FullyEncoded);
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path, QUrl::StrictMode);
    return url;
}

QCoro::Task<ComfyResult<QByteArray>> ComfyUIClient::send(QNetworkRequest request, QByteArray method,
                                                         QByteArray body) const
{
    // The transfer timeout ends a request after idleLimit (10 s) with no data, while
    // requestDeadline bounds the whole exchange through Net::await.
    request.setTransferTimeout(static_cast<int>(idleLimit.count()));
    // With manual redirects a 3xx is not followed: it falls outside 200–299 below and becomes an
    // HTTP error. With manual cookie control, cookies are neither added from nor stored in the
    // manager's jar.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Keeps the manager alive while the request is in flight.
    const auto manager = m_manager;
    // Only "GET" uses get(); every other method, including a POST with an empty body, goes through
    // sendCustomRequest.
    QNetworkReply *reply = method == "GET" ? manager->get(request)
                                           : manager->sendCustomRequest(request, method, body);
    const Net::Response response = co_await Net::await(reply, requestDeadline);
    // Only a finished response has its status checked; anything else becomes a "Network" error.
    if (!response.finished())
        co_return comfyTransportError(response);
    // Any 2xx passes, for example 204 with an empty body, while 302 or 404 becomes an error
    // carrying the body's text.
    if (response.status < 200 || response.status > 299)
        co_return comfyHttpError(response);
    co_return response.body;
}

QCoro::Task<ComfyResult<QJsonObject>> ComfyUIClient::getObject(QString path) const
{
    const auto body = co_await send(QNetworkRequest(endpoint(path)), "GET");
    if (!body.ok())
        co_return body.error();
    co_return comfyReadObject(body.value());
}

// The reply must be a JSON list of texts; unlike getObject, an object here is an error. The names
// come back sorted case-insensitively under the default locale's collation. The stable sort keeps
// names that compare equal, such as "A.ckpt" and "a.ckpt", in the server's order.
QCoro::Task<ComfyResult<QStringList>> ComfyUIClient::checkpointModels() const
{
    const auto body = co_await send(QNetworkRequest(endpoint(QStringLiteral("models/checkpoints"))), "GET");
    if (!body.ok())
        co_return body.error();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.value(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return comfyJsonError(QStringLiteral("The reply is not valid JSON: %1 at offset %2.")
                                     .arg(parseError.errorString())
                                     .arg(parseError.offset));
    // array() of a non-list document is empty, which makes allText true, so the check below must
    // also test isArray.
    const QJsonArray list = document.array();
    const bool allText = std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isString(); });
    if (!document.isArray() || !allText)
        co_return comfyJsonError(QStringLiteral("The checkpoint list is not a JSON list of texts."));
    QStringList names;
    for (const QJsonValue &name : list)
        names.append(name.toString());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    co_return names;
}

// Gives "Online · queue N" when exec_info is an object holding queue_remaining, with N written by
// textForm (a number 3 reads "3"), and plain "Online" otherwise. A failed fetch is returned as its
// error.
QCoro::Task<ComfyResult<QString>> ComfyUIClient::queueStatusText() const
{
    const auto reply = co_await getObject(QStringLiteral("prompt"));
    if (!reply.ok())
        co_return reply.error();
    const QJsonValue info = reply.value().value(QStringLiteral("exec_info"));
    if (info.isObject() && info.toObject().contains(QStringLiteral("queue_remaining")))
        co_return QStringLiteral("Online · queue ") + textForm(info.toObject().value(QStringLiteral("queue_remaining")));
    co_return QStringLiteral("Online");
}

// Posts {"prompt": workflow, "client_id": clientID} as compact JSON. A 2xx reply holding an
// "error" key still becomes a 422 error, and a missing or non-text prompt_id becomes a 500 error.
QCoro::Task<ComfyResult<ComfyUIClient::Submission>> ComfyUIClient::submit(QJsonObject workflow,
                                                                          QString clientID) const
{
    const QJsonObject envelope{{QStringLiteral("prompt"), workflow}, {QStringLiteral("client_id"), clientID}};
    QNetworkRequest request(endpoint(QStringLiteral("prompt")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const auto body = co_await send(request, "POST", QJsonDocument(envelope).toJson(QJsonDocument::Compact));
    if (!body.ok())
        co_return body.error();
    const auto reply = comfyReadObject(body.value());
    if (!reply.ok())
        co_return reply.error();
    const QJsonObject object = reply.value();
    if (object.contains(QStringLiteral("error")))
        co_return ComfyError::comfy(422, QStringLiteral("Workflow rejected: ")
                                             + textForm(object.value(QStringLiteral("error"))));
    const QJsonValue promptID = object.value(QStringLiteral("prompt_id"));
    if (!promptID.isString())
        co_return ComfyError::comfy(500, QStringLiteral("ComfyUI did not return a prompt_id."));
    Submission submission{promptID.toString(), std::nullopt};
    const QJsonValue number = object.value(QStringLiteral("number"));
    const double numeric = number.toDouble();
    // Only whole numbers within int's range are kept: 7.0 gives 7, while 7.5 or 3e10 leave number
    // empty without failing the submission.
    if (number.isDouble() && numeric == std::trunc(numeric) && numeric >= std::numeric_limits<int>::min()
        && numeric <= std::numeric_limits<int>::max())
        submission.number = static_cast<int>(numeric);
    co_return submission;
}

QCoro::Task<ComfyResult<std::optional<QJsonObject>>> ComfyUIClient::history(QString promptID) const
{
    // The id is the server's; as one encoded segment it cannot reach another
    // path or add a query.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(promptID));
    const auto reply = co_await getObject(QStringLiteral("history/") + segment);
    if (!reply.ok())
        co_return reply.error();
    // The reply is keyed by the id as given, not by its encoded form. A missing or non-object
    // entry gives an empty optional rather than an error.
    const QJsonValue entry = reply.value().value(promptID);
    if (!entry.isObject())
        co_return std::optional<QJsonObject>{};
    co_return std::optional<QJsonObject>{entry.toObject()};
}

QCoro::Task<ComfyResult<ComfyDone>> ComfyUIClient::interrupt() const
{
    // The reply's body is ignored; only the transport and status checks decide the outcome.
    const auto body = co_await send(QNetworkRequest(endpoint(QStringLiteral("interrupt"))), "POST");
    if (!body.ok())
        co_return body.error();
    co_return ComfyDone{};
}

// Each entry with a text filename yields one result, in order, and pictures are fetched one at a
// time. A missing subfolder becomes empty and a missing type becomes "output". Entries without a
// text filename, or whose address is invalid, are skipped. A failed fetch still appends its
// result, with hasPicture false.
QCoro::Task<QList<ComfyImageResult>> ComfyUIClient::outputImages(QJsonObject history) const
{
    QList<ComfyImageResult> results;
    const QJsonObject outputs = history.value(QStringLiteral("outputs")).toObject();
    for (const QJsonValue &node : outputs) {
        const QJsonArray images = node.toObject().value(QStringLiteral("images")).toArray();
        for (const QJsonValue &entry : images) {
            const QJsonObject image = entry.toObject();
            const QJsonValue filename = image.value(QStringLiteral("filename"));
            if (!filename.isString())
                continue;
            ComfyImageResult result;
            result.filename = filename.toString();
            result.subfolder = image.value(QStringLiteral("subfolder")).toString();
            result.type = image.value(QStringLiteral("type")).toString(QStringLiteral("output"));
            result.url = endpoint(QStringLiteral("view"));
            // Every item with its "=", an empty subfolder included.
            const auto item = [](const char *name, const QString &value) {
                return QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
            };
            // The query is built already percent-encoded and set in strict mode. For example, "a
            // b.png" with no subfolder gives "filename=a%20b.png&subfolder=&type=output".
            result.url.setQuery(item("filename", result.filename) + QLatin1Char('&') + item("subfolder", result.subfolder)
                                    + QLatin1Char('&') + item("type", result.type),
                                QUrl::StrictMode);
            if (!result.url.isValid())
                continue;
            auto fetching = cardPicture(result.url);
            result.image = co_await fetching;
            result.hasPicture = result.image.has_value();
            results.append(result);
        }
    }
    co_return results;
}

QCoro::Task<std::optional<QImage>> ComfyUIClient::cardPicture(QUrl url) const
{
    // Any failure of the request gives nothing; its error detail is not passed on.
    const auto body = co_await send(QNetworkRequest(url), "GET");
    if (!body.ok())
        co_return std::nullopt;
    // The lambda captures the bytes by value, so the worker's closure holds its own handle to the
    // body independent of this frame.
    auto decoding = Worker::run([bytes = body.value()] { return decodeCardPicture(bytes); });
    co_return co_await decoding;
}

// The size is read from the image header before decoding. A picture larger than 640 on either side
// is asked to decode scaled, so 2048×1024 becomes 640×320. A format that ignores that request
// still comes back oversized, and the second check scales it smoothly. Smaller pictures are left
// as they are, and an unknown size skips the first step.
std::optional<QImage> ComfyUIClient::decodeCardPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // A reader that can scale while it decodes never holds the full picture.
    if (full.isValid() && (full.width() > cardPictureSide || full.height() > cardPictureSide))
        reader.setScaledSize(full.scaled(cardPictureSide, cardPictureSide, Qt::KeepAspectRatio));
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    if (picture.width() > cardPictureSide || picture.height() > cardPictureSide)
        picture = picture.scaled(cardPictureSide, cardPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// Any value other than a text is wrapped and then has its outer brackets cut off. For example, 3
// is written "[3]" and gives "3", and {"a":1} gives {"a":1}.
QString ComfyUIClient::textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Wrapped in a list to write any value, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString ComfyUIClient::reasonPhrase(int status)
{
    static const QHash<int, QString> phrases{
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("Switching Protocols")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {204, QStringLiteral("No Content")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Found")},
        {303, QStringLiteral("See Other")},
        {304, QStringLiteral("Not Modified")},
        {307, QStringLiteral("Temporary Redirect")},
        {308, QStringLiteral("Permanent Redirect")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {408, QStringLiteral("Request Timeout")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("Length Required")},
        {413, QStringLiteral("Content Too Large")},
        {414, QStringLiteral("URI Too Long")},
        {415, QStringLiteral("Unsupported Media Type")},
        {422, QStringLiteral("Unprocessable Content")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
        {505, QStringLiteral("HTTP Version Not Supported")},
    };
    // A status outside the table gives an empty string; 418, for example, gives "".
    return phrases.value(status);
}
