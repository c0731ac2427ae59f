/*
 * Runs a scriptable HTTP/1.1 server on a local address. Tests attach routes keyed by method and
 * path, and each route holds a queue of behaviours. readFrom parses each complete request from a
 * per-socket buffer, records it, and answer takes the route's next behaviour, repeating the last
 * one once the queue runs out. play writes a response, a chunked stream or raw bytes, closes the
 * connection, or stays silent. Requests count as open until played, and those still open when
 * their socket disconnects move to the abandoned list.
 */
#include "FakeHttpServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// Codes without a listed phrase get "Status", so the status line stays well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

struct TlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Made once per test process with openssl and kept only in memory: no key
// of the test servers lies in the tree or outlives the process.
const TlsIdentity &tlsIdentity()
{
    // The lambda runs on the first call only. Every later server shares the same certificate and
    // key.
    static const TlsIdentity identity = [] {
        // QTemporaryDir deletes the folder and both pem files when the lambda returns, after they
        // have been read into memory.
        QTemporaryDir folder;
        const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
        const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                       "-keyout", keyPath, "-out", certificatePath});
        // Waits at most 60 seconds. A timeout, a missing openssl or a nonzero exit ends the test
        // process.
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
            qFatal("openssl could not make the fake server's certificate: %s",
                   openssl.readAllStandardError().constData());
        QFile keyFile(keyPath);
        QFile certificateFile(certificatePath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            qFatal("the fake server's certificate files are missing");
        // The key is read as EC, matching the -newkey ec request above.
        TlsIdentity made{QSslCertificate(certificateFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Ec)};
        if (made.certificate.isNull() || made.key.isNull())
            qFatal("the fake server's certificate does not load");
        return made;
    }();
    return identity;
}

} // namespace

// A body that is not a JSON object parses to an empty object.
QJsonObject FakeHttpServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Each call appends one behaviour, so repeated calls queue answers that are served in order.
FakeHttpServer::Route &FakeHttpServer::Route::respond(int status, const QByteArray &body,
                                                      const QByteArray &contentType)
{
    Behaviour behaviour;
    behaviour.status = status;
    behaviour.body = body;
    behaviour.headers.append({"Content-Type", contentType});
    m_behaviours.append(behaviour);
    return *this;
}

