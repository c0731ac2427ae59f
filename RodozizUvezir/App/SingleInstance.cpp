#include "SingleInstance.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/FileModes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView activateRequest = "activate\n";
constexpr int connectTimeoutMs = 1000;
constexpr int lockTimeoutMs = 10000;
// Only the request itself is ever read from a peer.
constexpr qint64 maxRequestBytes = 64;

// Whoever can write to the socket's folder can put a listener of their own in
// its place and swallow every launch, so the folder must be a real folder of
// this user that nobody else may enter.
bool isPrivateFolderOfOurs(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolderOfOurs(runtime))
        return QDir::cleanPath(runtime);
    const QString own = AppPaths::appSupport() + QStringLiteral("/run");
    if (FileModes::ensurePrivateDir(own) && isPrivateFolderOfOurs(own))
        return own;
    return {};
}

} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return {};
    // One socket per data folder, so studios of separate homes never meet.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QByteArray digest = QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/RodozizUvezir-") + QString::fromLatin1(digest.left(16));
}

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(socketPath)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

bool SingleInstance::claim()
{
    if (m_socketPath.isEmpty()) {
        Diagnostics::log(QStringLiteral("App"), QStringLiteral("no private folder for the single-instance socket; "
                                                               "later launches start their own studio"));
        return true;
    }
    // Two launches at the same moment take turns here: the second finds the first.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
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
    socket.connectToServer(m_socketPath);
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
    if (m_server.listen(m_socketPath))
        return true;
    // Nobody answered on the name, so whatever holds it is left over.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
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
