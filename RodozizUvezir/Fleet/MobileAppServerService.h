#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;

// The phone web app's own small HTTP/1.1 server: the files of the bundle's
// "MobileApp" folder, "brains.json" (the newest trained brain of each agent)
// and "route" (passed through to the routing daemon). It listens on every
// interface, and answers only requests from local networks, addressed to this
// machine by one of its own names, whose path begins with the install's token:
// "/<token>/app.js". Each connection carries one request and one response.
// Every message the phone sends goes to the daemon with the studio's own
// "local_only", whatever the phone's body said.
class MobileAppServerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // "http://<address>:<port>/"; empty until the listener is ready.
    Q_PROPERTY(QString localURL READ localURL NOTIFY localURLChanged)
    // The address a phone opens: localURL with the token; empty until ready.
    Q_PROPERTY(QString pairingLink READ pairingLink NOTIFY pairingLinkChanged)
    // The last listener error; empty once the listener is ready.
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    struct Brain
    {
        QString agent;
        QString id;
        std::optional<QString> label;
    };

    struct Options
    {
        // The routing daemon's route endpoint.
        QUrl routeURL;
        // The studio's "Local only" switch, asked for every message; the
        // profile's saved choice by default.
        std::function<bool()> localOnly;
        // Whether a daemon's reply object is an answer the studio would take;
        // one with a non-blank "reply" by default.
        std::function<bool(const QJsonObject &)> isRouteAnswer;
        // The trained brains, in display order; asked again for every request.
        std::function<QList<Brain>()> latestBrains;
        // Where the install's token is kept; the keyring by default. A token
        // that cannot be kept is used for this run only.
        std::function<std::optional<QString>()> readToken;
        std::function<bool(const QString &)> writeToken;
        std::chrono::milliseconds receiveTimeout{15'000};
        int maxConnections = 32;
        // The web app's folder; the bundle's "MobileApp" when empty.
        QString appFolder;
    };

    // The keyring account of the token.
    static inline const QString tokenAccount = QStringLiteral("mobile.webapp");

    explicit MobileAppServerService(Options options, QObject *parent = nullptr);
    ~MobileAppServerService() override;

    bool isRunning() const { return m_isRunning; }
    const QString &localURL() const { return m_localURL; }
    QString pairingLink() const;
    const QString &lastError() const { return m_lastError; }
    int openConnections() const { return m_openConnections; }

    // Opens the listener unless one exists; a failed opening leaves none, so
    // a later call tries again.
    Q_INVOKABLE void start();
    // The pairing link's QR code, `size` pixels square; null before ready.
    Q_INVOKABLE QImage qrImage(double size) const;

    // Whether a peer at this address may be served: loopback, private,
    // link-local and shared (carrier-grade) ranges, IPv4-mapped forms too.
    static bool isAllowedPeer(const QHostAddress &address);
    // The request's Content-Length as this server reads it: no blank before
    // the colon, capped at 1,000,000, negative counting as 0.
    static qint64 contentLength(const QByteArray &headerBlock);

signals:
    void isRunningChanged();
    void localURLChanged();
    void pairingLinkChanged();
    void lastErrorChanged();

private:
    class Connection;

    void acceptConnections();
    void ensureToken();
    void setLastError(const QString &text);
    bool isAllowedHost(const QByteArray &hostHeader) const;
    bool carriesToken(const QByteArray &target, QByteArray *rest) const;
    void serve(Connection *connection);
    void proxyRoute(QPointer<Connection> connection, QByteArray body);
    QByteArray brainsPayload() const;
    void serveStatic(Connection *connection, const QString &path);
    QString makeLocalURL() const;

    Options m_options;
    std::unique_ptr<QTcpServer> m_listener;
    QNetworkAccessManager *m_manager = nullptr;
    QString m_token;
    bool m_isRunning = false;
    QString m_localURL;
    QString m_lastError;
    int m_openConnections = 0;
};
