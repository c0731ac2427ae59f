/*
 * Creates and tightens owner-only files and folders on Linux, and tests whether a file can be run.
 * makeFolders walks up from the target to the first folder that exists, then creates the missing
 * ones downward with mkdir at mode 700. ensurePrivateDir also tightens the target itself, and the
 * tighten functions report false when the path is missing.
 */
#include "FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileModes {

bool tightenFile(const QString &path)
{
    return QFile::exists(path) && QFile::setPermissions(path, privateFile);
}

bool tightenDir(const QString &path)
{
    return QDir(path).exists() && QFile::setPermissions(path, privateDir);
}

bool ensurePrivateDir(const QString &path)
{
    return !makeFolders(path) && tightenDir(path);
}

std::optional<QString> makeFolders(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = QFile::encodeName(path).toStdString();
    std::vector<fs::path> missing;
    // For /a/b/c where only /a exists, missing ends as [/a/b/c, /a/b] and is created in reverse
    // below; a relative path stops at its empty parent, and the root, being its own parent, stops
    // the walk.
    for (fs::path folder = target; !folder.empty() && !fs::exists(folder, ec); folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    // Nothing missing means the whole path exists, so it must already be a folder.
    if (missing.empty() && !fs::is_directory(target, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    // Outermost first, each made private by mkdir itself: the folder is never
    // open to others, not even for a moment. One made meanwhile by someone
    // else is taken as it is.
    for (auto folder = missing.crbegin(); !ec && folder != missing.crend(); ++folder) {
        if (::mkdir(folder->c_str(), 0700) == 0)
            tightenDir(QFile::decodeName(folder->c_str())); // against a umask wider than 077
        else if (errno != EEXIST || !fs::is_directory(*folder, ec))
            ec = std::error_code(errno == EEXIST ? ENOTDIR : errno, std::generic_category());
    }
    if (ec)
        return QStringLiteral("cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(ec.message()));
    return std::nullopt;
}

bool createPrivateFile(const QString &path)
{
    // O_NOFOLLOW refuses a link as the last component and O_TRUNC empties an existing file; the
    // 0600 given here applies only when the file is new.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    // fchmod on the open descriptor also covers an existing file with looser bits; when it fails
    // the file remains, already emptied.
    const bool madePrivate = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return madePrivate;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace FileModes
