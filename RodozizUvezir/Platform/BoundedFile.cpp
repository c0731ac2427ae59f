#include "BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile {

Kind kindAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::missing;
    if (S_ISLNK(status.st_mode))
        return Kind::link;
    if (S_ISDIR(status.st_mode))
        return Kind::folder;
    return S_ISREG(status.st_mode) ? Kind::regular : Kind::special;
}

namespace {

// A descriptor of the regular file at the path, or why there is none; a
// link is not followed and a pipe is not waited on.
int openRegular(const QString &path, Read::Outcome &why, struct stat &status)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // A link is refused by O_NOFOLLOW with ELOOP.
        why = errno == ENOENT || errno == ENOTDIR ? Read::missing
            : errno == ELOOP                      ? Read::notRegular
                                                  : Read::unreadable;
        return -1;
    }
    const bool measured = ::fstat(descriptor, &status) == 0;
    if (!measured || !S_ISREG(status.st_mode)) {
        why = measured ? Read::notRegular : Read::unreadable;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

Read::Outcome scan(const QString &path, qint64 maxBytes, const std::function<void(QByteArrayView)> &piece)
{
    Read::Outcome outcome = Read::read;
    struct stat status {};
    const int descriptor = openRegular(path, outcome, status);
    if (descriptor < 0)
        return outcome;
    constexpr qsizetype pieceBytes = 256 * 1024;
    QByteArray buffer(pieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        const qint64 room = std::min<qint64>(pieceBytes, maxBytes - total);
        if (room <= 0) {
            // At the limit: one byte more says whether the file goes on.
            char next = 0;
            ssize_t more = 0;
            do
                more = ::read(descriptor, &next, 1);
            while (more < 0 && errno == EINTR);
            outcome = more > 0 ? Read::tooLarge : more < 0 ? Read::unreadable : Read::read;
            break;
        }
        const ssize_t got = ::read(descriptor, buffer.data(), size_t(room));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome = Read::unreadable;
            break;
        }
        if (got == 0)
            break;
        total += got;
        piece(QByteArrayView(buffer.constData(), got));
    }
    ::close(descriptor);
    return outcome;
}

Read read(const QString &path, qint64 maxBytes)
{
    Read result;
    struct stat status {};
    const int descriptor = openRegular(path, result.outcome, status);
    if (descriptor < 0)
        return result;
    if (status.st_size > maxBytes) {
        result.outcome = Read::tooLarge;
        result.size = status.st_size;
    } else {
        result.size = status.st_size;
        // Room for the measured size and one byte more, to notice growth;
        // more only while the file keeps growing within the limit.
        const qsizetype most = qsizetype(maxBytes) + 1;
        QByteArray bytes(std::min<qsizetype>(qsizetype(status.st_size) + 1, most), Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (true) {
            if (filled == bytes.size()) {
                if (bytes.size() >= most)
                    break;
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, most));
            }
            const ssize_t got = ::read(descriptor, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            filled += got;
        }
        if (failed) {
            result.outcome = Read::unreadable;
        } else if (filled > maxBytes) {
            // It grew past the limit since it was measured.
            result.outcome = Read::tooLarge;
            result.size = filled;
        } else {
            bytes.truncate(filled);
            result.bytes = std::move(bytes);
            result.outcome = Read::read;
        }
    }
    ::close(descriptor);
    return result;
}

} // namespace BoundedFile
