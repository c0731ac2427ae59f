#pragma once

#include <QString>

#include <optional>

// The design artifact of a text: the first fenced block opened by "html",
// "HTML", "svg" or "SVG" (exact case), the markers tried in that order before
// positions. Only each marker's first occurrence counts.
namespace HTMLCodeExtractor {

// Where the artifact sits, for edits that keep the text around it.
struct BlockRange
{
    qsizetype contentStart = 0; // just after the opening fence and its marker
    qsizetype closingFence = 0; // the three backticks that close the block
};

std::optional<BlockRange> firstHTMLBlockRange(const QString &text);

// The block's content trimmed of white space (possibly empty), or nothing.
std::optional<QString> firstHTMLBlock(const QString &text);

} // namespace HTMLCodeExtractor
