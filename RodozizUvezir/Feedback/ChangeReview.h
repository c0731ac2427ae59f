#pragma once

#include "Feedback/SourceEditorService.h"

#include <QList>
#include <QString>

#include <optional>

// What an answer would do to the source folder, worked out before the user
// is asked and away from the window: every path goes through the editor's
// own check before any file is opened, and each file it would replace is
// compared with its new text. Pure file work on copies, for a worker thread.
namespace ChangeReview {

struct Entry
{
    QString relPath;
    // "+3 −1 lines" against the file on disk, or "new file".
    QString summary;
    // A CMake file: the change reaches how the studio is built.
    bool changesBuild = false;
    // What the file will hold once applied.
    QString newContent;
};

struct Result
{
    QList<SourceEditorService::FileChange> changes;
    // The first unsafe path's reason; then nothing is listed.
    std::optional<QString> refusal;
    // One entry per file, in the order of its first block, with the text of
    // its last block (the one that stays).
    QList<Entry> entries;
};

bool changesBuild(const QString &relPath);
Result review(const QString &sourceRoot, const QString &answer);

} // namespace ChangeReview
