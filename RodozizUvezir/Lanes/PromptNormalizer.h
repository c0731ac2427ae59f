#pragma once

#include <QString>

// Brings a prompt to the plain form keyword tests run on: accents folded away,
// full-width forms narrowed, curly quotes straightened, lower-cased and trimmed.
namespace PromptNormalizer {

QString normalized(const QString &prompt);

// The single steps, in the order normalized() applies them.
QString foldDiacritics(const QString &text);
QString foldWidth(const QString &text);
QString straightenQuotes(const QString &text);

} // namespace PromptNormalizer
