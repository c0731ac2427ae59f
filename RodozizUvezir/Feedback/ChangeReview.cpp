/*
 * Checks every file block of an answer against the source folder before anything is applied. All
 * paths are validated first, then blocks for the same file are merged, then each remaining file is
 * compared with its text on disk to give a short line-count summary. Everything works on values
 * and the file system, with no shared state.
 */
#include "ChangeReview.h"

#include "Platform/BoundedFile.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QHash>

namespace ChangeReview {

namespace {

// Reads the current file with the editor's size limit. A missing file reads as new, while a read
// error, an over-large file or bytes that are not strict UTF-8 all read as unreadable.
QString summaryAgainst(const QString &sourceRoot, const SourceEditorService::FileChange &change)
{
    const BoundedFile::Read current =
        BoundedFile::read(QDir(sourceRoot).filePath(change.relPath), SourceEditorService::maxSourceFileBytes);
    if (current.outcome == BoundedFile::Read::missing)
        return QStringLiteral("new file");
    const std::optional<QString> text = current.ok() ? Utf8::strictlyDecoded(current.bytes) : std::nullopt;
    if (!text)
        return QStringLiteral("replaces an unreadable file");
    const QStringList before = text->split(QLatin1Char('\n'));
    const QStringList after = change.newContent.split(QLatin1Char('\n'));
    // Lines counted as a multiset: enough to show how much an answer touches.
    QHash<QString, int> remaining;
    // Counts each old line, then cancels those counts against the new lines. For example, before
    // a,b,b and after a,b,c leave one b unmatched in the old text and c unmatched in the new,
    // giving "+1 −1 lines".
    for (const QString &line : before)
        ++remaining[line];
    int added = 0;
    for (const QString &line : after) {
        auto found = remaining.find(line);
        if (found != remaining.end() && found.value() > 0)
            --found.value();
        else
            ++added;
    }
    int removed = 0;
    for (int count : std::as_const(remaining))
        removed += count;
    return QStringLiteral("+%1 −%2 lines").arg(added).arg(removed);
}

} // namespace

// Decides by the last path segment only, so "cmake/Deps.cmake" and "src/CMakeLists.txt" both
// count.
bool changesBuild(const QString &relPath)
{
    const QString name = relPath.section(QLatin1Char('/'), -1);
    return name == QLatin1String("CMakeLists.txt") || name.endsWith(QLatin1String(".cmake"));
}

Result review(const QString &sourceRoot, const QString &answer)
{
    Result result;
    result.changes = SourceEditorService::parseChanges(answer);
    // Every path is checked before any file is read. The first refusal returns at once, with
    // changes filled but entries left empty.
    for (const SourceEditorService::FileChange &change : std::as_const(result.changes)) {
        if (std::optional<QString> unsafe = SourceEditorService::unsafePathIn(sourceRoot, change.relPath)) {
            result.refusal = unsafe;
            return result;
        }
    }
    // Maps a path to its entry's index. Blocks A, B, A2 give entries A then B, with A holding A2's
    // text.
    QHash<QString, qsizetype> listed;
    for (const SourceEditorService::FileChange &change : std::as_const(result.changes)) {
        const auto found = listed.constFind(change.relPath);
        if (found != listed.constEnd()) {
            result.entries[*found].newContent = change.newContent;
            continue;
        }
        listed.insert(change.relPath, result.entries.size());
        result.entries.append({change.relPath, {}, changesBuild(change.relPath), change.newContent});
    }
    // Summaries are made after merging, so each file is read once and compared with the text that
    // stays.
    for (Entry &entry : result.entries)
        entry.summary = summaryAgainst(sourceRoot, {{}, entry.relPath, entry.newContent});
    return result;
}

} // namespace ChangeReview
