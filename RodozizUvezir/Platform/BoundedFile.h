#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Reading a file whose path or content comes from outside the studio: it is
// opened without following a link and without waiting on a pipe, and only a
// regular file of at most the caller's limit is read. A named pipe, a device
// or a socket is never read, so the reading thread can never hang on one or
// read without end.
namespace BoundedFile {

enum class Kind { missing, regular, link, folder, special };

// What lies at the path itself (a link is not followed).
Kind kindAt(const QString &path);

struct Read
{
    enum Outcome { read, missing, notRegular, tooLarge, unreadable };
    Outcome outcome = missing;
    QByteArray bytes;
    // The file's size when it was measured (regular files only).
    qint64 size = 0;

    bool ok() const { return outcome == read; }
};

Read read(const QString &path, qint64 maxBytes);

// Hands a regular file to `piece` a little at a time, at most maxBytes in
// all, so a long one never lies in memory whole: `read` when it reached the
// end, `tooLarge` when it stopped at the limit, else why it read nothing.
Read::Outcome scan(const QString &path, qint64 maxBytes, const std::function<void(QByteArrayView)> &piece);

} // namespace BoundedFile
