#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Reads a search results page in one forward pass. Every step moves on
// through the page and no part is read twice, so a page of any shape costs
// time in proportion to its length: an anchor that is never closed, or a
// tag that never ends, stops the reading instead of sending it back over
// the rest of the page. Pure; safe on any thread.
namespace ResultPageReader {

struct Anchor
{
    QString href;      // empty unless asked for
    QStringView inner; // the markup between the opening tag and the first "</a>" after it, in the page
};

// The anchors in page order (each viewing the page, which must outlive
// them) whose opening tag ("<a", at least one character,
// then `classAttribute`, e.g. class="result__a") holds the class and, when
// `withHref`, a non-empty href="…" after it; at most `limit`.
QList<Anchor> anchors(QStringView page, QStringView classAttribute, bool withHref, int limit);

// The text without its tags: each "<", one or more characters other than
// ">", then ">", is removed; a "<" that no ">" closes stays.
QString withoutTags(QStringView text);

} // namespace ResultPageReader
