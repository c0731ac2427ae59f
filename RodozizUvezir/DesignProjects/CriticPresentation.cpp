/*
 * Turns the critic's state into what the views show: the badge's icon, colour role, text and help,
 * the drawer's rows, and colours for role names. Every colour role written here is a key of
 * CriticPalette's table, which maps it to a colour in the studio's palette.
 */
#include "CriticPresentation.h"

#include <QHash>
#include <QUuid>

#include <algorithm>

CriticBadgeState CriticBadgeState::of(const QList<CriticIssue> &issues, const QString &lastAnalyzedHTML,
                                      bool isAnalyzing, const std::optional<QString> &failure)
{
    CriticBadgeState state;
    state.help = CriticPresentation::badgeHelp;
    // The cases are tried in rank order: a failure, then no audited design yet, then a clean
    // result, then findings.
    if (failure) {
        state.icon = QStringLiteral("exclamationmark.bubble");
        state.colourRole = QStringLiteral("orange");
        // For example, the failure "timed out" gives help ending "timed out. Click for details.",
        // and "Model missing." keeps its one full stop before " Click for details.".
        state.text = CriticPresentation::failedText;
        // A reason that is a sentence of its own keeps its one full stop.
        state.help = QStringLiteral("The Reviewer could not audit this design: ") + *failure
                     + (failure->endsWith(u'.') ? QStringLiteral(" Click for details.")
                                                : QStringLiteral(". Click for details."));
    } else if (lastAnalyzedHTML.isEmpty()) {
        state.icon = QStringLiteral("circle.dotted");
        state.colourRole = QStringLiteral("secondary");
        state.text = QStringLiteral("waiting…");
    } else if (issues.isEmpty()) {
        state.icon = QStringLiteral("checkmark.seal.fill");
        state.colourRole = QStringLiteral("green");
        state.text = CriticPresentation::countText(0);
    } else {
        // One error among any number of warnings and infos makes the badge red. For example, two
        // warnings and one error show a red octagon and "3 issues", while two warnings alone show
        // an orange triangle and "2 issues".
        const bool anyError = std::any_of(issues.cbegin(), issues.cend(), [](const CriticIssue &issue) {
            return issue.severity() == CriticIssue::Severity::error;
        });
        state.icon = anyError ? QStringLiteral("exclamationmark.octagon.fill")
                              : QStringLiteral("exclamationmark.triangle.fill");
        state.colourRole = anyError ? QStringLiteral("red") : QStringLiteral("orange");
        state.text = CriticPresentation::countText(issues.size());
    }
    // A running audit replaces only the text; the icon and colour keep showing the previous
    // result.
    state.reviewing = isAnalyzing;
    if (isAnalyzing)
        state.text = CriticPresentation::reviewingText;
    return state;
}

namespace CriticPresentation {

QString countText(qsizetype count)
{
    // Only exactly 1 takes the singular, so 0 reads "0 issues".
    return QString::number(count) + (count == 1 ? QStringLiteral(" issue") : QStringLiteral(" issues"));
}

QString severityIcon(CriticIssue::Severity severity)
{
    switch (severity) {
    case CriticIssue::Severity::info:
        return QStringLiteral("info.circle");
    case CriticIssue::Severity::warning:
        return QStringLiteral("exclamationmark.triangle");
    case CriticIssue::Severity::error:
        return QStringLiteral("exclamationmark.octagon");
    }
    return {};
}

QString severityColourRole(CriticIssue::Severity severity)
{
    switch (severity) {
    case CriticIssue::Severity::info:
        return QStringLiteral("blue");
    case CriticIssue::Severity::warning:
        return QStringLiteral("orange");
    case CriticIssue::Severity::error:
        return QStringLiteral("red");
    }
    return {};
}

QVariantMap row(const CriticIssue &issue)
{
    // The id is written without braces, as in CriticIssue::toJson, and the category in capitals,
    // e.g. "LAYOUT".
    return {
        {QStringLiteral("id"), issue.id().toString(QUuid::WithoutBraces)},
        {QStringLiteral("selector"), issue.selector()},
        {QStringLiteral("severity"), CriticIssue::rawValue(issue.severity())},
        {QStringLiteral("category"), CriticIssue::rawValue(issue.category()).toUpper()},
        {QStringLiteral("message"), issue.message()},
        {QStringLiteral("suggestion"), issue.suggestion()},
        {QStringLiteral("icon"), severityIcon(issue.severity())},
        {QStringLiteral("colourRole"), severityColourRole(issue.severity())},
    };
}

} // namespace CriticPresentation

QColor CriticPalette::colour(const QString &role, const ColourGroup &group)
{
    // Built once. Each name maps to a member of ColourGroup, which is read from whichever group is
    // passed.
    static const QHash<QString, QColor ColourGroup::*> table{
        {QStringLiteral("secondary"), &ColourGroup::textSecondary},
        {QStringLiteral("tertiary"), &ColourGroup::textTertiary},
        {QStringLiteral("green"), &ColourGroup::success},
        {QStringLiteral("red"), &ColourGroup::error},
        {QStringLiteral("orange"), &ColourGroup::warning},
        {QStringLiteral("blue"), &ColourGroup::blue},
        {QStringLiteral("cyan"), &ColourGroup::cyan},
    };
    // Any name not in the table, including an empty one, gives textPrimary.
    return group.*(table.value(role, &ColourGroup::textPrimary));
}

QColor CriticPalette::colourIn(const QString &role, ColourGroup *group) const
{
    // With no group there is nothing to read, so QML gets an invalid QColor.
    return group ? colour(role, *group) : QColor();
}
