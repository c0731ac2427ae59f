#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A file the studio cannot read may still hold the user's data in a form
// another tool or version wrote. Before such a file is replaced it is moved
// aside under a dated name, "profile.json.unreadable-20250301T093000Z", with
// "-2", "-3", ... when that name is taken, and made owner-only. Stores whose
// files have always been set aside under another word ("corrupt") name it.
namespace UnreadableFile {

inline const QString defaultWord = QStringLiteral("unreadable");

QString asideName(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc(),
                  const QString &word = defaultWord);

// Renames the file to its aside name and gives that path; nothing with the
// reason when the rename fails.
std::optional<QString> keepAside(const QString &path, QString *error = nullptr,
                                 const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                 const QString &word = defaultWord);

// The whole file, or nothing when it is missing or cannot be read whole.
std::optional<QByteArray> readWhole(const QString &path);

// After readWhole gave nothing: a missing file is no fault, and gives
// nothing. A file that is there but cannot be read (its mode, a folder in
// its place) is moved aside before the caller puts anything where it was,
// and one "[<tag>]" line says so; the same words come back for the screen
// that uses the file: "Could not read skill-workflows.json (Permission
// denied) — kept it as skill-workflows.json.unreadable-20250301T093000Z".
std::optional<QString> keepUnreadableAside(const QString &path, const QString &logTag,
                                           const QDateTime &now = QDateTime::currentDateTimeUtc());

// A JSON document that did not decode is replaced by the caller's fallback,
// but its bytes are first copied beside it as
// "<name>.rejected-20250301T093000Z.json" (numbered when taken, owner-only)
// and one "[<tag>]" line says why; the line comes back for the screen. The
// file itself stays for the caller.
QString keepRejectedCopy(const QString &path, const QByteArray &bytes, const QString &decodeError,
                         const QString &logTag, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace UnreadableFile
