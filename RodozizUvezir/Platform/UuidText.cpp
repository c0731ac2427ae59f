/*
 * Writes UUIDs in upper case without braces, and reads back only the plain 36-character hyphenated
 * form, in either case.
 */
#include "UuidText.h"

#include <QRegularExpression>

namespace UuidText {

QString canonical(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(const QString &text)
{
    // \A and \z anchor the pattern, so the whole text must match; QUuid::fromString on its own
    // would also take braced text.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

} // namespace UuidText
