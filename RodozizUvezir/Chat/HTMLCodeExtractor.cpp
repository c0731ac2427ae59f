/*
 * Finds the first fenced code block opened by an html or svg marker and returns either its
 * position or its trimmed content. firstHTMLBlock reads the text between the range that
 * firstHTMLBlockRange finds.
 */
#include "HTMLCodeExtractor.h"

#include <array>

namespace HTMLCodeExtractor {

namespace {
const QString &codeFence()
{
    static const QString backticks = QStringLiteral("```");
    return backticks;
}
} // namespace

std::optional<BlockRange> firstHTMLBlockRange(const QString &text)
{
    // The marker order decides which block wins, not its position: in "```svg a``` ```html b```"
    // the html block is returned, because "```html" is tried first.
    static const std::array<QString, 4> markers = {
        codeFence() + QStringLiteral("html"), codeFence() + QStringLiteral("HTML"),
        codeFence() + QStringLiteral("svg"), codeFence() + QStringLiteral("SVG")};
    for (const QString &marker : markers) {
        const qsizetype start = text.indexOf(marker);
        if (start < 0)
            continue;
        const qsizetype contentStart = start + marker.size();
        // The closing fence is searched only after the marker, so the opening backticks never
        // count as the close.
        const qsizetype close = text.indexOf(codeFence(), contentStart);
        // A marker with no closing fence is skipped, and the next marker is tried.
        if (close < 0)
            continue;
        return BlockRange{contentStart, close};
    }
    return std::nullopt;
}

std::optional<QString> firstHTMLBlock(const QString &text)
{
    const auto range = firstHTMLBlockRange(text);
    if (!range)
        return std::nullopt;
    // The length is closingFence minus contentStart, so the three closing backticks are left out.
    return text.mid(range->contentStart, range->closingFence - range->contentStart).trimmed();
}

} // namespace HTMLCodeExtractor
