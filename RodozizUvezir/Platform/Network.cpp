#include "Network.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace Net {

namespace {

class LocalAwareProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLocalHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

bool isLocalHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    const QString lower = host.toLower();
    const bool bareName = !lower.contains(QLatin1Char('.')) && !lower.contains(QLatin1Char(':'));
    if (lower == QLatin1String("localhost") || lower.endsWith(QLatin1String(".local")) || bareName)
        return true;
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (address.isLoopback() || address.isLinkLocal())
        return true;
    // Private ranges, the carrier-grade range that mesh VPNs use, and unique-local IPv6.
    static const QList<QPair<QHostAddress, int>> localSubnets = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
    };
    return std::any_of(localSubnets.begin(), localSubnets.end(),
                       [&](const auto &subnet) { return address.isInSubnet(subnet); });
}

QNetworkAccessManager *makeManager(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    manager->setProxyFactory(new LocalAwareProxyFactory);
    manager->setCache(nullptr);
    return manager;
}

QNetworkAccessManager &sharedManager()
{
    static QNetworkAccessManager *manager = makeManager();
    return *manager;
}

QByteArray Response::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<QJsonObject> Response::jsonObject() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QCoro::Task<Response> await(QNetworkReply *reply, std::chrono::milliseconds deadline,
                            CancelToken cancel)
{
    // The coroutine resumes inside the reply's own `finished` emission, so the
    // reply may only be deleted once control is back in the event loop.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply, [](QNetworkReply *finished) { finished->deleteLater(); });
    Response response;
    bool timedOut = false;
    bool cancelled = false;

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    cancel.onCancel(reply, [&] {
        cancelled = true;
        reply->abort();
    });
    if (!reply->isFinished()) {
        timer.start(deadline);
        co_await qCoro(reply).waitForFinished();
        timer.stop();
    }

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    // An aborted reply is closed; reading it would only warn.
    if (reply->isOpen())
        response.body = reply->readAll();
    const auto error = reply->error();
    if (cancelled) {
        response.outcome = Outcome::Cancelled;
        response.errorText = QStringLiteral("cancelled");
    } else if (timedOut || error == QNetworkReply::TimeoutError
               || error == QNetworkReply::OperationCanceledError) {
        // Qt reports its own transfer time-out as "Operation canceled".
        response.outcome = Outcome::TimedOut;
        response.errorText = QStringLiteral("timed out");
    } else if (response.status != 0) {
        response.outcome = Outcome::Finished;
        if (response.status < 200 || response.status >= 300)
            response.errorText = QStringLiteral("HTTP %1").arg(response.status);
    } else {
        response.outcome = Outcome::Failed;
        response.errorText = reply->errorString();
    }
    co_return response;
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const Options &options)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : options.headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

QCoro::Task<Response> get(QNetworkAccessManager &manager, QUrl url, Options options)
{
    return await(manager.get(makeRequest(url, options)), options.deadline, options.cancel);
}

QCoro::Task<Response> post(QNetworkAccessManager &manager, QUrl url, QByteArray body,
                           QByteArray contentType, Options options)
{
    QNetworkRequest request = makeRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return await(manager.post(request, body), options.deadline, options.cancel);
}

QCoro::Task<Response> postJson(QNetworkAccessManager &manager, QUrl url, QJsonObject body,
                               Options options)
{
    return post(manager, url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                QByteArrayLiteral("application/json"), std::move(options));
}

} // namespace Net
