/*
 * Serves the phone web app over plain HTTP on all interfaces: the listener hands each socket to a
 * Connection, which buffers one request and passes it to serve. serve checks the peer address, the
 * Host header and the pairing token that opens the path, then sends POST /route to the routing
 * daemon, answers GET /brains.json from the latestBrains callback, and reads anything else from
 * the app folder. The token comes from the keyring callbacks or is newly made, and it sits in the
 * pairing link and its QR image. Each connection gets exactly one answer and is then closed.
 */
#include "MobileAppServerService.h"

#include "Core/KeychainHelper.h"
#include "Core/LocalOnly.h"
#include "Fleet/DazerorQR.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/QrCode.h"
#include "Platform/ResourceBundle.h"
#include "Platform/UserDefaults.h"
#include "Platform/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/socket.h>

namespace {

// Reading stops once the buffer reaches this many bytes, and contentLength never reports more, so
// a larger request is served from what was read up to the cap.
constexpr qint64 phoneRequestCap = 1'000'000;
constexpr qint64 phoneReadChunk = 64'000;
// How long a connection that has its answer may keep sending before it is cut.
constexpr std::chrono::milliseconds phoneDrainTime{2'000};
// Given as the deadline of each request forwarded to the routing daemon.
constexpr std::chrono::seconds phoneRouteDeadline{60};

// A whole page, since a phone opens an old link straight in its browser.
const QByteArray phoneForbiddenPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Dazeror</title>
<style>
body { margin: 0; padding: 48px 24px; font: 20px/1.5 system-ui, sans-serif; background: #ffffff; color: #1b1b1f; }
@media (prefers-color-scheme: dark) { body { background: #121216; color: #ececf1; } }
</style>
</head>
<body>
<p>This link no longer works. Scan the code in the studio again.</p>
</body>
</html>
)";
// Sent with 503 when the daemon gives no finished reply, in the JSON shape of a chat reply.
const QByteArray phoneRouterDownBody =
    R"({"reply":"The Dazeror router is not reachable on this machine yet. Start the local router and try again.","agent":"companion"})";

// Every answer states its exact length, forbids caching, allows any origin and announces the
// close, since a connection carries only one request.
QByteArray phoneResponse(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n" + body;
}

// Chosen by extension only, case-insensitively: "App.JS" is JavaScript; an unknown or missing
// extension gets octet-stream.
QByteArray phoneStaticContentType(const QString &name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("html"))
        return "text/html; charset=utf-8";
    if (extension == QLatin1String("js"))
        return "application/javascript; charset=utf-8";
    if (extension == QLatin1String("json") || extension == QLatin1String("webmanifest"))
        return "application/json; charset=utf-8";
    if (extension == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (extension == QLatin1String("svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

// The first header line whose name, lower-cased, is `name` followed at once by
// the colon; its value trimmed. Nothing when no line has that name.
std::optional<QByteArray> phoneHeaderValue(const QByteArray &headerBlock, QByteArrayView lowerName)
{
    const QList<QByteArray> lines = headerBlock.split('\n');
    // Starts at 1 to skip the request line; "Host: a:1" with name "host" has ':' at index 4 and
    // yields "a:1", while "Host : a" is not matched.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        if (line.size() > lowerName.size() && line.at(lowerName.size()) == ':'
            && line.first(lowerName.size()).toLower() == lowerName)
            return line.mid(lowerName.size() + 1).trimmed();
    }
    return std::nullopt;
}

// Two texts of the same length compared in time independent of where they differ.
bool phoneSameInConstantTime(QByteArrayView a, QByteArrayView b)
{
    // Different lengths fail at once; otherwise every byte pair is XORed into one accumulator, so
    // the loop always runs the full length.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool isPhoneToken(const QString &token)
{
    // Exactly 32 letters, digits, underscores or hyphens; a stored token of any other form is
    // replaced by ensureToken.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32}$"));
    return form.match(token).hasMatch();
}

} // namespace

// One accepted socket until its answer has gone out: the bytes read so far,
// the receive deadline, and the lingering close that lets a client that is
// still sending read its answer.
class MobileAppServerService::Connection : public QObject
{
public:
    // The Connection is a child of the server and the socket a child of the Connection, so the
    // socket goes when end() deletes the Connection.
    Connection(QTcpSocket *socket, MobileAppServerService *server)
        : QObject(server), socket(socket), m_server(server)
    {
        socket->setParent(this);
        // Qt stops taking bytes from the system once this much is unread.
        socket->setReadBufferSize(phoneReadChunk);
        m_deadline.setSingleShot(true);
        // Started once for the whole request and not restarted by incoming bytes; only completion
        // or end stops it.
        m_deadline.setInterval(server->m_options.receiveTimeout);
        QObject::connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (!m_complete)
                finishReading(true);
        });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        // End of input: take what is left and serve it, even if shorter than Content-Length
        // declares.
        QObject::connect(socket, &QTcpSocket::readChannelFinished, this, [this] {
            readMore();
            if (!m_complete)
                finishReading(false);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { end(); });
        // Each write progress checks again whether the whole answer has left, to start the closing
        // half.
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { closeWhenSent(); });
        m_deadline.start();
        // Picks up bytes that arrived before the signals were connected.
        readMore();
    }

    // Only the first answer is sent; later calls do nothing. A socket no longer connected is just
    // ended.
    void answer(const QByteArray &bytes)
    {
        if (m_answered)
            return;
        m_answered = true;
        m_deadline.stop();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            end();
            return;
        }
        socket->write(bytes);
        closeWhenSent();
    }

    bool answered() const { return m_answered; }

    // A request in flight ends with its connection; nothing is answered any more.
    ~Connection() override
    {
        // onGone is taken and m_answered set before the call, so any answer attempted while onGone
        // runs is ignored and end cannot run it again.
        const std::function<void()> gone = std::exchange(onGone, nullptr);
        const bool answered = std::exchange(m_answered, true);
        if (!answered && gone)
            gone();
    }

    QTcpSocket *socket;
    QByteArray buffer;
    // Set when the client goes before its answer; ends a request in flight.
    std::function<void()> onGone;

private:
    void readMore()
    {
        // After completion, incoming bytes are read and thrown away so the peer is not blocked by
        // a full read buffer.
        if (m_complete) {
            // Drained after the answer; never kept.
            while (socket->bytesAvailable() > 0)
                socket->read(phoneReadChunk);
            return;
        }
        while (socket->bytesAvailable() > 0 && !m_complete) {
            buffer += socket->read(phoneReadChunk);
            // Stops at the cap or once the buffer holds the header, its blank line and the
            // declared body: a header ending at 100 with Content-Length 20 completes at 124 bytes.
            if (buffer.size() >= phoneRequestCap || (expectedLength() && buffer.size() >= *expectedLength()))
                finishReading(false);
        }
    }

    std::optional<qint64> expectedLength() const
    {
        // Unknown until the blank line arrives; a header that is not strict UTF-8 also leaves it
        // unknown, so reading goes on until the cap, end of input or the deadline.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray header = buffer.first(end);
        if (!Utf8::strictlyDecoded(header))
            return std::nullopt;
        return end + 4 + contentLength(header);
    }

    // Marks the request complete before answering, so later bytes are only drained; a timeout
    // answers 400 without looking at the bytes.
    void finishReading(bool timedOut)
    {
        m_complete = true;
        m_deadline.stop();
        if (timedOut) {
            answer(phoneResponse("400 Bad Request", "text/plain", "Bad request"));
            return;
        }
        m_server->serve(this);
    }

    // Sends our end of the stream once the answer is out, and reads what the
    // client still sends until it closes, so its answer is not lost to a reset.
    void closeWhenSent()
    {
        // Waits until Qt's write buffer is empty and then runs only once per connection.
        if (!m_answered || m_shutDown || socket->bytesToWrite() > 0)
            return;
        m_shutDown = true;
        socket->flush();
        if (socket->state() != QAbstractSocket::ConnectedState) {
            end();
            return;
        }
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        // The drain is bounded: after phoneDrainTime the socket is aborted and the connection
        // ended, even if the client still sends.
        QTimer::singleShot(phoneDrainTime, this, [this] { socket->abort(), end(); });
        // Discards bytes already waiting, since readMore now only drains.
        readMore();
    }

    void end()
    {
        // Reached from disconnect, drain expiry or a failed answer; the guard keeps the count from
        // being lowered twice.
        if (m_ended)
            return;
        m_ended = true;
        m_deadline.stop();
        if (!m_answered && onGone)
            std::exchange(onGone, nullptr)();
        // The server may already be gone, as m_server is a weak pointer.
        if (m_server)
            --m_server->m_openConnections;
        deleteLater();
    }

    QPointer<MobileAppServerService> m_server;
    QTimer m_deadline;
    bool m_complete = false;
    bool m_answered = false;
    bool m_shutDown = false;
    bool m_ended = false;
};

// Any callback not supplied gets a default: the keychain for the token, LocalOnly::isOn, and a
// route answer that needs a non-empty trimmed string "reply".
MobileAppServerService::MobileAppServerService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_manager(Net::makeManager(this))
{
    if (!m_options.readToken)
        m_options.readToken = [] { return KeychainHelper::get(tokenAccount); };
    if (!m_options.writeToken)
        m_options.writeToken = [](const QString &token) { return KeychainHelper::set(token, tokenAccount); };
    if (!m_options.localOnly)
        m_options.localOnly = &LocalOnly::isOn;
    if (!m_options.isRouteAnswer) {
        m_options.isRouteAnswer = [](const QJsonObject &reply) {
            const QJsonValue text = reply.value(QStringLiteral("reply"));
            return text.isString() && !text.toString().trimmed().isEmpty();
        };
    }
}

// The connections go first: their requests to the routing daemon end while
// the manager that carries them still exists.
MobileAppServerService::~MobileAppServerService()
{
    // Iterates a copy, because deleting a child changes the live child list.
    const QObjectList children = this->children();
    for (QObject *child : children) {
        if (dynamic_cast<Connection *>(child))
            delete child;
    }
}

QString MobileAppServerService::pairingLink() const
{
    return m_localURL.isEmpty() ? QString() : m_localURL + m_token + QLatin1Char('/');
}

void MobileAppServerService::start()
{
    // Already listening: nothing happens.
    if (m_listener)
        return;
    ensureToken();
    // The listener is kept only after listen succeeds, so a failed start leaves m_listener empty,
    // reports the error in lastError and can be retried.
    auto listener = std::make_unique<QTcpServer>();
    const auto port = quint16(Endpoints::port(Endpoints::phoneWebAppPort));
    if (!listener->listen(QHostAddress::Any, port)) {
        setLastError(listener->errorString());
        return;
    }
    m_listener = std::move(listener);
    connect(m_listener.get(), &QTcpServer::newConnection, this, &MobileAppServerService::acceptConnections);
    m_localURL = makeLocalURL();
    m_isRunning = true;
    // A successful start clears any earlier error.
    setLastError({});
    emit localURLChanged();
    emit pairingLinkChanged();
    emit isRunningChanged();
}

void MobileAppServerService::setLastError(const QString &text)
{
    // Notifies only on a real change.
    if (m_lastError == text)
        return;
    m_lastError = text;
    emit lastErrorChanged();
}

void MobileAppServerService::ensureToken()
{
    if (!m_token.isEmpty())
        return;
    // A kept token is used only if it has the token form; otherwise a new one is made and written
    // back.
    if (const std::optional<QString> kept = m_options.readToken(); kept && isPhoneToken(*kept)) {
        m_token = *kept;
        return;
    }
    m_token = DazerorQR::newToken();
    // A keyring that cannot keep it leaves a token for this run only.
    m_options.writeToken(m_token);
}

QString MobileAppServerService::makeLocalURL() const
{
    // Interface names stored in user defaults steer the choice of address; with no address found
    // the loopback fallback makes a link that works on this machine only.
    const QStringList names = UserDefaults::standard().stringList(QStringLiteral("dazeror.mobileInterfaces"));
    QString address = NetworkInterfaces::primaryIPv4(NetworkInterfaces::list(), names);
    if (address.isEmpty())
        address = QStringLiteral("127.0.0.1");
    return QStringLiteral("http://%1:%2/").arg(address).arg(m_listener->serverPort());
}

QImage MobileAppServerService::qrImage(double size) const
{
    // An empty image while the server is not started.
    if (m_localURL.isEmpty())
        return {};
    return QrCode::render(pairingLink(), qRound(size));
}

void MobileAppServerService::acceptConnections()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        // Beyond maxConnections a socket is aborted without an answer; the count is lowered again
        // only in Connection::end.
        if (m_openConnections >= m_options.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        new Connection(socket, this);
    }
}

bool MobileAppServerService::isAllowedPeer(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    // Loopback, the private ranges, link-local and the shared address space.
    static const QList<QPair<QHostAddress, int>> ipv4Ranges{
        QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
    };
    static const QList<QPair<QHostAddress, int>> ipv6Ranges{
        QHostAddress::parseSubnet(QStringLiteral("::1/128")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    if (isIPv4) {
        const QHostAddress plain(ipv4);
        return std::any_of(ipv4Ranges.begin(), ipv4Ranges.end(),
                           [&](const auto &range) { return plain.isInSubnet(range); });
    }
    QHostAddress bare = address;
    // The scope is dropped so that fe80::1%eth0 still matches fe80::/10.
    bare.setScopeId({});
    return std::any_of(ipv6Ranges.begin(), ipv6Ranges.end(),
                       [&](const auto &range) { return bare.isInSubnet(range); });
}

qint64 MobileAppServerService::contentLength(const QByteArray &headerBlock)
{
    // A missing or empty header, a negative value or any non-digit gives 0: "+007" gives 7, "-5"
    // gives 0, "12345678" gives the cap of 1,000,000.
    const std::optional<QByteArray> value = phoneHeaderValue(headerBlock, "content-length");
    if (!value || value->isEmpty())
        return 0;
    QByteArray digits = *value;
    const bool negative = digits.startsWith('-');
    if (negative || digits.startsWith('+'))
        digits.remove(0, 1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    if (negative)
        return 0;
    // Past seven digits the value is over the cap whatever it is, so it never overflows.
    qsizetype firstNonZero = 0;
    while (firstNonZero < digits.size() - 1 && digits.at(firstNonZero) == '0')
        ++firstNonZero;
    const QByteArray number = digits.mid(firstNonZero);
    if (number.size() > 7)
        return phoneRequestCap;
    return std::min(number.toLongLong(), phoneRequestCap);
}

bool MobileAppServerService::isAllowedHost(const QByteArray &hostHeader) const
{
    // Compared lower-cased, so "LocalHost:8798" is accepted as localhost.
    QString host = QString::fromLatin1(hostHeader).toLower();
    if (host.isEmpty())
        return false;
    // "[::1]:8798", "name:8798", "name"
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = host.mid(close + 1);
        // After the closing bracket only nothing or a colon with one to five digits may follow.
        if (!rest.isEmpty() && !QRegularExpression(QStringLiteral("^:[0-9]{1,5}$")).match(rest).hasMatch())
            return false;
        host = host.mid(1, close - 1);
    } else if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        const QString port = host.mid(colon + 1);
        // Any other colon must be followed by a one- to five-digit port: "name:abc" is refused
        // outright.
        if (!QRegularExpression(QStringLiteral("^[0-9]{1,5}$")).match(port).hasMatch())
            return false;
        host.truncate(colon);
    }
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
        return true;
    QString machine = QSysInfo::machineHostName().toLower();
    if (machine.endsWith(QLatin1Char('.')))
        machine.chop(1);
    if (!machine.isEmpty() && (host == machine || host == machine + QLatin1String(".local")))
        return true;
    const QHostAddress asAddress(host);
    if (asAddress.isNull())
        return false;
    for (const QString &own : NetworkInterfaces::allAddresses()) {
        // Tolerant conversion lets an IPv4-mapped form equal the plain IPv4 address.
        if (QHostAddress(own).isEqual(asAddress, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

bool MobileAppServerService::carriesToken(const QByteArray &target, QByteArray *rest) const
{
    // The target must be "/<token>/...": "/T/route?x" with token T leaves rest "/route?x"; "/T"
    // without the second slash is refused.
    if (!target.startsWith('/'))
        return false;
    const qsizetype slash = target.indexOf('/', 1);
    if (slash < 0)
        return false;
    if (!phoneSameInConstantTime(target.sliced(1, slash - 1), m_token.toLatin1()))
        return false;
    *rest = target.mid(slash);
    return true;
}

void MobileAppServerService::serve(Connection *connection)
{
    // A reference into the connection's buffer, valid while the connection handles this request.
    const QByteArray &bytes = connection->buffer;
    const auto badRequest = [connection] { connection->answer(phoneResponse("400 Bad Request", "text/plain", "Bad request")); };
    const qsizetype headerEnd = bytes.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return badRequest();
    const QByteArray header = bytes.first(headerEnd);
    if (!Utf8::strictlyDecoded(header))
        return badRequest();
    // The request line runs to the first CRLF; its words are split on spaces, empty ones skipped
    // and at most three kept, so method and target are words 0 and 1.
    const QByteArray requestLine = header.left(header.indexOf("\r\n") < 0 ? header.size() : header.indexOf("\r\n"));
    const QList<QByteArray> words = [&] {
        QList<QByteArray> found;
        for (const QByteArray &word : requestLine.split(' ')) {
            if (!word.isEmpty() && found.size() < 3)
                found.append(word);
        }
        return found;
    }();
    if (words.size() < 2)
        return badRequest();

    QByteArray rest;
    const std::optional<QByteArray> host = phoneHeaderValue(header, "host");
    // Each of the four checks ends in the same forbidden page.
    if (!isAllowedPeer(connection->socket->peerAddress()) || !host || !isAllowedHost(*host)
        || !carriesToken(words.at(1), &rest))
        return connection->answer(phoneResponse("403 Forbidden", "text/html; charset=utf-8", phoneForbiddenPage));

    const QByteArray &method = words.at(0);
    // The query is dropped before matching, and method and path compare case-sensitively, so "post
    // /route" falls through to the static files.
    const QString path = QString::fromUtf8(rest.left(rest.indexOf('?') < 0 ? rest.size() : rest.indexOf('?')));
    if (method == "POST" && path == QLatin1String("/route"))
        return proxyRoute(connection, bytes.mid(headerEnd + 4));
    if (method == "GET" && path == QLatin1String("/brains.json"))
        return connection->answer(phoneResponse("200 OK", "application/json", brainsPayload()));
    serveStatic(connection, path);
}

QByteArray MobileAppServerService::brainsPayload() const
{
    QJsonArray agents;
    // With no latestBrains callback the agents list is empty; a missing label is written as JSON
    // null.
    const QList<Brain> brains = m_options.latestBrains ? m_options.latestBrains() : QList<Brain>{};
    for (const Brain &brain : brains) {
        agents.append(QJsonObject{
            {QStringLiteral("agent"), brain.agent},
            {QStringLiteral("id"), brain.id},
            {QStringLiteral("label"), brain.label ? QJsonValue(*brain.label) : QJsonValue(QJsonValue::Null)},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("agents"), agents}}).toJson(QJsonDocument::Indented);
}

void MobileAppServerService::serveStatic(Connection *connection, const QString &path)
{
    const QByteArray notFound = phoneResponse("404 Not Found", "text/plain", "Not found");
    QString name = path;
    // Leading slashes are removed, and "/" alone becomes index.html.
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (path == QLatin1String("/"))
        name = QStringLiteral("index.html");
    // The configured app folder wins; otherwise the bundle's MobileApp folder, or none when there
    // is no bundle root, which makes every file 404.
    const QString folder = m_options.appFolder.isEmpty()
        ? (ResourceBundle::root().isEmpty() ? QString() : ResourceBundle::path(QStringLiteral("MobileApp")))
        : m_options.appFolder;
    // Any ".." in the name is refused outright, as is an empty name.
    if (name.contains(QLatin1String("..")) || name.isEmpty() || folder.isEmpty())
        return connection->answer(notFound);
    QFile file(folder + QLatin1Char('/') + name);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return connection->answer(notFound);
    // The whole file is read into memory and sent in one answer.
    connection->answer(phoneResponse("200 OK", phoneStaticContentType(name), file.readAll()));
}

void MobileAppServerService::proxyRoute(QPointer<Connection> connection, QByteArray body)
{
    // The phone's own flag, if any, is overruled: only the studio decides.
    const QJsonDocument sent = QJsonDocument::fromJson(body);
    // A body that is not a JSON object gets 400 without reaching the daemon.
    if (!sent.isObject())
        return connection->answer(phoneResponse("400 Bad Request", "text/plain", "Bad request"));
    QJsonObject message = sent.object();
    const bool localOnly = m_options.localOnly();
    // insert replaces any local_only the phone sent.
    message.insert(QStringLiteral("local_only"), localOnly);
    const QString agent = message.value(QStringLiteral("agent")).toString();

    Net::Options options;
    options.deadline = phoneRouteDeadline;
    const CancelToken cancel = options.cancel;
    // The cancel token is shared with options, so a phone that leaves before its answer cancels
    // the forwarded request.
    connection->onGone = [cancel] { cancel.cancel(); };
    const QUrl target = m_options.routeURL;
    QNetworkAccessManager *manager = m_manager;
    // Weak, like the connection: a server gone mid-request answers nothing.
    const QPointer<MobileAppServerService> self(this);
    // A lambda without captures taking every value as a parameter: parameters are copied into the
    // coroutine frame and live after proxyRoute returns, while captures would die with the
    // temporary lambda.
    [](QPointer<MobileAppServerService> self, QPointer<Connection> connection, QNetworkAccessManager *manager,
       QUrl target, QByteArray forwarded, bool localOnly, QString agent, Net::Options options) -> QCoro::Task<void> {
        Net::Response reply;
        // With an invalid route URL nothing is sent and reply keeps its default value.
        if (target.isValid())
            reply = co_await Net::post(*manager, target, forwarded, "application/json", options);
        // If the phone or the server went away while waiting, nothing is answered.
        if (!connection || !self)
            co_return;
        // The request has ended, so a later disconnect has nothing to cancel.
        connection->onGone = nullptr;
        if (!reply.finished()) {
            connection->answer(phoneResponse("503 Service Unavailable", "application/json", phoneRouterDownBody));
            co_return;
        }
        // A finished reply that reports status 0 is treated as 200.
        const int status = reply.status == 0 ? 200 : reply.status;
        // A daemon kept to this machine that could not answer: in the studio
        // a cloud lane would have been next, so the phone reads what the
        // studio's chat says in that place.
        if (localOnly && (status != 200 || !reply.jsonObject() || !self->m_options.isRouteAnswer(*reply.jsonObject()))) {
            const QJsonObject line{
                {QStringLiteral("reply"), LocalOnly::skippedLine(QStringLiteral("cloud lanes"))
                                              + QStringLiteral(". Start a model on this machine or on your own LAN "
                                                               "hosts, or turn Local only off in Setup.")},
                {QStringLiteral("agent"), agent.isEmpty() ? QStringLiteral("companion") : agent},
                {QStringLiteral("local_only"), true},
            };
            connection->answer(
                phoneResponse("200 OK", "application/json", QJsonDocument(line).toJson(QJsonDocument::Compact)));
            co_return;
        }
        // Otherwise the daemon's status and body are passed on unchanged.
        connection->answer(phoneResponse(QByteArray::number(status) + " OK", "application/json", reply.body));
    }(self, connection, manager, target, QJsonDocument(message).toJson(QJsonDocument::Compact), localOnly, agent,
      std::move(options));
}
