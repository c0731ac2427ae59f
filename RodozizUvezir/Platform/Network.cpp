#include "Network.h"

#include "ByteText.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace Net {

namespace {

// The studio keeps no sessions with the servers it talks to.
class CookielessJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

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
    manager->setCookieJar(new CookielessJar);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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

namespace {

constexpr qint64 readAheadBytes = 1024 * 1024;

// The connection failed after the answer's head arrived (the server hung up
// mid-body, or broke the chunked framing): the status reads like an answer,
// but the body is cut short. Qt's errors for HTTP statuses lie outside these.
bool netTransferBroke(QNetworkReply::NetworkError error)
{
    return (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
           || error == QNetworkReply::ProtocolFailure;
}

} // namespace

QString bodyTooLargeText(qint64 maxBodyBytes)
{
    return QStringLiteral("response larger than ") + ByteText::binary(maxBodyBytes);
}

QCoro::Task<Response> await(QNetworkReply *reply, std::chrono::milliseconds deadline,
                            CancelToken cancel, qint64 maxBodyBytes)
{
    // The coroutine resumes inside the reply's own `finished` emission, so the
    // reply may only be deleted once control is back in the event loop.
    // Its manager may delete it first (a service torn down mid-call): then the
    // coroutine never resumes, and nothing below may touch the reply again.
    const QPointer<QNetworkReply> alive(reply);
    const auto release = qScopeGuard([alive] {
        if (alive)
            alive->deleteLater();
    });
    Response response;
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;

    // Every handler below writes into this frame. They hang on `receiver`,
    // which dies with the frame, and not on the reply, which outlives it until
    // its deferred delete: a late cancel must find nothing connected.
    // Each handler ends with the abort, because the abort finishes the reply,
    // which resumes this coroutine and may end the frame before it returns.
    QObject receiver;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire 5 % early: a caller's 4 s limit must not end at 3.8 s.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &receiver, [&] {
        timedOut = true;
        if (alive)
            reply->abort();
    });
    QObject::connect(reply, &QObject::destroyed, &receiver, [&] { timer.stop(); });
    // The body arrives in pieces joined once at the end: growing one array
    // would reallocate, and hold old and new copies at once, as it fills.
    QByteArrayList pieces;
    qint64 received = 0;
    const auto refuseTooLarge = [&] {
        tooLarge = true;
        pieces.clear();
        reply->abort();
    };
    // Draining the reply as data arrives keeps one copy of the body, and lets
    // an oversized one stop at the limit rather than after the last byte.
    const auto drain = [&] {
        if (received + reply->bytesAvailable() > maxBodyBytes) {
            refuseTooLarge();
            return;
        }
        pieces.append(reply->readAll());
        received += pieces.constLast().size();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &receiver, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            refuseTooLarge();
    });
    // Without a bound Qt's network thread reads ahead of us as fast as the
    // peer sends, so a refused body would still be held in full.
    reply->setReadBufferSize(std::min<qint64>(maxBodyBytes + 1, readAheadBytes));
    QObject::connect(reply, &QNetworkReply::readyRead, &receiver, drain);
    cancel.onCancel(&receiver, [&] {
        cancelled = true;
        if (alive)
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
    if (!tooLarge && reply->isOpen())
        drain();
    response.body = pieces.size() == 1 ? pieces.constFirst() : pieces.join();
    pieces.clear();
    const auto error = reply->error();
    if (cancelled) {
        response.outcome = Outcome::Cancelled;
        response.errorText = QStringLiteral("cancelled");
    } else if (tooLarge) {
        response.outcome = Outcome::Failed;
        response.errorText = bodyTooLargeText(maxBodyBytes);
    } else if (timedOut || error == QNetworkReply::TimeoutError
               || error == QNetworkReply::OperationCanceledError) {
        // Qt reports its own transfer time-out as "Operation canceled".
        response.outcome = Outcome::TimedOut;
        response.errorText = QStringLiteral("timed out");
    } else if (response.status != 0 && !netTransferBroke(error)) {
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                 : QNetworkRequest::ManualRedirectPolicy);
    const auto cookies = options.useCookies ? QNetworkRequest::Automatic : QNetworkRequest::Manual;
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, cookies);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, cookies);
    return request;
}

QCoro::Task<Response> exchange(QNetworkReply *reply, const Options &options)
{
    return await(reply, options.deadline, options.cancel, options.maxBodyBytes);
}

} // namespace

QCoro::Task<Response> get(QNetworkAccessManager &manager, QUrl url, Options options)
{
    return exchange(manager.get(makeRequest(url, options)), options);
}

QCoro::Task<Response> post(QNetworkAccessManager &manager, QUrl url, QByteArray body,
                           QByteArray contentType, Options options)
{
    QNetworkRequest request = makeRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return exchange(manager.post(request, body), options);
}

QCoro::Task<Response> postJson(QNetworkAccessManager &manager, QUrl url, QJsonObject body,
                               Options options)
{
    return post(manager, url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                QByteArrayLiteral("application/json"), std::move(options));
}

} // namespace Net
