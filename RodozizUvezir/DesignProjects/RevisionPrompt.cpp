/*
 * Builds the revision request from the brief, the design, the edit log, the comments and the last
 * inspected layer, and reads such requests back. isRevisionPrompt checks only the fixed opening,
 * and summary counts the comment and edit lines after the design's closing fence. The line formats
 * written by commentLines and editLines must stay in step with the two patterns in summary, or the
 * counts come out short. Comments and colour edits both start with "C<n>.", so the patterns tell
 * them apart by the words after the number.
 */
#include "RevisionPrompt.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// This text is also the marker isRevisionPrompt looks for, so a message built with a different
// opening is no longer recognized or summarized.
const QString opening = QStringLiteral(
    "You are revising an HTML/SVG artifact based on direct manipulation from the zoruviz. Emit ONLY a single "
    "```html code block with the FULL revised document (no commentary).\n\nCurrent brief:\n");
const QString noBrief = QStringLiteral("(no brief yet)");
const QString editsHeading =
    QStringLiteral("Visual edits the zoruviz applied directly (preserve unless conflicting):\n");
const QString commentsHeading = QStringLiteral("Inline comments to resolve:\n");
const QString closing = QStringLiteral("\nOutput: revised HTML in one ```html block.");

using Kind = RevisionPrompt::VisualEdit::Kind;

// Puts a newline only between lines, so the result never ends with one; build adds the newline
// after each non-empty block itself.
void appendLine(QString &lines, const QString &line)
{
    if (!lines.isEmpty())
        lines += u'\n';
    lines += line;
}

} // namespace

namespace RevisionPrompt {

// Example: 0.456 gives 45.6, cut to 45, "45"; -0.004 gives -0.4, cut to a negative zero.
QString percentage(double fraction)
{
    // Adding zero turns a negative zero into "0".
    return QString::number(std::trunc(fraction * 100) + 0.0, 'f', 0);
}

QString commentLines(const QList<DesignComment> &comments)
{
    QString lines;
    // Pre-incremented, so the first comment is C1.
    int number = 0;
    for (const DesignComment &comment : comments) {
        appendLine(lines, QStringLiteral("C%1. at (").arg(++number) + percentage(comment.markerX)
                              + QStringLiteral("%, ") + percentage(comment.markerY) + QStringLiteral("%): ")
                              + comment.body);
    }
    return lines;
}

QString editLines(const QList<VisualEdit> &edits)
{
    QString lines;
    int number = 0;
    for (const VisualEdit &edit : edits) {
        // Counted before the switch, so a layer inspect still uses up a number: text, inspect,
        // colour gives T1 and C3.
        ++number;
        switch (edit.kind) {
        case Kind::text:
            appendLine(lines, QStringLiteral("T%1. text edit on `").arg(number) + edit.breadcrumb
                                  + QStringLiteral("` (") + edit.selector + QStringLiteral(") — before: \"")
                                  + edit.before + QStringLiteral("\" → after: \"") + edit.after + u'"');
            break;
        case Kind::color:
            appendLine(lines, QStringLiteral("C%1. color edit on `").arg(number) + edit.breadcrumb
                                  + QStringLiteral("` — ") + edit.before + QStringLiteral(" → ") + edit.after);
            break;
        case Kind::layerInspect:
            // Layer inspects write no line here; build reports only the last one, on its own line.
            break;
        }
    }
    return lines;
}

bool hasRevisableWork(const QList<DesignComment> &comments, const QList<VisualEdit> &edits)
{
    // A log holding only layer inspects counts as nothing to revise, matching editLines, which
    // writes no line for them.
    return !comments.isEmpty() || std::any_of(edits.cbegin(), edits.cend(), [](const VisualEdit &edit) {
               return edit.kind != Kind::layerInspect;
           });
}

QString build(const Inputs &inputs)
{
    const QString edits = editLines(inputs.edits);
    const QString comments = commentLines(inputs.comments);
    QString prompt = opening;
    prompt += inputs.brief.isEmpty() ? noBrief : inputs.brief;
    // This separator and the one two lines down are the markers summary searches for, so they must
    // change together.
    prompt += QStringLiteral("\n\nCurrent HTML:\n```html\n");
    prompt += inputs.html;
    prompt += QStringLiteral("\n```\n\n");
    if (!edits.isEmpty())
        prompt += editsHeading + edits + u'\n';
    // Written even when a section is empty, so the blank lines between sections never depend on
    // which sections are present.
    prompt += u'\n';
    if (!comments.isEmpty())
        prompt += commentsHeading + comments + u'\n';
    prompt += u'\n';
    if (inputs.lastLayerInspect)
        prompt += QStringLiteral("Last Layer inspect: `") + inputs.lastLayerInspect->breadcrumb + u'`' + u'\n';
    prompt += closing;
    return prompt;
}

bool isRevisionPrompt(const QString &body)
{
    return body.startsWith(opening);
}

// The lines are counted after the design, whose markup may hold anything.
std::optional<QString> summary(const QString &body)
{
    if (!isRevisionPrompt(body))
        return std::nullopt;
    static const QString designStart = QStringLiteral("\n\nCurrent HTML:\n```html\n");
    static const QString designEnd = QStringLiteral("\n```\n\n");
    const qsizetype start = body.indexOf(designStart);
    // The closing fence is searched only after the opening marker; if either is missing, requests
    // is empty and both counts come out 0.
    const qsizetype end = start < 0 ? -1 : body.indexOf(designEnd, start + designStart.size());
    const QString requests = end < 0 ? QString() : body.mid(end + designEnd.size());
    // Anchored to line starts by MultilineOption; the minus signs allow for the negative
    // percentages that percentage can produce.
    static const QRegularExpression commentLine(QStringLiteral("^C\\d+\\. at \\(-?\\d+%, -?\\d+%\\): "),
                                                QRegularExpression::MultilineOption);
    static const QRegularExpression editLine(QStringLiteral("^(T\\d+\\. text|C\\d+\\. color) edit on `"),
                                             QRegularExpression::MultilineOption);
    const auto matches = [&requests](const QRegularExpression &line) {
        qsizetype count = 0;
        for (QRegularExpressionMatchIterator it = line.globalMatch(requests); it.hasNext(); it.next())
            ++count;
        return count;
    };
    const auto counted = [](qsizetype n, const char *one, const char *many) {
        // One gives "1 comment"; zero and two give "0 comments" and "2 comments".
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    return QStringLiteral("Revise: ") + counted(matches(commentLine), "comment", "comments") + QStringLiteral(", ")
           + counted(matches(editLine), "edit", "edits");
}

} // namespace RevisionPrompt
