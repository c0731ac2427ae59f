#pragma once

#include <QString>
#include <QStringList>

// The character rules of skill bullets, slugs and task tokens.
namespace SkillText {

// Letters, marks and digits of any script (code points, so letters outside
// the Basic Multilingual Plane count too).
bool isWordCharacter(char32_t codePoint);

// The code point starting at `index` and how many code units it takes (an
// unpaired surrogate counts as itself).
struct CodePoint
{
    char32_t value;
    qsizetype length;
};
CodePoint codePointAt(const QString &text, qsizetype index);

// The lower-cased text cut at every character that is not a word character,
// without empty pieces, in order.
QStringList words(const QString &text);

// Trims spaces, tabs and the other space characters, but never line breaks.
QString trimHorizontal(const QString &text);

} // namespace SkillText
