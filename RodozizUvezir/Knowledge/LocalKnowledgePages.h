#pragma once

#include "Knowledge/LocalKnowledgeDistiller.h"

#include <QDate>
#include <QList>
#include <QString>

// The private record of what was learned: one Markdown page per area, and
// one index line per summarised area, appended. Pages and index are the
// owner's alone from the moment they exist.
namespace LocalKnowledgePages {

struct Locations
{
    QString pagesDir;
    QString stateDir;
    QString indexPath;

    // The studio's own: "local-knowledge" in the knowledge folder and in the
    // studio's folder.
    static Locations standard();
};

// The page of one area. No final line feed.
QString pageText(const LocalKnowledgeDistiller::FolderResult &result, const QDate &scanned);

// Writes the pages and appends the index lines; with no results only the two
// folders are made. Failures leave a page or a line out, nothing more.
void persist(const QList<LocalKnowledgeDistiller::FolderResult> &results, const Locations &locations,
             const QDate &scanned);

// The areas the index lists (its non-empty lines) and how many of them a
// model summarised; both 0 when it cannot be read.
struct IndexCount
{
    int listed = 0;
    int summarized = 0;
};
IndexCount countIndex(const QString &indexPath);

} // namespace LocalKnowledgePages
