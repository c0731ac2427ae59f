#include "ResultPageReader.h"

namespace ResultPageReader {

namespace {

const QString anchorOpen = QStringLiteral("<a");
const QString anchorClose = QStringLiteral("</a>");
const QString hrefOpen = QStringLiteral("href=\"");

struct Href
{
    QString value;
    qsizetype closingQuote = 0; // in the page
};

// The first href="…" that opens between `from` and `headEnd` (offsets in the
// page) and holds something. Its value may run past a ">": only a quote ends
// it, and the tag then ends at the next ">".
std::optional<Href> hrefIn(QStringView page, qsizetype from, qsizetype headEnd)
{
    const QStringView head = page.mid(from, headEnd - from);
    for (qsizetype at = head.indexOf(hrefOpen); at >= 0; at = head.indexOf(hrefOpen, at + 1)) {
        const qsizetype start = from + at + hrefOpen.size();
        const qsizetype end = page.indexOf(u'"', start);
        if (end < 0)
            return std::nullopt;
        if (end > start)
            return Href{page.mid(start, end - start).toString(), end};
    }
    return std::nullopt;
}

} // namespace

QList<Anchor> anchors(QStringView page, QStringView classAttribute, bool withHref, int limit)
{
    QList<Anchor> found;
    qsizetype at = 0;
    while (found.size() < limit) {
        const qsizetype open = page.indexOf(anchorOpen, at);
        if (open < 0)
            break;
        // Up to here no ">" may stand: the class and the href's opening.
        const qsizetype headEnd = page.indexOf(u'>', open + anchorOpen.size());
        if (headEnd < 0)
            break; // no tag can end after this point
        // "<a", at least one character, then the class.
        const qsizetype classAt = page.mid(open, headEnd - open).indexOf(classAttribute, anchorOpen.size() + 1);
        std::optional<Href> href;
        if (classAt >= 0 && withHref)
            href = hrefIn(page, open + classAt + classAttribute.size() + 1, headEnd);
        if (classAt < 0 || (withHref && !href)) {
            at = headEnd + 1;
            continue;
        }
        const qsizetype tagEnd = href ? page.indexOf(u'>', href->closingQuote + 1) : headEnd;
        if (tagEnd < 0)
            break;
        const qsizetype close = page.indexOf(anchorClose, tagEnd + 1);
        if (close < 0)
            break; // no anchor after this one can close either
        found.append({href ? href->value : QString(), page.mid(tagEnd + 1, close - tagEnd - 1).toString()});
        at = close + anchorClose.size();
    }
    return found;
}

QString withoutTags(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    qsizetype at = 0;
    qsizetype nextClose = -1; // the first ">" at or after `at`, once looked for
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'<', at);
        if (open < 0)
            break;
        if (nextClose <= open)
            nextClose = text.indexOf(u'>', open + 1);
        if (nextClose < 0)
            break; // nothing after this can be a tag
        kept += text.mid(at, open - at);
        if (nextClose == open + 1) {
            kept += u'<'; // "<>" holds no character, so it is no tag
            at = open + 1;
        } else {
            at = nextClose + 1;
        }
    }
    kept += text.mid(at);
    return kept;
}

} // namespace ResultPageReader