FakeHttpServer::Route &FakeHttpServer::Route::respondJson(const QJsonObject &object, int status)
{
    return respond(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A fixture that cannot be opened ends the run instead of serving an empty body.
FakeHttpServer::Route &FakeHttpServer::Route::respondFile(const QString &path, int status,
                                                          const QByteArray &contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fake server fixture missing: %s", qPrintable(path));
    return respond(status, file.readAll(), contentType);
}

// The chunks are sent with chunked transfer encoding, spaced by between.
FakeHttpServer::Route &FakeHttpServer::Route::stream(const QList<QByteArray> &chunks,
                                                     std::chrono::milliseconds between,
                                                     const QByteArray &contentType)
{
    Behaviour behaviour;
    behaviour.kind = Behaviour::Kind::Stream;
    behaviour.chunks = chunks;
    behaviour.chunkDelay = between;
    behaviour.headers.append({"Content-Type", contentType});
    m_behaviours.append(behaviour);
    return *this;
}

// The behaviour is chosen per request at answer time. A delay set with after() still applies as a
// minimum.
FakeHttpServer::Route &FakeHttpServer::Route::respondBy(std::function<Behaviour(const Request &)> decide)
{
    Behaviour behaviour;
    behaviour.decide = std::move(decide);
    m_behaviours.append(behaviour);
    return *this;
}

// Writes the bytes with no HTTP framing, then closes the connection.
FakeHttpServer::Route &FakeHttpServer::Route::garbage(const QByteArray &bytes)
{
    Behaviour behaviour;
    behaviour.kind = Behaviour::Kind::Garbage;
    behaviour.body = bytes;
    m_behaviours.append(behaviour);
    return *this;
}

FakeHttpServer::Route &FakeHttpServer::Route::closeWithoutAnswer()
{
    Behaviour behaviour;
    behaviour.kind = Behaviour::Kind::Close;
    m_behaviours.append(behaviour);
    return *this;
}

// Plays nothing, so the request stays open until the client gives up.
FakeHttpServer::Route &FakeHttpServer::Route::neverAnswer()
{
    Behaviour behaviour;
    behaviour.kind = Behaviour::Kind::Silent;
    m_behaviours.append(behaviour);
    return *this;
}

// Also resets the served count, so the next queued behaviour is served first.
FakeHttpServer::Route &FakeHttpServer::Route::clear()
{
    m_behaviours.clear();
    m_served = 0;
    return *this;
}

// after and header change the last queued behaviour, so they must follow a queuing call. The
// assertion checks this only in debug builds.
FakeHttpServer::Route &FakeHttpServer::Route::after(std::chrono::milliseconds delay)
{
    Q_ASSERT(!m_behaviours.isEmpty());
    m_behaviours.last().delay = delay;
    return *this;
}

FakeHttpServer::Route &FakeHttpServer::Route::header(const QByteArray &name, const QByteArray &value)
{
    Q_ASSERT(!m_behaviours.isEmpty());
    m_behaviours.last().headers.append({name, value});
    return *this;
}

FakeHttpServer::FakeHttpServer(const QString &address, QObject *parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    listen(address);
}

FakeHttpServer::FakeHttpServer(const QString &address, quint16 port, QObject *parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    listen(address, port);
}

// A TLS connection becomes pending only once its handshake is done.
FakeHttpServer::FakeHttpServer(Transport transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{
    // Plain servers hand over sockets on newConnection. A QSslServer is watched on
    // pendingConnectionAvailable instead.
    if (transport == Transport::Plain) {
        m_server = std::make_unique<QTcpServer>();
        connect(m_server.get(), &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
    } else {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(tlsIdentity().certificate);
        configuration.setPrivateKey(tlsIdentity().key);
        // The server never asks the client for a certificate.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::onNewConnection);
        m_server = std::move(server);
    }
    listen(QStringLiteral("127.0.0.1"));
}

// A failure to listen is fatal, so no test runs against a dead server.
void FakeHttpServer::listen(const QString &address, quint16 port)
{
    if (!m_server->listen(QHostAddress(address), port))
        qFatal("fake server cannot listen on %s: %s", qPrintable(address),
               qPrintable(m_server->errorString()));
}

// Adds the certificate to the process-wide default CA list, so sockets created afterwards accept
// these https servers. The early return keeps repeated calls from adding it twice.
void FakeHttpServer::trustTlsCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (configuration.caCertificates().contains(tlsIdentity().certificate))
        return;
    configuration.addCaCertificate(tlsIdentity().certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

FakeHttpServer::~FakeHttpServer() = default;

QUrl FakeHttpServer::baseUrl() const
{
    const QString scheme = m_transport == Transport::Tls ? QStringLiteral("https") : QStringLiteral("http");
    // Uses the address and port the server actually bound.
    return QUrl(QStringLiteral("%1://%2:%3").arg(scheme, m_server->serverAddress().toString()).arg(port()));
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

FakeHttpServer::Route &FakeHttpServer::on(const QByteArray &method, const QString &path)
{
    // operator[] creates an empty route when none exists. The key "METHOD path" has the same form
    // that answer builds, and it uses the path without a query.
    return m_routes[QString::fromLatin1(method) + QLatin1Char(' ') + path];
}

// Matches on the path with the query stripped. Unexpected requests count too, since every parsed
// request is kept.
QList<FakeHttpServer::Request> FakeHttpServer::requestsTo(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

bool FakeHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout)
{
    // qWaitFor keeps processing events, so sockets are read while it waits. It returns false on
    // timeout.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, int(timeout.count()));
}

// Sums the still-unanswered requests across every socket.
int FakeHttpServer::openRequests() const
{
    int open = 0;
    for (const QList<qsizetype> &indexes : m_open)
        open += int(indexes.size());
    return open;
}

// Removes the earliest unanswered request index of that socket, if it has any.
void FakeHttpServer::settleOldestOpen(QTcpSocket *socket)
{
    auto open = m_open.find(socket);
    if (open == m_open.end() || open->isEmpty())
        return;
    open->removeFirst();
}

// take drops the socket's entry. Copies of its unanswered requests go to the abandoned list.
void FakeHttpServer::abandonOpen(QTcpSocket *socket)
{
    for (qsizetype index : m_open.take(socket))
        m_abandoned.append(m_requests.at(index));
}

void FakeHttpServer::onNewConnection()
{
    // Drains every pending connection, since one signal may cover several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Parented to the server so sockets are deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The slot runs inside the socket's own signal, hence deleteLater. Requests left open
        // become abandoned, and the buffer is dropped.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            abandonOpen(socket);
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    // The buffer keeps partial data across readyRead calls until a whole request has arrived.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One connection may carry several requests (keep-alive).
    for (;;) {
        // Nothing is parsed until the blank line that ends the headers has arrived.
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.target = QString::fromUtf8(requestLine.value(1));
        request.path = request.target.section(QLatin1Char('?'), 0, 0);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Header names are lowercased. colon > 0 skips lines with no name before the colon.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric Content-Length means an empty body. Chunked request bodies are
        // not read.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // Waits for the whole body. With headerEnd at 100 and length 20, the buffer needs 124
        // bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        // The request's index marks it open until play settles it or the socket disconnects.
        m_open[socket].append(m_requests.size() - 1);
        m_peakOpen = qMax(m_peakOpen, openRequests());
        // requestReceived fires before the answer is played.
        emit requestReceived(request);
        answer(socket, request);
    }
}

void FakeHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    auto route = m_routes.find(key);
    // No route, or a route with nothing queued, gets a 404 with "unexpected request", and the
    // request is recorded as unexpected.
    if (route == m_routes.end() || route->m_behaviours.isEmpty()) {
        m_unexpected.append(request);
        Behaviour notFound;
        notFound.status = 404;
        notFound.body = "unexpected request";
        play(socket, notFound);
        return;
    }
    // The served count rises on every request, and the index clamps at the last behaviour. With
    // two queued, requests 1, 2 and 3 get behaviours 0, 1 and 1.
    const qsizetype index = qMin<qsizetype>(route->m_served++, route->m_behaviours.size() - 1);
    Behaviour behaviour = route->m_behaviours.at(index);
    // The decided behaviour replaces the queued one. Its delay becomes the larger of its own delay
    // and the after() delay.
    if (behaviour.decide) {
        const std::chrono::milliseconds delay = behaviour.delay;
        behaviour = behaviour.decide(request);
        behaviour.delay = std::max(behaviour.delay, delay);
    }
    // The guard skips playing when the socket is already gone by the time the timer fires.
    if (behaviour.delay.count() > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(behaviour.delay, this, [this, guard, behaviour] {
            if (guard)
                play(guard, behaviour);
        });
        return;
    }
    play(socket, behaviour);
}

void FakeHttpServer::play(QTcpSocket *socket, const Behaviour &behaviour)
{
    using Kind = Behaviour::Kind;
    // A silent behaviour leaves the request open, so it counts in openRequests and becomes
    // abandoned on disconnect.
    if (behaviour.kind != Kind::Silent)
        settleOldestOpen(socket);
    switch (behaviour.kind) {
    case Kind::Silent:
        return;
    case Kind::Close:
        socket->disconnectFromHost();
        return;
    case Kind::Garbage:
        socket->write(behaviour.body);
        socket->flush();
        socket->disconnectFromHost();
        return;
    case Kind::Respond:
    case Kind::Stream:
        break;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(behaviour.status) + ' '
                      + reasonPhrase(behaviour.status) + "\r\n";
    for (const auto &[name, value] : behaviour.headers)
        head += name + ": " + value + "\r\n";
    if (behaviour.kind == Kind::Respond) {
        // A plain response carries its own Content-Length after the behaviour's headers.
        head += "Content-Length: " + QByteArray::number(behaviour.body.size()) + "\r\n\r\n";
        socket->write(head + behaviour.body);
        return;
    }
    head += "Transfer-Encoding: chunked\r\n\r\n";
    socket->write(head);
    socket->flush();

    // Streamed chunks go out one timer tick apart, and only once the previous
    // one left the socket, so a long stream never piles up in this process.
    auto remaining = std::make_shared<QList<QByteArray>>(behaviour.chunks);
    // Parented to the socket, so the timer dies with the connection.
    auto timer = new QTimer(socket);
    timer->setInterval(behaviour.chunkDelay);
    auto sendNext = [socket, remaining, timer] {
        // Skips a tick while earlier bytes are still waiting to leave the socket.
        if (socket->bytesToWrite() > 0)
            return;
        if (remaining->isEmpty()) {
            // The zero-length chunk ends the stream, and the timer then removes itself.
            socket->write("0\r\n\r\n");
            timer->stop();
            timer->deleteLater();
            return;
        }
        const QByteArray chunk = remaining->takeFirst();
        // The chunk size is written in hex: a 255-byte chunk is framed as "ff".
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        socket->flush();
    };
    connect(timer, &QTimer::timeout, socket, sendNext);
    // The first chunk goes out at once, and the rest follow one per timer tick.
    sendNext();
    timer->start();
}
