/*
 * Builds self-contained starter HTML pages for three starter kinds from fixed templates, together
 * with the per-kind strings the views show. Each scaffold function writes its own CSS rules and
 * body markup, and `document` wraps them. The wrapper adds the head with the escaped theme as
 * title, then the shared rules, then the page's own rules, and opens the body. The body strings
 * close the page themselves. Every place the theme lands in markup goes through `escaped`. Each
 * switch-based lookup returns an empty string for a `Kind` value outside the three enumerators.
 */
#include "DesignerScaffolds.h"

#include "Platform/Graphemes.h"

namespace DesignerScaffolds {

namespace {

// Opens the page and leaves `<style>` open, so the shared and own rules that `document` appends
// land inside it.
QString documentStart(const QString &theme)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                          "content=\"width=device-width,initial-scale=1\">\n<title>")
           + escaped(theme) + QStringLiteral("</title>\n<style>");
}

// Built once on first call as a function-local static and returned by reference, so each page
// appends the same text without rebuilding it. The custom properties declared under `:root` are
// what every scaffold's own rules read through `var(--...)`, so renaming one here silently
// unstyles those rules.
const QString &sharedRules()
{
    static const QString rules = QStringLiteral(
        ":root{--bg:#0a0a0a;--surface:#111;--surface-2:#181818;--ink:#fafafa;--ink-2:#a3a3a3;"
        "--accent:#06b6d4;--accent-2:#67e8f9;--radius:14px;--radius-sm:10px;"
        "--sp-2:8px;--sp-3:12px;--sp-4:16px;--sp-5:24px;--sp-6:32px;--sp-8:64px;"
        "--font-sans:-apple-system,BlinkMacSystemFont,\"SF Pro Text\",system-ui,sans-serif;"
        "--font-display:\"SF Pro Display\",-apple-system,system-ui,sans-serif}\n"
        "*{box-sizing:border-box;margin:0;padding:0}\n"
        "body{background:var(--bg);color:var(--ink);font-family:var(--font-sans);line-height:1.55;"
        "-webkit-font-smoothing:antialiased}\n"
        ".container{max-width:1080px;margin:0 auto;padding:var(--sp-6) var(--sp-5)}\n"
        "h1{font-family:var(--font-display);font-size:48px;font-weight:700;line-height:1.05;letter-spacing:-0.02em}\n"
        "h2{font-family:var(--font-display);font-size:28px;font-weight:600;line-height:1.15;letter-spacing:-0.01em}\n"
        "p{color:var(--ink-2);font-size:15px}\n"
        ".accent{color:var(--accent)}\n"
        ".btn{display:inline-block;background:var(--accent);color:#001318;padding:var(--sp-3) var(--sp-5);"
        "border-radius:var(--radius-sm);font-weight:600;font-size:13px;text-decoration:none;"
        "transition:transform .2s ease}\n"
        ".btn:hover{transform:translateY(-1px)}\n"
        ".card{background:var(--surface);border:1px solid #222;border-radius:var(--radius);padding:var(--sp-5)}\n");
    return rules;
}

QString document(const QString &theme, const QString &ownRules, const QString &body)
{
    // Own rules come after the shared ones, so an own rule of equal specificity overrides the
    // shared one. Nothing is added after `body`, so each body must end with `</body></html>`
    // itself.
    return documentStart(theme) + sharedRules() + ownRules + QStringLiteral("</style></head><body>\n") + body;
}

} // namespace

// This order sets the order of the starters the strip state lists and the search order of
// `kindFromRawValue`.
QList<Kind> allKinds() { return {Kind::website, Kind::presentation, Kind::landing}; }

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("website");
    case Kind::presentation:
        return QStringLiteral("presentation");
    case Kind::landing:
        return QStringLiteral("landing");
    }
    // Reached only for a value outside the three enumerators, for example a cast integer.
    return {};
}

