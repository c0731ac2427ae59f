#include "TextCase.h"

QString TextCase::capitalisedWords(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &character : result) {
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = character.isSpace();
    }
    return result;
}

bool HostNames::isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}
