#pragma once

#include <QString>

#include <optional>

// One agent's soul: a Markdown persona with a short front-matter block.
//
//     ---
//     id: designer
//     display_name: Designer
//     ---
//     # Designer
//     First paragraph: the charter.
//
// Lines are split at line feeds only, so a file with CRLF ends keeps its "\r"s.
// Characters are counted as user-perceived characters (grapheme clusters).
struct Soul
{
    QString id;                          // "id", else "soul_id"
    std::optional<QString> title;        // "title", else "role"
    std::optional<QString> displayName;  // "display_name", else "name"
    QString charter;                     // first paragraph, first 600 characters
    QString charterSnippet;              // first paragraph shortened to 200 with "…"
    std::optional<QString> backingDefault; // "backing_model_default"
    QString bodyHead;                    // first three prose paragraphs
    QString fullBody;                    // the body after its first "# " line
    bool ragEnabled = false;
    bool trainable = false;
    QString rawText;                     // the text exactly as read

    // Nothing for a text that is not a soul: no leading "---", or no id.
    static std::optional<Soul> parse(const QString &text);

    friend bool operator==(const Soul &, const Soul &) = default;
};

// The text rules behind Soul::parse, kept apart so each can be checked alone.
namespace SoulText {

inline constexpr qsizetype charterLimit = 600;
inline constexpr qsizetype snippetLimit = 200;
inline constexpr int headParagraphs = 3;

// Trims spaces and tabs only (never line breaks).
QString trimSpacesAndTabs(const QString &text);
// Trims spaces, tabs and line breaks.
QString trimBlank(const QString &text);
// Everything after the first line that begins "# "; empty without one.
QString bodyAfterFirstH1(const QString &body);
// The first paragraph's prose lines joined with spaces; "#" and ">" lines are
// skipped, and only an empty line ends the paragraph.
QString firstParagraph(const QString &text);
// The first `count` blank-line-separated blocks that do not begin with "#" or
// ">", joined with a blank line.
QString firstNParagraphs(const QString &text, int count);
// The text when it fits; else its first `limit` characters, cut before their
// last space when they hold one, followed by "…".
QString truncate(const QString &text, qsizetype limit);

} // namespace SoulText