std::optional<Kind> kindFromRawValue(const QString &raw)
{
    // Exact, case-sensitive comparison against each raw value, so "Website" or " website" yields
    // `std::nullopt`.
    for (const Kind kind : allKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString title(Kind kind)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("Website");
    case Kind::presentation:
        return QStringLiteral("Presentation");
    case Kind::landing:
        return QStringLiteral("Landing page");
    }
    return {};
}

QString symbol(Kind kind)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("globe");
    case Kind::presentation:
        return QStringLiteral("rectangle.on.rectangle.angled");
    case Kind::landing:
        return QStringLiteral("doc.richtext");
    }
    return {};
}

QString defaultTheme(Kind kind)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("a calm modern brand");
    case Kind::presentation:
        return QStringLiteral("a tight executive narrative");
    case Kind::landing:
        return QStringLiteral("a single-product hero");
    }
    return {};
}

// The theme is appended unescaped, because this is a chat label and not markup; for example
// `website` with "cafe" gives "Website · cafe".
QString chatLabel(Kind kind, const QString &theme)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("Website · ") + theme;
    case Kind::presentation:
        return QStringLiteral("Presentation · ") + theme;
    case Kind::landing:
        return QStringLiteral("Landing · ") + theme;
    }
    return {};
}

// Like the chat label, this carries the theme unescaped. It becomes the topic of the meditation
// request made by the strip state.
QString meditationTopic(Kind kind, const QString &theme)
{
    switch (kind) {
    case Kind::website:
        return QStringLiteral("current web design patterns for ") + theme;
    case Kind::presentation:
        return QStringLiteral("narrative structure + slide design for ") + theme;
    case Kind::landing:
        return QStringLiteral("high-conversion landing-page patterns for ") + theme;
    }
    return {};
}

QString themeFor(Kind kind, const QString &topic)
{
    // `trimmed` strips leading and trailing white space only. "  cafe \n" becomes "cafe", while "
    // " becomes empty and falls back, so a website gets "a calm modern brand".
    const QString trimmed = topic.trimmed();
    return trimmed.isEmpty() ? defaultTheme(kind) : trimmed;
}

