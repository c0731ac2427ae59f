/*
 * Keeps the bytes of files the studio could not use, so that they survive when a caller writes a
 * replacement. asideName builds a dated name that is not yet taken, and keepAside renames the file
 * to it and then tightens its mode. readWhole is the read that decides: when it gives nothing,
 * keepUnreadableAside tells a missing path apart from one that is there but fails.
 * keepRejectedCopy handles bytes that were read but did not decode, writing a copy beside the file
 * and leaving the original in place. Both reporting paths log one line under the caller's tag and
 * return the same text for display.
 */
#include "UnreadableFile.h"

#include "Diagnostics.h"
#include "FileModes.h"
#include "Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace UnreadableFile {

QString asideName(const QString &path, const QDateTime &now, const QString &word)
{
    // The stamp is taken in UTC, so the name does not depend on the machine's time zone; the stem
    // is the full path plus ".<word>-<stamp>".
    const QString stem = path + QLatin1Char('.') + word + QLatin1Char('-')
                         + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString candidate = stem;
    // Numbering starts at 2: when the stem and stem-2 both exist, the name chosen is stem-3.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n);
    return candidate;
}

std::optional<QString> keepAside(const QString &path, QString *error, const QDateTime &now, const QString &word)
{
    const QString aside = asideName(path, now, word);
    QFile file(path);
    if (!file.rename(aside)) {
        if (error)
            *error = QStringLiteral("cannot keep %1 as %2: %3").arg(path, aside, file.errorString());
        return std::nullopt;
    }
    // A folder in the file's place is moved as well, so the mode is tightened as a directory or as
    // a file according to what was renamed.
    if (QFileInfo(aside).isDir())
        FileModes::tightenDir(aside);
    else
        FileModes::tightenFile(aside);
    return aside;
}

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll can return partial bytes after an error; checking the device error keeps a short
    // read from passing as the whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

namespace {

// Never over an earlier copy, nor through a link left where a copy would go.
QString freeRejectedPath(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    // completeBaseName drops only the last suffix, so "profile.json" gives
    // "profile.rejected-<stamp>.json" in the same folder.
    const QString stem = info.completeBaseName() + QStringLiteral(".rejected-")
                         + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QDir folder = info.dir();
    QString candidate = folder.filePath(stem + QStringLiteral(".json"));
    // isSymLink catches a link whose target is missing, which exists() alone reports as absent.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.filePath(stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json"));
    return candidate;
}

} // namespace

QString keepRejectedCopy(const QString &path, const QByteArray &bytes, const QString &decodeError,
                         const QString &logTag, const QDateTime &now)
{
    const QString copy = freeRejectedPath(path, now);
    const QString name = QFileInfo(path).fileName();
    QString writeError;
    // The line names the copy when the write succeeds, or the write error when it fails; in both
    // cases it is logged and returned.
    const QString line = Json::writeBytesAtomically(copy, bytes, &writeError)
        ? QStringLiteral("%1 did not decode (%2); kept as %3").arg(name, decodeError, QFileInfo(copy).fileName())
        : QStringLiteral("%1 did not decode (%2); no copy kept: %3").arg(name, decodeError, writeError);
    Diagnostics::log(logTag, line);
    return line;
}

std::optional<QString> keepUnreadableAside(const QString &path, const QString &logTag, const QDateTime &now)
{
    const QFileInfo info(path);
    // A dangling link reports that it does not exist, yet it is still set aside because
    // isSymLink() is true.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(path);
    // The reason is chosen in order: a folder in the file's place; else, when the open succeeds,
    // the failure came later while reading; else the open's own error string, such as a permission
    // refusal.
    const QString reason = info.isDir() ? QStringLiteral("a folder is in its place")
                           : file.open(QIODevice::ReadOnly) ? QStringLiteral("read failed")
                                                            : file.errorString();
    // The handle was opened only to learn the reason, and it is closed before the rename.
    file.close();
    const QString name = info.fileName();
    QString error;
    // keepAside runs with its default word here, so the new name ends in ".unreadable-<stamp>".
    const std::optional<QString> aside = keepAside(path, &error, now);
    const QString line = aside
        ? QStringLiteral("Could not read %1 (%2) — kept it as %3").arg(name, reason, QFileInfo(*aside).fileName())
        : QStringLiteral("Could not read %1 (%2), nor keep it aside: %3").arg(name, reason, error);
    Diagnostics::log(logTag, line);
    return line;
}

} // namespace UnreadableFile
