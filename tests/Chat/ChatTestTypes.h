#pragma once

#include "VoiceInput/VoiceModeService.h"

#include <QMetaType>
#include <QString>

#include <optional>

// Types the chat tests pass through data tables and signal spies, declared
// once for the whole test program.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(VoiceModeService::State)

// A Markdown code fence.
inline const QString fence = QStringLiteral("```");
