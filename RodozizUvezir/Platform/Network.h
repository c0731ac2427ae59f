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

// A manager with no disk cache that never sends loopback or LAN traffic
// through a proxy.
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

struct Options
{
    std::chrono::milliseconds deadline{30'000};
    CancelToken cancel;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Awaits `reply` (which this call owns from now on) until it finishes, the
// deadline passes or the token is cancelled.
QCoro::Task<Response> await(QNetworkReply *reply, std::chrono::milliseconds deadline,
                            CancelToken cancel = {});

QCoro::Task<Response> get(QNetworkAccessManager &manager, QUrl url, Options options = {});
QCoro::Task<Response> post(QNetworkAccessManager &manager, QUrl url, QByteArray body,
                           QByteArray contentType, Options options = {});
QCoro::Task<Response> postJson(QNetworkAccessManager &manager, QUrl url, QJsonObject body,
                               Options options = {});

} // namespace Net
