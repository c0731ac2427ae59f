/*
 * Turns a Markdown persona that opens with a "---" block into a Soul. Soul::parse splits the text
 * at line feeds, and readFrontMatter gathers its "key: value" pairs into a hash. entry() then
 * looks each field up under its main key and falls back to a second key. The body after the
 * closing "---" is trimmed and cut after its first "# " line. From that body, firstParagraph feeds
 * both the charter and its snippet, and firstNParagraphs feeds bodyHead. The SoulText helpers keep
 * no state and depend only on their arguments.
 */
#include "Soul.h"

#include "Platform/Graphemes.h"

#include <QHash>
#include <QStringList>

namespace SoulText {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isBlank(QChar c)
{
    // Besides ASCII whitespace this counts the next-line, line-separator and paragraph-separator
    // characters, so text with Unicode breaks is trimmed too.
    switch (c.unicode()) {
    case u' ': case u'\t': case u'\n': case u'\r': case u'\v': case u'\f':
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

template <typename Predicate>
QString trimWhere(const QString &text, Predicate strip)
{
    // Both loops stop where begin meets end, so text made only of stripped characters yields an
    // empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString trimSpacesAndTabs(const QString &text)
{
    return trimWhere(text, isSpaceOrTab);
}

QString trimBlank(const QString &text)
{
    return trimWhere(text, isBlank);
}

QString bodyAfterFirstH1(const QString &body)
{
    const QStringList lines = body.split(u'\n');
    // Only a line that begins with "#" followed by a space counts: "## Section" and "#Title" do
    // not, and a trailing "\r" does not prevent a match.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("# ")))
            return trimBlank(lines.mid(i + 1).join(u'\n'));
    }
    return {};
}

QString firstParagraph(const QString &text)
{
    QStringList collected;
    for (const QString &rawLine : text.split(u'\n')) {
        const QString line = trimSpacesAndTabs(rawLine);
        // Blank lines before any prose are skipped; the first blank line after prose ends the
        // paragraph.
        if (line.isEmpty()) {
            if (!collected.isEmpty())
                break;
            continue;
        }
        // Heading and quote lines are dropped without ending the paragraph, so "A\n> q\nB" gives
        // "A B".
        if (line.startsWith(u'#') || line.startsWith(u'>'))
            continue;
        collected << line;
    }
    return collected.join(u' ');
}

QString firstNParagraphs(const QString &text, int count)
{
    QStringList kept;
    // Splits at exactly two line feeds. A third feed leaves a leading "\n" on the next block,
    // which trimBlank removes, while "\r\n\r\n" does not split at all.
    for (const QString &rawBlock : text.split(QStringLiteral("\n\n"))) {
        // The count is checked before a block is examined, so a count of zero or less returns an
        // empty string.
        if (kept.size() >= count)
            break;
        const QString block = trimBlank(rawBlock);
        if (block.isEmpty() || block.startsWith(u'#') || block.startsWith(u'>'))
            continue;
        kept << block;
    }
    return kept.join(QStringLiteral("\n\n"));
}

QString truncate(const QString &text, qsizetype limit)
{
    // Measures only the first `limit` characters, so a huge paragraph costs no more than a short one.
    QString cut = Graphemes::left(text, limit);
    if (cut.size() == text.size())
        return text;
    // Example: "hello world again" with a limit of 8 cuts to "hello wo", backs up to the space at
    // index 5 and returns "hello…". A space at index 0 leaves only "…".
    if (const qsizetype space = cut.lastIndexOf(u' '); space >= 0)
        cut.truncate(space);
    return cut + QStringLiteral("…");
}

} // namespace SoulText

namespace {

using Entries = QHash<QString, QString>;

// A value wrapped in one pair of double quotes loses that pair; nothing else is
// unescaped and single quotes stay.
QString unquoted(const QString &value)
{
    // Requiring two or more graphemes stops a lone '"' from counting as both the opening and the
    // closing quote.
    if (Graphemes::count(value) >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// Reads "key: value" lines from the second line up to the first line that is
// exactly "---"; returns that line's index, or -1 when the block never closes.
qsizetype readFrontMatter(const QStringList &lines, Entries &entries)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // With CRLF endings the closing line reads "---\r" and never matches, so the block counts
        // as unclosed.
        if (line == QLatin1String("---"))
            return i;
        // Splits at the first colon only, so "url: a:b" stores "a:b". A later line with the same
        // key replaces the earlier value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = SoulText::trimSpacesAndTabs(line.left(colon));
        entries.insert(key, unquoted(SoulText::trimSpacesAndTabs(line.mid(colon + 1))));
    }
    return -1;
}

std::optional<QString> entry(const Entries &entries, const QString &key, const QString &fallbackKey = {})
{
    // A main key that is present wins even when its value is empty; the fallback is consulted only
    // when the main key is absent.
    if (const auto it = entries.constFind(key); it != entries.cend())
        return *it;
    if (!fallbackKey.isEmpty())
        if (const auto it = entries.constFind(fallbackKey); it != entries.cend())
            return *it;
    return std::nullopt;
}

bool flag(const Entries &entries, const QString &key)
{
    // The match ignores case, so "True" counts, while "yes", "1" or a missing key give false.
    return entry(entries, key).value_or(QString()).toLower() == QLatin1String("true");
}

} // namespace

std::optional<Soul> Soul::parse(const QString &text)
{
    if (!text.startsWith(QLatin1String("---")))
        return std::nullopt;
    const QStringList lines = text.split(u'\n');
    Entries entries;
    const qsizetype closing = readFrontMatter(lines, entries);
    const std::optional<QString> id = entry(entries, QStringLiteral("id"), QStringLiteral("soul_id"));
    // An "id:" line with an empty value still counts as present; only a missing key rejects the
    // text.
    if (!id)
        return std::nullopt;

    // An unclosed block, or a closing line at the very end, leaves the body empty, but the soul is
    // still returned.
    const QString body = closing >= 0 && closing + 1 < lines.size()
        ? SoulText::trimBlank(lines.mid(closing + 1).join(u'\n'))
        : QString();

    Soul soul;
    soul.id = *id;
    soul.title = entry(entries, QStringLiteral("title"), QStringLiteral("role"));
    soul.displayName = entry(entries, QStringLiteral("display_name"), QStringLiteral("name"));
    soul.fullBody = SoulText::bodyAfterFirstH1(body);
    // One paragraph is cut two ways: a plain grapheme cut for the charter and a word-boundary cut
    // with an ellipsis for the snippet.
    const QString paragraph = SoulText::firstParagraph(soul.fullBody);
    soul.charter = Graphemes::left(paragraph, SoulText::charterLimit);
    soul.charterSnippet = SoulText::truncate(paragraph, SoulText::snippetLimit);
    soul.bodyHead = SoulText::firstNParagraphs(soul.fullBody, SoulText::headParagraphs);
    soul.backingDefault = entry(entries, QStringLiteral("backing_model_default"));
    soul.ragEnabled = flag(entries, QStringLiteral("rag_enabled"));
    soul.trainable = flag(entries, QStringLiteral("trainable"));
    soul.rawText = text;
    return soul;
}
