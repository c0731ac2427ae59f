/*
 * Folds a prompt to a plain form in fixed steps: canonical decomposition with combining marks
 * dropped, full-width ASCII forms and the ideographic space narrowed, curly quotes straightened,
 * then lower-casing and trimming. Each step takes and returns a whole string and keeps no state.
 */
#include "PromptNormalizer.h"

namespace PromptNormalizer {

namespace {

bool isCombiningMark(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

} // namespace

QString foldDiacritics(const QString &text)
{
    // Form D splits a precomposed letter such as "é" into "e" plus a combining acute accent, so
    // dropping the marks leaves the base letter; form C at the end recombines whatever remains.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    // Walk by code point so marks outside the basic plane are recognised too,
    // and an unpaired surrogate passes through untouched.
    for (qsizetype i = 0; i < decomposed.size();) {
        const QChar unit = decomposed.at(i);
        const bool pair = unit.isHighSurrogate() && i + 1 < decomposed.size()
                          && decomposed.at(i + 1).isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(unit, decomposed.at(i + 1)) : unit.unicode();
        const qsizetype length = pair ? 2 : 1;
        if (!isCombiningMark(QChar::category(codePoint)))
            folded.append(decomposed.constData() + i, length);
        i += length;
    }
    return folded.normalized(QString::NormalizationForm_C);
}

QString foldWidth(const QString &text)
{
    QString folded = text;
    for (QChar &unit : folded) {
        const char16_t code = unit.unicode();
        // Full-width forms sit a fixed 0xFEE0 above ASCII, so full-width "A" (U+FF21) becomes
        // U+0041.
        if (code >= 0xFF01 && code <= 0xFF5E)
            unit = QChar(char16_t(code - 0xFEE0));
        else if (code == 0x3000)
            unit = QChar(u' ');
    }
    return folded;
}

QString straightenQuotes(const QString &text)
{
    QString straight = text;
    for (QChar &unit : straight) {
        switch (unit.unicode()) {
        case 0x2018:
        case 0x2019:
            unit = QChar(u'\'');
            break;
        case 0x201C:
        case 0x201D:
            unit = QChar(u'"');
            break;
        default:
            break;
        }
    }
    return straight;
}

QString normalized(const QString &prompt)
{
    // Width folding runs before toLower(), so a full-width capital ends up as an ASCII lower-case
    // letter.
    return straightenQuotes(foldWidth(foldDiacritics(prompt))).toLower().trimmed();
}

} // namespace PromptNormalizer
