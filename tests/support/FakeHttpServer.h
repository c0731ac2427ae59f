#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// A strict fake of an outside HTTP server on a loopback address and an
// ephemeral port. Each (method, path) route plays a scripted behaviour; a
// request that matches no route gets 404 and is kept in `unexpected()` so the
// test can fail on it. Every request is recorded. In its TLS mode it speaks
// HTTPS with a certificate for 127.0.0.1 made for this test process, which a
// test trusts with trustTlsCertificate().
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QString path;   // without the query
        QString target; // as sent, with the query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QJsonObject json() const;
    };

    struct Behaviour
    {
        enum class Kind { Respond, Stream, Garbage, Close, Silent };
        Kind kind = Kind::Respond;
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QList<QByteArray> chunks;
        std::chrono::milliseconds delay{0};      // before the answer starts
        std::chrono::milliseconds chunkDelay{0}; // between streamed chunks
        // When set, the answer is made from the request itself.
        std::function<Behaviour(const Request &)> decide;
    };

    // Fluent description of what one route answers. Each request takes the
    // next behaviour in line; the last one repeats.
    class Route
    {
    public:
        Route &respond(int status, const QByteArray &body,
                       const QByteArray &contentType = "application/json");
        Route &respondJson(const QJsonObject &object, int status = 200);
        Route &respondFile(const QString &path, int status = 200,
                           const QByteArray &contentType = "application/json");
        // Sends the chunks one by one with chunked transfer encoding.
        Route &stream(const QList<QByteArray> &chunks, std::chrono::milliseconds between,
                      const QByteArray &contentType = "application/x-ndjson");
        Route &garbage(const QByteArray &bytes);
        // Answers each request as `decide` says, from what it asks: a model
        // server playing several agents at once, whatever their order.
        Route &respondBy(std::function<Behaviour(const Request &)> decide);
        Route &closeWithoutAnswer();
        Route &neverAnswer();
        // Forgets what the route was told to answer so far, for a test that
        // replaces a rig's usual answer rather than queueing after it.
        Route &clear();
        // Delays the most recently added behaviour's answer.
        Route &after(std::chrono::milliseconds delay);
        Route &header(const QByteArray &name, const QByteArray &value);

    private:
        friend class FakeHttpServer;
        QList<Behaviour> m_behaviours;
        int m_served = 0;
    };

    enum class Transport { Plain, Tls };

    explicit FakeHttpServer(const QString &address = QStringLiteral("127.0.0.1"),
                            QObject *parent = nullptr);
    explicit FakeHttpServer(Transport transport, QObject *parent = nullptr);
    // On a given port, for fakes that must share one port on several
    // loopback addresses, as LAN hosts share a service's port.
    FakeHttpServer(const QString &address, quint16 port, QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:<port>", or "https://…" in the TLS mode

    QUrl baseUrl() const;
    QUrl url(const QString &pathAndQuery) const;

    Route &on(const QByteArray &method, const QString &path);

    // Adds the TLS mode's certificate to the process's default trust, so the
    // studio's ordinary requests accept the fake.
    static void trustTlsCertificate();

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    QList<Request> unexpected() const { return m_unexpected; }

    // Waits (processing events) until `count` requests arrived.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Requests that arrived and whose answer has not started yet (a delayed or
    // silent behaviour keeps its request open until it answers or the client
    // goes), and the most that were open at one moment.
    int openRequests() const;
    int peakOpenRequests() const { return m_peakOpen; }
    // Requests whose client closed the connection before their answer started.
    QList<Request> abandoned() const { return m_abandoned; }

signals:
    void requestReceived(const FakeHttpServer::Request &request);

private:
    void onNewConnection();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void play(QTcpSocket *socket, const Behaviour &behaviour);
    void settleOldestOpen(QTcpSocket *socket);
    void abandonOpen(QTcpSocket *socket);

    void listen(const QString &address, quint16 port = 0);

    Transport m_transport = Transport::Plain;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Route> m_routes; // key: "METHOD path"
    QList<Request> m_requests;
    QList<Request> m_unexpected;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    // Indexes into m_requests of each connection's unanswered requests, oldest first.
    QHash<QTcpSocket *, QList<qsizetype>> m_open;
    int m_peakOpen = 0;
    QList<Request> m_abandoned;
};
