/*
 * Builds the sort key by composing to NFC and listing UCS-4 code points, which compare
 * lexicographically.
 */
#include "TextOrder.h"

namespace Dazeror::TextOrder {

Key key(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

bool less(const QString &a, const QString &b)
{
    return key(a) < key(b);
}

} // namespace Dazeror::TextOrder
