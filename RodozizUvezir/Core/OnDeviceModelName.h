#pragma once

#include <QString>

// How every screen names the platform's on-device model. On Linux it is a
// chat model of this machine's Ollama, so no text names a vendor's model:
// the name starts a label, and its lower-case form sits inside sentences.
namespace OnDeviceModelName {

inline const QString title = QStringLiteral("On-device model");
inline const QString inSentence = QStringLiteral("on-device model");

} // namespace OnDeviceModelName
