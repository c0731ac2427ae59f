#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <optional>

// The byte-level work on one JSON Lines day file that outside tools share:
// private appends, a reading of its lines, and a rewrite that loses no line
// it does not mean to change.
namespace CaptureDayFile {

// Appends `line` (one record with its line feed). A new folder is made
// owner-only from the start and a new file is owner-only before it holds a
// byte; both are tightened again afterwards. A file whose last line lacks its
// line feed gets one first. The reason on failure.
std::optional<QString> appendLine(const QString &path, const QByteArray &line);

// The non-empty lines, without their line feeds; none for a missing,
// unreadable or non-regular file.
QByteArrayList readLines(const QString &path);

// The whole file as text, or nothing when it cannot be read or is not UTF-8.
std::optional<QString> readText(const QString &path);

// What becomes of one line: its new bytes, the same bytes to keep it, or
// nothing to drop it.
using LineTransform = std::function<std::optional<QByteArray>(const QByteArray &line)>;
using Hook = std::function<void(const QString &path)>;

// Reads the file, transforms each non-empty line in place and, when anything
// changed, replaces the file atomically (mode 600). Lines appended by another
// writer between the reading and the replace are carried over; a file that
// changed in any other way meanwhile is left as it is. `beforeReplace` runs
// between the two. False when nothing was written.
bool rewrite(const QString &path, const LineTransform &transform, const Hook &beforeReplace = {});

} // namespace CaptureDayFile
