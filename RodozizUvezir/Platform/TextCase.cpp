#include "TextCase.h"

QString TextCase::capitalisedWords(const QString &text, WordBreak breaks)
{
    const bool hyphenBreaks = breaks == WordBreak::blankOrHyphen;
    QString result = text;
    bool wordStart = true;
    for (QChar &character : result) {
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = character.isSpace() || (hyphenBreaks && character == QLatin1Char('-'));
    }
    return result;
}
