#pragma once

#include "InstallState.h"

#include <QByteArray>
#include <QStringList>

// Reading the progress that `ollama pull` prints on standard output.
namespace InstallOutputParser {

// The lines of one chunk of output, as it arrived: carriage returns end lines
// just as line feeds do (the tool redraws its progress bar with them), and
// empty pieces are dropped. Nothing for an empty chunk or one that is not
// valid UTF-8. Chunks are not joined, so a line cut in two by the pipe reads
// as two lines.
QStringList linesOfChunk(const QByteArray &chunk);

// The state after one trimmed, non-empty output line. The first rule that
// applies wins: a percentage ("(\d{1,3})%", clamped to 0–100), "verifying",
// "success", then "pulling"/"manifest" (which only lift an idle state to
// probing). Substring tests are case-sensitive.
InstallState stateAfterLine(const InstallState &current, const QString &line);

} // namespace InstallOutputParser
