#pragma once

#include <QString>
#include <QStringList>

// Text measured in user-perceived characters (grapheme clusters), so a cut
// never splits an emoji, a flag or a letter from its combining marks.
namespace Graphemes {
qsizetype count(const QString &text);
// The first `limit` characters.
QString left(const QString &text, qsizetype limit);
// The last `limit` characters.
QString right(const QString &text, qsizetype limit);
// The text when it fits in `limit`, else its first `limit` characters followed by `suffix`.
QString truncated(const QString &text, qsizetype limit, const QString &suffix = QStringLiteral("…"));
// The text's characters, each one cluster, in order.
QStringList split(const QString &text);
} // namespace Graphemes
