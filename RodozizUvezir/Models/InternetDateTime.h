#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Internet date-times (RFC 3339) as outside servers and catalog files write
// them: "2025-06-01T10:20:30Z" or with an offset, "2025-06-01T10:20:30+01:00".
// The result is the same instant in UTC.
namespace InternetDateTime {

// Whole seconds only; a fraction of a second is refused.
std::optional<QDateTime> parse(const QString &text);
// Requires a fraction of a second ("10:20:30.123Z", any number of digits).
std::optional<QDateTime> parseWithFractionalSeconds(const QString &text);
// With a fraction when there is one, else whole seconds.
std::optional<QDateTime> parseEitherForm(const QString &text);

} // namespace InternetDateTime
