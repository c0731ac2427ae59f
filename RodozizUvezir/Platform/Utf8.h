#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Utf8 {

// The text of `bytes`, or nothing when they hold anything that is not UTF-8.
// A character cut off at the very end, as a capped read leaves it, is left
// out rather than refusing the whole text. A leading byte-order mark is dropped.
std::optional<QString> decoded(const QByteArray &bytes);

// The text of `bytes`, or nothing when any byte is not part of a complete
// UTF-8 character, a cut-off last character included. For output read to
// its end, where nothing was cut.
std::optional<QString> strictlyDecoded(const QByteArray &bytes);

} // namespace Utf8
