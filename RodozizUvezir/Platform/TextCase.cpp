/*
 * Changes the case of text character by character: a blank always starts a new word, and a hyphen
 * does so only under blankOrHyphen. displayName splits an id at hyphens and capitalises each piece
 * with the blank rule.
 */
#include "TextCase.h"

#include <QStringList>

QString TextCase::capitalisedWords(const QString &text, WordBreak breaks)
{
    const bool hyphenBreaks = breaks == WordBreak::blankOrHyphen;
    QString result = text;
    bool wordStart = true;
    for (QChar &character : result) {
        character = wordStart ? character.toUpper() : character.toLower();
        // The test runs on the just-converted character, which case conversion leaves blank or
        // hyphen as it was.
        wordStart = character.isSpace() || (hyphenBreaks && character == QLatin1Char('-'));
    }
    return result;
}

QString TextCase::displayName(const QString &id)
{
    QStringList pieces = id.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    for (QString &piece : pieces)
        piece = capitalisedWords(piece);
    return pieces.join(QLatin1Char(' '));
}
