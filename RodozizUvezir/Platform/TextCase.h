#pragma once

#include <QString>

namespace TextCase {

// Where a new word starts. Agent ids and host tags take the blank rule; the
// chat caption and the attach dialog also start a word after a hyphen
// ("zoruviz-claude" → "Zoruviz-Claude").
enum class WordBreak { blank, blankOrHyphen };

// Upper-cases the first character of each word and lower-cases the rest
// ("zeta one" → "Zeta One"), the fallback name of an agent or host with no
// title of its own.
QString capitalisedWords(const QString &text, WordBreak breaks = WordBreak::blank);

// An agent id as a name: split at every hyphen, empty pieces dropped, each
// piece capitalised, joined by single blanks ("-qa--lead-" → "Qa Lead").
QString displayName(const QString &id);

} // namespace TextCase
