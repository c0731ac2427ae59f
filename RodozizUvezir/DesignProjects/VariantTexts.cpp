/*
 * Supplies the fixed list of styles, the prompt text for one style, and the markup of the
 * placeholder card, all built by plain string concatenation.
 */
#include "VariantTexts.h"

#include "Platform/Graphemes.h"

namespace VariantTexts {

const QList<Style> &styles()
{
    // A function-local static built once on first call and shared by every caller.
    static const QList<Style> all = {
        {QStringLiteral("Minimal"),
         QStringLiteral("Generous whitespace, one accent color, system font, no decoration.")},
        {QStringLiteral("Dense"),
         QStringLiteral("Information-rich, multiple sections, badges + counts, slightly tighter spacing.")},
        {QStringLiteral("Experimental"),
         QStringLiteral("Bold typography, unconventional layout, asymmetric grid, playful color.")},
    };
    return all;
}

QString prompt(const QString &brief, const Style &style)
{
    // The label is upper-cased ("Minimal" becomes "MINIMAL") and followed by its direction; the
    // brief comes last, after "BRIEF: ".
    return QStringLiteral("You are a design generator. Produce a single self-contained HTML snippet that "
                          "addresses this brief.\nStyle direction: ")
           + style.label.toUpper() + QStringLiteral(". ") + style.direction
           + QStringLiteral("\nReply with ONLY one fenced ```html block. No prose around it.\n\nBRIEF: ") + brief;
}

QString placeholderCard(const QString &brief, const Style &style, const QString &why)
{
    // Of the three inserted texts only `why` is HTML-escaped; the brief is cut by Graphemes::left
    // to placeholderBriefLength, 80.
    return QStringLiteral("<div style=\"padding:24px;background:#1a1d2a;border:1px dashed rgba(255,255,255,.2);"
                          "border-radius:14px;font:14px system-ui;color:#e6e6f0;max-width:480px\">\n"
                          "  <div style=\"font:600 22px system-ui;letter-spacing:2px;color:#9b9ea8\">")
           + style.label.toUpper()
           + QStringLiteral("</div>\n  <p style=\"margin:8px 0 0;font-size:28px;line-height:1.3\">")
           + why.toHtmlEscaped()
           + QStringLiteral("</p>\n  <h2 style=\"margin:12px 0 0;font-size:24px;font-weight:500;color:#b4b7c2\">")
           + Graphemes::left(brief, placeholderBriefLength) + QStringLiteral("</h2>\n</div>");
}

} // namespace VariantTexts
