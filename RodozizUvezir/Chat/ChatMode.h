#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What a turn aims at: a plan in words, or a design. Raw values are exact
// ("plan", "design"); any other text is no mode.
enum class ChatMode { plan, design };

namespace ChatModes {

QString rawValue(ChatMode mode);
std::optional<ChatMode> fromRawValue(const QString &raw);

} // namespace ChatModes
