#include "DesignPlanePage.h"

#include "Platform/ResourceBundle.h"
#include "Platform/Utf8.h"

#include <QFile>
#include <QRegularExpression>

namespace DesignPlanePage {

std::optional<QString> bundledTokenSheet()
{
    const QString path = ResourceBundle::path(QStringLiteral("DesignSystem/base.css"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Utf8::decoded(file.readAll());
}

QString fallbackTokenBlock()
{
    // The colours in sRGB first: the web engine here predates oklch(), and a
    // custom property holding a colour it cannot read paints nothing. Engines
    // that read oklch() take the exact values below.
    return QStringLiteral(
        ":root {\n"
        "  --color-brand-primary: rgb(144, 118, 243);\n"
        "  --color-brand-primary-hover: rgb(159, 134, 255);\n"
        "  --color-brand-soft: rgb(204, 199, 249);\n"
        "  --color-surface-0: rgb(1, 2, 3);\n"
        "  --color-surface-1: rgb(5, 5, 9);\n"
        "  --color-surface-2: rgb(12, 13, 18);\n"
        "  --color-surface-elevated: rgb(25, 26, 36);\n"
        "  --color-text-primary: rgb(237, 238, 245);\n"
        "  --color-text-secondary: rgb(157, 158, 165);\n"
        "  --color-text-on-brand: rgb(248, 247, 255);\n"
        "  --color-border-subtle: rgba(45, 45, 51, 0.4);\n"
        "  --font-sans: system-ui, -apple-system, 'SF Pro Text', sans-serif;\n"
        "  --text-xs: 11px;\n"
        "  --text-base: 13px;\n"
        "  --text-lg: 16px;\n"
        "  --text-xl: 18px;\n"
        "  --text-3xl: 24px;\n"
        "  --weight-bold: 700;\n"
        "  --leading-tight: 1.2;\n"
        "  --leading-normal: 1.5;\n"
        "  --tracking-wide: 0.05em;\n"
        "  --space-0: 0;\n"
        "  --space-2: 4px;\n"
        "  --space-3: 8px;\n"
        "  --space-4: 12px;\n"
        "  --space-5: 16px;\n"
        "  --space-6: 20px;\n"
        "  --space-7: 24px;\n"
        "  --space-8: 32px;\n"
        "  --space-9: 40px;\n"
        "  --radius-md: 8px;\n"
        "  --radius-lg: 12px;\n"
        "  --shadow-md: 0 4px 12px rgba(0,0,0,0.12);\n"
        "  --shadow-glow-sm: 0 0 8px rgba(144, 118, 243, 0.30);\n"
        "  --motion-fast: 120ms cubic-bezier(0.2, 0, 0, 1);\n"
        "  --motion-slow: 400ms cubic-bezier(0.2, 0, 0, 1);\n"
        "}\n"
        "@supports (color: oklch(0 0 0)) {\n"
        "  :root {\n"
        "    --color-brand-primary: oklch(0.65 0.18 290);\n"
        "    --color-brand-primary-hover: oklch(0.70 0.18 290);\n"
        "    --color-brand-soft: oklch(0.85 0.07 290);\n"
        "    --color-surface-0: oklch(0.08 0.01 280);\n"
        "    --color-surface-1: oklch(0.12 0.01 280);\n"
        "    --color-surface-2: oklch(0.16 0.01 280);\n"
        "    --color-surface-elevated: oklch(0.22 0.02 280);\n"
        "    --color-text-primary: oklch(0.95 0.01 280);\n"
        "    --color-text-secondary: oklch(0.70 0.01 280);\n"
        "    --color-text-on-brand: oklch(0.98 0.01 290);\n"
        "    --color-border-subtle: oklch(0.30 0.01 280 / 0.4);\n"
        "    --shadow-glow-sm: 0 0 8px oklch(0.65 0.18 290 / 0.30);\n"
        "  }\n"
        "}");
}

QString toolRules()
{
    return QStringLiteral(
        "\nbody[data-tool=\"comment\"] * { cursor: crosshair !important; }\n"
        "body[data-tool=\"type\"] *:not(html):not(body):not(head) { cursor: text !important; }\n"
        "body[data-tool=\"color\"] *:not(html):not(body):not(head) { cursor: crosshair !important; }\n"
        "body[data-tool=\"layer\"] *:not(html):not(body):not(head) { cursor: zoom-in !important; }\n"
        ".__dazeror_layer_flash { outline: 2px solid var(--color-info, #60a5fa) !important;"
        " outline-offset: 1px !important; transition: outline var(--motion-fast, 120ms ease); }\n"
        "button { font: inherit; cursor: pointer; }");
}

QString designPlaneBaseCSS()
{
    static const QString css = bundledTokenSheet().value_or(fallbackTokenBlock()) + toolRules();
    return css;
}

QString wrapHTML(const QString &artifact)
{
    if (artifact.contains(QLatin1String("<!doctype"), Qt::CaseInsensitive)
        || artifact.contains(QLatin1String("<html"), Qt::CaseInsensitive))
        return injectDazerorStyles(artifact);
    return QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n  ")
           + designPlaneBaseCSS()
           + QStringLiteral("\n  html, body { margin: 0; padding: var(--space-7); font-family: var(--font-sans);"
                            " background: var(--color-surface-0); color: var(--color-text-primary); }\n"
                            "  * { box-sizing: border-box; }\n</style>\n</head>\n<body>\n")
           + artifact + QStringLiteral("\n</body>\n</html>");
}

QString injectDazerorStyles(const QString &html)
{
    if (html.contains(QLatin1String(styleBlockId)))
        return html;
    const QString block = QStringLiteral("<style id=\"%1\">\n").arg(QLatin1String(styleBlockId)) + designPlaneBaseCSS()
                          + QStringLiteral("\n</style>");
    // First thing in the head, so the page's own styles come after the
    // tokens and may redefine them.
    static const QRegularExpression headStart(QStringLiteral("<head(?=[\\s>/])[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch head = headStart.match(html);
    if (head.hasMatch()) {
        QString page = html;
        return page.insert(head.capturedEnd(), QLatin1Char('\n') + block + QLatin1Char('\n'));
    }
    if (const qsizetype headEnd = html.indexOf(QLatin1String("</head>"), 0, Qt::CaseInsensitive); headEnd >= 0) {
        QString page = html;
        return page.insert(headEnd, QLatin1Char('\n') + block + QLatin1Char('\n'));
    }
    if (const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive); body >= 0) {
        QString page = html;
        return page.insert(body, QStringLiteral("<head>") + block + QStringLiteral("</head>\n"));
    }
    return block + QLatin1Char('\n') + html;
}

} // namespace DesignPlanePage
