#include "FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <vector>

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
    if (!QDir().mkpath(path))
        return false;
    return tightenDir(path);
}

std::optional<QString> makeFolders(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = QFile::encodeName(path).toStdString();
    std::vector<fs::path> missing;
    for (fs::path folder = target; !folder.empty() && !fs::exists(folder, ec); folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    if (missing.empty() && !fs::is_directory(target, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    else
        fs::create_directories(target, ec);
    if (ec)
        return QStringLiteral("cannot create the folder %1: %2").arg(path, QString::fromLocal8Bit(ec.message()));
    for (const fs::path &folder : missing)
        tightenDir(QFile::decodeName(folder.c_str()));
    return std::nullopt;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace FileModes
