/*
 * Counts and cuts text by grapheme clusters found with Qt's boundary finder, walking the
 * boundaries from the start of the text on each call.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

namespace {

// The code-unit offset after `limit` clusters, or -1 when the text is shorter.
qsizetype offsetAfter(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    // Each step lands on the end of one more cluster: with limit 2 over an e with a combining
    // accent followed by x, the second stop is offset 3.
    while (finder.toNextBoundary() != -1) {
        if (++seen == limit)
            return finder.position();
    }
    return -1;
}

} // namespace

qsizetype count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters;
}

QString left(const QString &text, qsizetype limit)
{
    const qsizetype offset = offsetAfter(text, limit);
    return offset < 0 ? text : text.left(offset);
}

QString right(const QString &text, qsizetype limit)
{
    const qsizetype total = count(text);
    if (limit >= total)
        return text;
    // Skips total minus limit clusters from the front: for 5 clusters and limit 2 it starts after
    // the third; a negative limit skips them all and gives empty text.
    return text.mid(offsetAfter(text, total - qMax<qsizetype>(limit, 0)));
}

QString truncated(const QString &text, qsizetype limit, const QString &suffix)
{
    const qsizetype offset = offsetAfter(text, limit);
    // An offset at the very end means the text fits exactly, so no suffix is added.
    if (offset < 0 || offset == text.size())
        return text;
    return text.left(offset) + suffix;
}

QStringList split(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

} // namespace Graphemes
