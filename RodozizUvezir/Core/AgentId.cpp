#include "AgentId.h"

#include <QRegularExpression>

namespace AgentId {

bool isSafe(const QString &id)
{
    // Anchored with \A...\z: "$" would also accept a trailing line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]{0,63}")));
    return pattern.match(id).hasMatch() && !id.contains(QLatin1String(".."));
}

} // namespace AgentId
