/*
 * Decides whether a text is small enough for the composer's editor and, when it is not, cuts the
 * beginning to show and words the notes that go with it.
 */
#include "ComposerPreview.h"

namespace ComposerPreview {

bool fitsEditor(QStringView text)
{
    if (text.size() > maxEditableLength)
        return false;
    qint64 cost = 0;
    qsizetype paragraphStart = 0;
    // The loop runs one step past the end so the last paragraph, which has no line feed, is
    // counted too: "ab\ncde" costs 2² + 3² = 13.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char('\n'))
            continue;
        const qint64 length = i - paragraphStart;
        cost += length * length;
        if (cost > maxLayoutCost)
            return false;
        paragraphStart = i + 1;
    }
    return true;
}

QString preview(const QString &text)
{
    // Never end on half of a surrogate pair.
    qsizetype length = qMin(text.size(), previewLength);
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString note(qsizetype length)
{
    return QStringLiteral("Long text · %1 characters · Send sends all of it").arg(length);
}

QString messageNote(qsizetype length, qsizetype shownLength)
{
    return QStringLiteral("Long message · %1 characters · the first %2 shown").arg(length).arg(shownLength);
}

} // namespace ComposerPreview
