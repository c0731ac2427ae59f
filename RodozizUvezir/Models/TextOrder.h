#pragma once

#include <QStringView>

#include <algorithm>

// Text order by Unicode code point, the order in which catalog versions and
// model names are compared. Plain UTF-16 comparison puts characters above
// U+E000 before those outside the basic plane; this does not.
namespace TextOrder {

inline char16_t codePointRank(char16_t unit)
{
    // Surrogates (U+D800..U+DFFF) stand for code points above U+FFFF, so they
    // must rank after U+E000..U+FFFF. Shifting the two ranges does exactly that.
    if (unit >= 0xD800 && unit < 0xE000)
        return char16_t(unit + 0x2000);
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    return unit;
}

inline bool less(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](QChar x, QChar y) {
        return codePointRank(x.unicode()) < codePointRank(y.unicode());
    });
}

} // namespace TextOrder
