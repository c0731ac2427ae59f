#include "SingleInstance.h"

#include "Platform/Diagnostics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
constexpr int connectTimeoutMs = 1000;
constexpr int lockTimeoutMs = 10000;
// Only the request itself is ever read from a peer.
constexpr qint64 maxRequestBytes = 64;

} // namespace

QString SingleInstance::defaultServerName()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QByteArray digest = QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("RodozizUvezir-") + QString::fromLatin1(digest.left(16));
}

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

bool SingleInstance::claim()
{
    // Two launches at the same moment take turns here: the second finds the first.
    QLockFile lock(QDir(QDir::tempPath()).filePath(m_serverName + QStringLiteral(".lock")));
    lock.setStaleLockTime(lockTimeoutMs);
    const bool locked = lock.tryLock(lockTimeoutMs);
    if (askRunningToActivate())
        return false;
    if (!listen())
        Diagnostics::log(QStringLiteral("App"),
                         QStringLiteral("no single-instance socket (%1); later launches start their own studio")
                             .arg(m_server.errorString()));
    if (locked)
        lock.unlock();
    return true;
}

bool SingleInstance::askRunningToActivate() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(activateRequest.data(), activateRequest.size());
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    if (m_server.listen(m_serverName))
        return true;
    // Nobody answered on the name, so whatever holds it is left over.
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName);
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->read(maxRequestBytes);
            socket->disconnectFromServer();
            if (request.startsWith(activateRequest.toByteArray()))
                emit activationRequested();
        });
    }
}
