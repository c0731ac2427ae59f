/*
 * Maps the two modes to and from their exact lowercase names. Matching is case-sensitive, so
 * "Plan" gives no mode.
 */
#include "ChatMode.h"

namespace ChatModes {

QString rawValue(ChatMode mode)
{
    // With two enumerators, any mode other than plan is design.
    return mode == ChatMode::plan ? QStringLiteral("plan") : QStringLiteral("design");
}

std::optional<ChatMode> fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("plan"))
        return ChatMode::plan;
    if (raw == QLatin1String("design"))
        return ChatMode::design;
    return std::nullopt;
}

} // namespace ChatModes
