/*
 * Does the file steps of staging a published adapter. prepareFolder makes the private
 * "<child>/<version>" folder under the staging root after checking where links lead.
 * verifyAndPlace hashes the download with sha256OfFile and moves it into that folder. writeRecipe
 * writes the Modelfile and manifest beside it. AdapterUpdateService calls them in that order on
 * worker threads, passing prepareFolder's path to the other two.
 */
#include "AdapterStaging.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AdapterStaging {

namespace {

// Whether `path`, with every link resolved, is inside `canonicalRoot`. A path
// that does not exist yet is inside; a dangling link is not.
bool staysInside(const QString &path, const QString &canonicalRoot)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString canonical = info.canonicalFilePath();
    // The "/" is appended so a sibling such as "/x/adapter-staging-old" does not pass as inside
    // "/x/adapter-staging". A failed resolution gives an empty path and counts as outside.
    return !canonical.isEmpty() && canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

QString root()
{
    return QDir(AppPaths::appSupport()).filePath(QStringLiteral("adapter-staging"));
}

Folder prepareFolder(const QString &stagingRoot, const QString &child, const QString &version)
{
    Folder folder;
    // Set before any check, so a refused or failed Folder still says which path was meant.
    folder.path = QDir(stagingRoot).filePath(child + QLatin1Char('/') + version);
    const QString childPath = QDir(stagingRoot).filePath(child);
    // The root must exist first, because canonicalFilePath of a missing path is empty and would
    // refuse every entry.
    if (const std::optional<QString> error = FileModes::makeFolders(stagingRoot)) {
        folder.error = *error;
        return folder;
    }
    const QString canonicalRoot = QFileInfo(stagingRoot).canonicalFilePath();
    // The child's folder is checked before the version's, so a link at the child level is reported
    // as "child".
    if (QFileInfo(stagingRoot).isSymLink() || canonicalRoot.isEmpty() || !staysInside(childPath, canonicalRoot)) {
        folder.refusedKey = QStringLiteral("child");
        return folder;
    }
    if (!staysInside(folder.path, canonicalRoot)) {
        folder.refusedKey = QStringLiteral("version");
        return folder;
    }
    if (const std::optional<QString> error = FileModes::makeFolders(folder.path)) {
        folder.error = *error;
        return folder;
    }
    FileModes::tightenDir(folder.path);
    // Made meanwhile by someone else: it must still be ours.
    if (!staysInside(folder.path, canonicalRoot))
        folder.refusedKey = QStringLiteral("version");
    return folder;
}

std::optional<QString> sha256OfFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(hashChunkBytes, Qt::Uninitialized);
    for (;;) {
        // Memory stays at one chunk for any file size. An empty file reads 0 at once and gives the
        // digest of no bytes.
        const qint64 read = file.read(chunk.data(), hashChunkBytes);
        if (read < 0) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    // toHex writes lower-case letters, which is why the expected digest is lowered before the
    // comparison.
    return QString::fromLatin1(hash.result().toHex());
}

Placement verifyAndPlace(const QString &download, const QString &expectedDigest, const QString &target)
{
    Placement placement;
    const std::optional<QString> digest = sha256OfFile(download, &placement.error);
    if (!digest) {
        // On every failure the download is deleted, so a bad file is never left for a later build.
        QFile::remove(download);
        return placement;
    }
    if (*digest != expectedDigest.toLower()) {
        QFile::remove(download);
        placement.result = Placement::Result::mismatch;
        return placement;
    }
    // An older file (or link) of that name gives way; a folder does not, and the move fails.
    QFile::remove(target);
    QFile file(download);
    // On a failed move the reason is the file's own error text, and the download is removed.
    if (!file.rename(target)) {
        placement.error = file.errorString();
        QFile::remove(download);
        return placement;
    }
    // Owner-only modes apply once the weights sit at their final name.
    FileModes::tightenFile(target);
    placement.result = Placement::Result::placed;
    return placement;
}

std::optional<QString> writeRecipe(const QString &folder, const AdapterManifestEntry &entry)
{
    const QDir dir(folder);
    QString error;
    // Only the Modelfile's failure is reported; the manifest.json result is dropped.
    if (!Json::writeBytesAtomically(dir.filePath(QStringLiteral("Modelfile")), entry.modelfile(), &error))
        return error;
    Json::writeFileAtomically(dir.filePath(QStringLiteral("manifest.json")), entry.stagedManifest());
    return std::nullopt;
}

} // namespace AdapterStaging
