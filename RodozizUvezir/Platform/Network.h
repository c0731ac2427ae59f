#pragma once

#include "Async.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <optional>

// The studio's HTTP: one way to make the managers its clients share, and an
// awaitable exchange with an overall deadline (Qt's transfer time-out only
// measures silence) that a cancel token can cut short.
namespace Net {

// A manager with no disk cache and a cookie jar that keeps nothing, that
// follows no redirect and never sends loopback or LAN traffic through a proxy.
QNetworkAccessManager *makeManager(QObject *parent = nullptr);
// The process-wide manager, made on first use on the main thread.
QNetworkAccessManager &sharedManager();

// Loopback, private-range, link-local and ".local" hosts, and bare host names.
bool isLocalHost(const QString &host);

struct Response
{
    Outcome outcome = Outcome::Failed;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // "HTTP <code>" for an answer outside 2xx; a description otherwise.
    QString errorText;

    bool finished() const { return outcome == Outcome::Finished; }
    // Finished with a 2xx status.
    bool ok() const { return finished() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
    // The body when it is one JSON object, else nothing.
    std::optional<QJsonObject> jsonObject() const;
};

// A body above this fails the exchange unless the call sets its own limit.
inline constexpr qint64 defaultMaxBodyBytes = 64 * 1024 * 1024;

struct Options
{
    std::chrono::milliseconds deadline{30'000};
    CancelToken cancel;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Reading stops, and the exchange fails, as soon as the body passes this.
    qint64 maxBodyBytes = defaultMaxBodyBytes;
    // Off by default: a server must not lead the studio's requests elsewhere.
    bool followRedirects = false;
    // Sends and keeps cookies through the manager's jar. The jar of a manager
    // from makeManager keeps none, so a caller that wants cookies also gives
    // its manager a jar of its own.
    bool useCookies = false;
};

// "response larger than 64 MiB"
QString bodyTooLargeText(qint64 maxBodyBytes);

// Awaits `reply` (which this call owns from now on) until it finishes, the
// deadline passes, the token is cancelled or the body passes `maxBodyBytes`.
QCoro::Task<Response> await(QNetworkReply *reply, std::chrono::milliseconds deadline,
                            CancelToken cancel = {}, qint64 maxBodyBytes = defaultMaxBodyBytes);

QCoro::Task<Response> get(QNetworkAccessManager &manager, QUrl url, Options options = {});
QCoro::Task<Response> post(QNetworkAccessManager &manager, QUrl url, QByteArray body,
                           QByteArray contentType, Options options = {});
QCoro::Task<Response> postJson(QNetworkAccessManager &manager, QUrl url, QJsonObject body,
                               Options options = {});

} // namespace Net
