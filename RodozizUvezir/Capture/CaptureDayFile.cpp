#include "CaptureDayFile.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace CaptureDayFile {

namespace {

// Missing folders are made owner-only by mkdir itself, never looser for a moment.
void makePrivateFolders(const QString &folder)
{
    QStringList missing;
    for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path); path = QFileInfo(path).path()) {
        missing.prepend(path);
        if (QFileInfo(path).path() == path)
            break;
    }
    for (const QString &path : std::as_const(missing))
        ::mkdir(QFile::encodeName(path).constData(), S_IRWXU);
}

bool endsWithoutLineFeed(QFile &file)
{
    if (file.size() == 0)
        return false;
    if (!file.seek(file.size() - 1))
        return false;
    char last = '\n';
    return file.getChar(&last) && last != '\n';
}

std::optional<QByteArray> readBytes(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArrayList nonEmptyPieces(const QByteArray &bytes)
{
    QByteArrayList pieces = bytes.split('\n');
    pieces.removeAll(QByteArray());
    return pieces;
}

} // namespace

std::optional<QString> appendLine(const QString &path, const QByteArray &line)
{
    const QString folder = QFileInfo(path).path();
    makePrivateFolders(folder);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append, FileModes::privateFile))
        return file.errorString();
    const QByteArray bytes = endsWithoutLineFeed(file) ? '\n' + line : line;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    file.close();
    AppPaths::tightenPermissions(path);
    AppPaths::tightenDirPermissions(folder);
    return std::nullopt;
}

QByteArrayList readLines(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes ? nonEmptyPieces(*bytes) : QByteArrayList();
}

std::optional<QString> readText(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes ? Utf8::decoded(*bytes) : std::nullopt;
}

bool rewrite(const QString &path, const LineTransform &transform, const Hook &beforeReplace)
{
    const std::optional<QByteArray> before = readBytes(path);
    if (!before)
        return false;
    QByteArray text;
    bool changed = false;
    for (const QByteArray &line : nonEmptyPieces(*before)) {
        const std::optional<QByteArray> result = transform(line);
        changed = changed || result != line;
        if (result)
            text += *result + '\n';
    }
    if (!changed)
        return false;
    if (beforeReplace)
        beforeReplace(path);
    // Whatever another writer appended since the reading goes along unchanged.
    const std::optional<QByteArray> now = readBytes(path);
    if (!now || !now->startsWith(*before))
        return false;
    QByteArray appended = now->mid(before->size());
    if (!before->isEmpty() && !before->endsWith('\n') && appended.startsWith('\n'))
        appended.remove(0, 1);
    text += appended;
    if (!Json::writeBytesAtomically(path, text))
        return false;
    AppPaths::tightenPermissions(path);
    return true;
}

} // namespace CaptureDayFile
