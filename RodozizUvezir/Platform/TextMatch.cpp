/*
 * Case-sensitive substring test against each phrase; an empty phrase list gives false.
 */
#include "TextMatch.h"

#include <algorithm>

bool TextMatch::containsAny(const QString &text, const QStringList &phrases)
{
    return std::any_of(phrases.cbegin(), phrases.cend(), [&](const QString &phrase) { return text.contains(phrase); });
}
