#include "FileModes.h"

#include <QDir>
#include <QFile>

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

} // namespace FileModes
