#pragma once

#include <QString>

#include <sys/stat.h>

// The permission bits of a file as the system stores them (0600, 0700, ...),
// or -1 when it does not exist.
inline int fileMode(const QString &path)
{
    struct stat info = {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}
