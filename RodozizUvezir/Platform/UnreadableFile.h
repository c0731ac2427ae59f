#pragma once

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

} // namespace UnreadableFile
