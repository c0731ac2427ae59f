#include "HTMLCodeExtractor.h"

#include <array>

namespace HTMLCodeExtractor {

std::optional<QString> firstHTMLBlock(const QString &text)
{
    static const QString fence = QStringLiteral("```");
    static const std::array<QString, 4> markers = {
        fence + QStringLiteral("html"), fence + QStringLiteral("HTML"),
        fence + QStringLiteral("svg"), fence + QStringLiteral("SVG")};
    for (const QString &marker : markers) {
        const qsizetype start = text.indexOf(marker);
        if (start < 0)
            continue;
        const qsizetype contentStart = start + marker.size();
        const qsizetype close = text.indexOf(fence, contentStart);
        if (close < 0)
            continue;
        return text.mid(contentStart, close - contentStart).trimmed();
    }
    return std::nullopt;
}

} // namespace HTMLCodeExtractor
