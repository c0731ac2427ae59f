/*
 * Hands a file path to its default application or to the file manager. Both open() and reveal()
 * ignore a relative or missing path. open() launches only what isSafeToOpen accepts and reveals
 * the rest. reveal() asks the session bus file manager asynchronously and opens the containing
 * folder when there is no bus or the call fails.
 */
#include "ArtifactFileActions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ArtifactFileActions {

namespace {

bool isUsablePath(const QString &filePath)
{
    const QFileInfo info(filePath);
    return info.isAbsolute() && info.exists();
}

void openFolderOf(const QString &filePath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace

bool isSafeToOpen(const QString &filePath)
{
    const QFileInfo info(filePath);
    // Folders and special files fail too, and "/tmp/a.DESKTOP" fails on its suffix whatever its
    // case.
    return info.isAbsolute() && info.isFile() && !info.isExecutable()
           && info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
}

void open(const QString &filePath)
{
    if (!isUsablePath(filePath))
        return;
    if (isSafeToOpen(filePath))
        QDesktopServices::openUrl(QUrl::fromLocalFile(filePath));
    else
        reveal(filePath);
}

void reveal(const QString &filePath)
{
    if (!isUsablePath(filePath))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // An error reply, including one from the 5000 ms time-out, opens the folder instead, and the
    // watcher deletes itself either way.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [filePath](QDBusPendingCallWatcher *self) {
        if (self->isError())
            openFolderOf(filePath);
        self->deleteLater();
    });
}

} // namespace ArtifactFileActions
