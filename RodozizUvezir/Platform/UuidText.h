#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// UUIDs as the studio's files and logs write them: 36 characters, upper-case
// hexadecimal digits with hyphens. Qt's own text is lower case.
namespace UuidText {

QString canonical(const QUuid &uuid);
// Reads the 36-character form in either case; nothing for anything else
// (braces, missing digits, other characters).
std::optional<QUuid> parse(const QString &text);

} // namespace UuidText