QString escaped(const QString &text)
{
    QString out = text;
    // `&` must be replaced first. Otherwise the `&` inside the `&lt;` and `&gt;` produced below
    // would be turned into `&amp;lt;` and `&amp;gt;`. Traced: "a<b&c" gives "a&lt;b&amp;c".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString brandMark(const QString &theme)
{
    // The character is upper-cased before escaping, so a theme starting with "&" yields "&amp;"
    // rather than a broken entity.
    return escaped(Graphemes::left(theme, 1).toUpper());
}

QString scaffoldWebsite(const QString &theme)
{
    // These rules give a top nav bar, a centred hero and a three-column card grid. The grid drops
    // to one column at 780px wide or less.
    const QString rules = QStringLiteral(
        "nav{display:flex;gap:var(--sp-5);padding:var(--sp-4) var(--sp-5);border-bottom:1px solid #1f1f1f}\n"
        "nav a{color:var(--ink-2);text-decoration:none;font-size:13px}\n"
        "nav a:hover{color:var(--ink)}\n"
        ".hero{padding:var(--sp-8) var(--sp-5);text-align:center}\n"
        ".hero p{max-width:600px;margin:var(--sp-4) auto 0}\n"
        ".grid{display:grid;grid-template-columns:repeat(3,1fr);gap:var(--sp-4);margin-top:var(--sp-6)}\n"
        "@media (max-width:780px){.grid{grid-template-columns:1fr}}\n"
        "footer{padding:var(--sp-5);border-top:1px solid #1f1f1f;color:var(--ink-2);font-size:12px;"
        "text-align:center;margin-top:var(--sp-8)}\n");
    // The theme appears three times: as the brand mark in the nav, as the hero headline and in the
    // footer. Each copy is escaped.
    const QString body =
        QStringLiteral("<nav><strong class=\"accent\">") + brandMark(theme)
        + QStringLiteral("</strong><a href=\"#\">About</a><a href=\"#\">Work</a><a href=\"#\">Contact</a></nav>\n"
                         "<section class=\"hero\"><h1>")
        + escaped(theme)
        + QStringLiteral("</h1>\n<p>A clean, opinionated starting point — Designer will iterate this from here. "
                         "Refine the headline, the proof, the call-to-action.</p>\n"
                         "<p style=\"margin-top:24px\"><a class=\"btn\" href=\"#\">Get started</a></p></section>\n"
                         "<section class=\"container\"><h2>What makes this work</h2>\n<div class=\"grid\">\n"
                         "<div class=\"card\"><h2 style=\"font-size:18px\">Clarity</h2><p>One promise, said simply. "
                         "The visitor knows in three seconds.</p></div>\n"
                         "<div class=\"card\"><h2 style=\"font-size:18px\">Proof</h2><p>One real story, named, with "
                         "a number. Drop in your strongest.</p></div>\n"
                         "<div class=\"card\"><h2 style=\"font-size:18px\">Path</h2><p>One next step. Make the "
                         "button easy and the friction low.</p></div>\n"
                         "</div></section>\n<footer>")
        + escaped(theme) + QStringLiteral(" · scaffold by Designer · refine in chat</footer>\n</body></html>");
    return document(theme, rules, body);
}

QString scaffoldPresentation(const QString &theme)
{
    // Slides are fixed 16:9 panels. The title slide is centred on a gradient and its headline is
    // enlarged to 64px.
    const QString rules = QStringLiteral(
        ".deck{padding:var(--sp-6) var(--sp-5)}\n"
        ".slide{aspect-ratio:16/9;background:var(--surface);border:1px solid #222;border-radius:var(--radius);"
        "padding:var(--sp-6);margin-bottom:var(--sp-4);display:flex;flex-direction:column;justify-content:center}\n"
        ".slide .num{color:var(--ink-2);font-size:11px;letter-spacing:.1em;text-transform:uppercase}\n"
        ".slide h1{margin-top:var(--sp-3)}\n"
        ".slide.title{text-align:center;align-items:center;"
        "background:linear-gradient(135deg,var(--surface),var(--surface-2))}\n"
        ".slide.title h1{font-size:64px}\n"
        ".slide ul{margin-top:var(--sp-4);color:var(--ink-2);padding-left:var(--sp-5)}\n"
        ".slide ul li{margin-bottom:var(--sp-2);font-size:18px}\n");
    // Label, heading and text are fixed UTF-8 literals inserted without escaping, so only
    // markup-safe text belongs here. The three-argument `arg` substitutes all placeholders in one
    // pass, so a `%2` inside the label would not be replaced again.
    const auto paragraphSlide = [](const char *label, const char *heading, const char *text) {
        return QStringLiteral("<div class=\"slide\"><div class=\"num\">%1</div><h1>%2</h1>"
                              "<p style=\"margin-top:16px\">%3</p></div>\n")
            .arg(QString::fromUtf8(label), QString::fromUtf8(heading), QString::fromUtf8(text));
    };
    // Each item is wrapped in `<li>` as given, unescaped, and the items are concatenated in order.
    const auto listSlide = [](const char *label, const char *heading, const QStringList &items) {
        QString list;
        for (const QString &item : items)
            list += QStringLiteral("<li>") + item + QStringLiteral("</li>");
        return QStringLiteral("<div class=\"slide\"><div class=\"num\">%1</div><h1>%2</h1><ul>%3</ul></div>\n")
            .arg(QString::fromUtf8(label), QString::fromUtf8(heading), list);
    };
    // The deck opens with a title slide holding the escaped theme. Five numbered slides follow,
    // alternating between paragraph and list shapes.
    const QString body =
        QStringLiteral("<div class=\"deck container\">\n<div class=\"slide title\"><h1>") + escaped(theme)
        + QStringLiteral("</h1><p style=\"margin-top:16px\">A working narrative. Edit each slide in chat.</p></div>\n")
        + paragraphSlide("01 · the world today", "The shift", "What changed. Why now. One sharp sentence.")
        + listSlide("02 · the problem", "What's broken", {QStringLiteral("Cost"), QStringLiteral("Friction"),
                                                          QStringLiteral("Trust")})
        + paragraphSlide("03 · the answer", "What we built", "One product, one promise, one demo.")
        + listSlide("04 · the proof", "Why it works",
                    {QStringLiteral("A named customer + a number"), QStringLiteral("A repeatable result"),
                     QStringLiteral("An honest constraint")})
        + paragraphSlide("05 · the ask", "What's next", "The single next step. Big. Specific. Easy to say yes to.")
        + QStringLiteral("</div>\n</body></html>");
    return document(theme, rules, body);
}

QString scaffoldLanding(const QString &theme)
{
    // The hero gets a faint radial glow behind it. At 780px wide or less the feature grid
    // collapses to one column and the headline shrinks from 64px to 40px.
    const QString rules = QStringLiteral(
        ".hero{padding:var(--sp-8) var(--sp-5);text-align:center;"
        "background:radial-gradient(ellipse at top,rgba(6,182,212,.10),transparent 60%)}\n"
        ".hero h1{font-size:64px;max-width:820px;margin:0 auto}\n"
        ".hero p{max-width:560px;margin:var(--sp-4) auto 0;font-size:18px}\n"
        ".cta-row{margin-top:var(--sp-5);display:flex;gap:var(--sp-3);justify-content:center;flex-wrap:wrap}\n"
        ".features{display:grid;grid-template-columns:repeat(3,1fr);gap:var(--sp-5);margin-top:var(--sp-8)}\n"
        "@media (max-width:780px){.features{grid-template-columns:1fr}.hero h1{font-size:40px}}\n"
        ".f{padding:var(--sp-5)}\n"
        ".f .num{color:var(--accent);font-family:var(--font-display);font-size:32px;font-weight:700}\n");
    // Same unescaped, single-pass substitution as the presentation slides. It produces one
    // numbered feature column.
    const auto feature = [](const char *number, const char *heading, const char *text) {
        return QStringLiteral("<div class=\"f\"><div class=\"num\">%1</div>"
                              "<h2 style=\"font-size:18px;margin-top:8px\">%2</h2><p>%3</p></div>\n")
            .arg(QString::fromUtf8(number), QString::fromUtf8(heading), QString::fromUtf8(text));
    };
    // The second call-to-action reuses `.btn` but is restyled inline as an outlined button, with a
    // transparent background and an accent border.
    const QString body =
        QStringLiteral("<section class=\"hero\"><h1>") + escaped(theme)
        + QStringLiteral("</h1>\n<p>One sentence that says the whole thing — clear, honest, specific. Designer "
                         "iterates from here.</p>\n<div class=\"cta-row\"><a class=\"btn\" href=\"#\">Try it</a>"
                         "<a class=\"btn\" href=\"#\" style=\"background:transparent;color:var(--accent);"
                         "border:1px solid var(--accent)\">See how</a></div></section>\n"
                         "<section class=\"container\"><div class=\"features\">\n")
        + feature("01", "Fast", "The single best reason. Make it tangible.")
        + feature("02", "Honest", "The constraint you respect. Say it out loud.")
        + feature("03", "Yours", "The promise to the customer. One line.")
        + QStringLiteral("</div></section>\n</body></html>");
    return document(theme, rules, body);
}

// Dispatches to the matching builder. `theme` should already come from `themeFor`, since each
// builder escapes it itself.
QString scaffold(Kind kind, const QString &theme)
{
    switch (kind) {
    case Kind::website:
        return scaffoldWebsite(theme);
    case Kind::presentation:
        return scaffoldPresentation(theme);
    case Kind::landing:
        return scaffoldLanding(theme);
    }
    return {};
}

} // namespace DesignerScaffolds
