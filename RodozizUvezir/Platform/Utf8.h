#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Utf8 {

// The text of `bytes`, or nothing when they hold anything that is not UTF-8.
// A character cut off at the very end, as a capped read leaves it, is left
// out rather than refusing the whole text. A leading byte-order mark is dropped.
std::optional<QString> decoded(const QByteArray &bytes);

} // namespace Utf8
