#pragma once

#include <QString>

#include <optional>

// The two destinations a connect sheet points a phone at, with their texts.
enum class ConnectKind { mobile, glasses };

namespace ConnectKinds {

// "mobile", "glasses"; nothing for any other text.
std::optional<ConnectKind> fromText(const QString &text);

QString symbol(ConnectKind kind);
QString title(ConnectKind kind);
QString helpText(ConnectKind kind);
// The text of the QR code: the download page, or the glasses bridge's address.
QString payload(ConnectKind kind, const QString &host);
// The glasses explanation carries the token; a token that could not be had
// (empty) leaves its sentence out.
QString explanation(ConnectKind kind, const QString &token);

} // namespace ConnectKinds
