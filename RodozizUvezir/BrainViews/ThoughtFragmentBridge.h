#pragma once

#include "Chat/ChatRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// Short "thoughts" for the brain pages: the newest chat messages cut into
// sentence-like fragments, cleaned of Markdown marks, shortened, and written
// as a JSON array of strings. Stateless; "[]" whenever nothing is left.
namespace ThoughtFragmentBridge {

inline constexpr qsizetype messageWindow = 8;
inline constexpr qsizetype fragmentsPerMessage = 2;
inline constexpr qsizetype longestFragment = 72;

// Marks removed, ends trimmed, runs of spaces made one, long text cut to 69
// user-perceived characters plus "...".
QString clean(const QString &text);
// The first two non-empty cleaned pieces of `text` split at . ! ? and line feeds.
QStringList snippets(const QString &text);
// The fragments of the last eight messages (prose, or the body when the
// prose is empty), at most two each.
QString json(const QList<ChatMessage> &messages);
// The cleaned, non-empty fragments as a compact JSON array.
QString json(const QStringList &fragments);

} // namespace ThoughtFragmentBridge
