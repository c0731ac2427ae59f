#include "ResultPageReader.h"

namespace ResultPageReader {

namespace {

const QString anchorOpen = QStringLiteral("<a");
const QString anchorClose = QStringLiteral("</a>");
const QString hrefOpen = QStringLiteral("href=\"");

// The first `needle` in `text` at or after `from`, by a plain walk. Qt's
// general substring search prepares a table on every call and slows to a
// crawl on a long run of the needle's first character; the pages here hold
// many short searches and such runs on purpose.
qsizetype find(QStringView text, QStringView needle, qsizetype from = 0)
{
    const qsizetype last = text.size() - needle.size();
    const QChar first = needle.front();
    const QChar second = needle.size() > 1 ? needle[1] : QChar();
    for (qsizetype at = std::max<qsizetype>(from, 0); at <= last; ++at) {
        if (text[at] != first || (needle.size() > 1 && text[at + 1] != second))
            continue;
        if (text.mid(at, needle.size()) == needle)
            return at;
    }
    return -1;
}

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
    for (qsizetype at = find(head, hrefOpen); at >= 0; at = find(head, hrefOpen, at + 1)) {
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
        const qsizetype open = find(page, anchorOpen, at);
        if (open < 0)
            break;
        // Up to here no ">" may stand: the class and the href's opening.
        const qsizetype headEnd = page.indexOf(u'>', open + anchorOpen.size());
        if (headEnd < 0)
            break; // no tag can end after this point
        // "<a", at least one character, then the class.
        const qsizetype classAt = find(page.mid(open, headEnd - open), classAttribute, anchorOpen.size() + 1);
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
        const qsizetype close = find(page, anchorClose, tagEnd + 1);
        if (close < 0)
            break; // no anchor after this one can close either
        found.append({href ? href->value : QString(), page.mid(tagEnd + 1, close - tagEnd - 1)});
        at = close + anchorClose.size();
    }
    return found;
}

QString withoutTags(QStringView text)
{
    // One walk with plain loops; the ">" looked for next is remembered, so
    // no stretch of the text is searched twice.
    QString kept(text.size(), Qt::Uninitialized);
    QChar *out = kept.data();
    const qsizetype size = text.size();
    qsizetype nextClose = -1; // the first ">" after the last "<" that looked for one
    bool noCloseLeft = false;
    for (qsizetype at = 0; at < size;) {
        const QChar character = text[at];
        if (character != u'<' || noCloseLeft) {
            *out++ = character;
            ++at;
            continue;
        }
        if (nextClose <= at) {
            nextClose = at + 1;
            while (nextClose < size && text[nextClose] != u'>')
                ++nextClose;
            if (nextClose == size) {
                noCloseLeft = true; // nothing from here on can be a tag
                continue;
            }
        }
        if (nextClose == at + 1) {
            *out++ = character; // "<>" holds no character, so it is no tag
            ++at;
        } else {
            at = nextClose + 1;
        }
    }
    kept.truncate(out - kept.constData());
    return kept;
}

} // namespace ResultPageReader
