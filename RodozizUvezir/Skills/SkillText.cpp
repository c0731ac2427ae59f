/*
 * Classifies characters and cuts text by code point rather than by UTF-16 unit. codePointAt joins
 * a valid surrogate pair into one value. words walks the lower-cased text with codePointAt and
 * cuts wherever isWordCharacter rejects a code point. trimHorizontal strips space characters from
 * both ends but keeps line breaks, using the two unnamed-namespace helpers to tell the two apart.
 */
#include "SkillText.h"

#include <QChar>

namespace SkillText {

namespace {

bool isLineBreak(QChar character)
{
    switch (character.unicode()) {
    // Besides the ASCII breaks, NEL (U+0085) and the Unicode line and paragraph separators count
    // as breaks, so trimHorizontal keeps them too.
    case u'\n': case u'\r': case u'\v': case u'\f': case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar character)
{
    return character.isSpace() && !isLineBreak(character);
}

} // namespace

bool isWordCharacter(char32_t codePoint)
{
    // Combining marks count so that an accent written as a separate code point stays inside its
    // word instead of cutting it.
    if (QChar::isLetterOrNumber(codePoint))
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

CodePoint codePointAt(const QString &text, qsizetype index)
{
    const QChar first = text.at(index);
    // A high surrogate at the end, or one not followed by a low surrogate, falls through and comes
    // back alone with length 1.
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(first, text.at(index + 1)), 2};
    return {first.unicode(), 1};
}

QStringList words(const QString &text)
{
    const QString lower = text.toLower();
    QStringList pieces;
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < lower.size()) {
        const CodePoint point = codePointAt(lower, index);
        if (!isWordCharacter(point.value)) {
            if (index > start)
                pieces.append(lower.mid(start, index - start));
            // The cut character is dropped: the next piece starts after it, one or two code units
            // on.
            start = index + point.length;
        }
        index += point.length;
    }
    if (lower.size() > start)
        pieces.append(lower.mid(start));
    return pieces;
}

QString trimHorizontal(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace SkillText
