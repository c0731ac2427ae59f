/*
 * Splits text into its distinct lower-case words, kept in the order they first occur.
 */
#include "WordSet.h"

#include <QSet>

namespace WordSet {

QStringList of(const QString &text)
{
    QStringList words;
    QSet<QString> seen;
    QString word;
    const auto finishWord = [&] {
        if (word.isEmpty())
            return;
        if (!seen.contains(word)) {
            seen.insert(word);
            words.append(word);
        }
        word.clear();
    };
    // Iterating in UCS-4 keeps a character outside the Basic Multilingual Plane whole. "Café, café
    // 2" gives ["café", "2"], because `seen` skips the second "café".
    for (const char32_t codePoint : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(codePoint))
            word.append(QString::fromUcs4(&codePoint, 1));
        else
            finishWord();
    }
    finishWord();
    return words;
}

} // namespace WordSet
