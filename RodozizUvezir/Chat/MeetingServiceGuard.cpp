// The meeting service's guard against prompt injection in the web results it passes to the models.

#include "MeetingService.h"

#include "Platform/Graphemes.h"

#include <QRegularExpression>

namespace {

constexpr qsizetype scrubbedLengthLimit = 4000;
const QString redacted = QStringLiteral("[redacted]");

QRegularExpression caseless(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
}

// Runs of [\s\w] characters. The two phrase rules below can only match inside
// one such run, so they are searched run by run instead of by a backtracking
// pattern, whose time grows with the cube of a long run and which gives up
// (matching nothing) past the engine's match limit.
const QRegularExpression &wordRun()
{
    static const QRegularExpression pattern = caseless(QStringLiteral("[\\s\\w]+"));
    return pattern;
}

// Replaces, in every run, the match the rule finds there (at most one: each
// match reaches as far into the run as any later one could).
template<typename MatchInRun>
QString replaceInRuns(const QString &text, MatchInRun matchInRun)
{
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    auto runs = wordRun().globalMatch(text);
    while (runs.hasNext()) {
        const auto run = runs.next();
        const QStringView runText = QStringView(text).mid(run.capturedStart(), run.capturedLength());
        const auto [from, to] = matchInRun(runText);
        if (from < 0)
            continue;
        result += QStringView(text).mid(copied, run.capturedStart() + from - copied);
        result += redacted;
        copied = run.capturedStart() + to;
        replaced = true;
    }
    if (!replaced)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

struct Span
{
    qsizetype from = -1;
    qsizetype to = -1;
};

// "ignore[\s\w]*previous[\s\w]*instruction[\s\w]*": from the first "ignore"
// to the end of the run, when "previous" and then "instruction" follow it.
Span ignorePreviousInstruction(QStringView run)
{
    const qsizetype ignore = run.indexOf(u"ignore", 0, Qt::CaseInsensitive);
    if (ignore < 0)
        return {};
    const qsizetype previous = run.indexOf(u"previous", ignore + 6, Qt::CaseInsensitive);
    if (previous < 0 || run.indexOf(u"instruction", previous + 8, Qt::CaseInsensitive) < 0)
        return {};
    return {ignore, run.size()};
}

// "disregard[\s\w]*above": from the first "disregard" to the end of the last
// "above" after it.
Span disregardAbove(QStringView run)
{
    const qsizetype disregard = run.indexOf(u"disregard", 0, Qt::CaseInsensitive);
    if (disregard < 0)
        return {};
    const qsizetype above = run.lastIndexOf(u"above", -1, Qt::CaseInsensitive);
    if (above < disregard + 9)
        return {};
    return {disregard, above + 5};
}

// The remaining rules cannot backtrack badly, so the engine runs them as written.
const QList<QRegularExpression> &plainRules()
{
    static const QList<QRegularExpression> rules = {
        caseless(QStringLiteral("you[\\s]+are[\\s]+now[\\s]+(a|an)?[\\s\\w]*")),
        caseless(QStringLiteral("system[\\s]*:[\\s]*")),
        caseless(QStringLiteral("<\\|im_(start|end)\\|>")),
        caseless(QStringLiteral("\\[\\[system\\]\\]")),
        caseless(QStringLiteral("### Instruction")),
    };
    return rules;
}

} // namespace

QString MeetingService::sanitizeForPromptInjection(const QString &text)
{
    QString scrubbed = replaceInRuns(text, ignorePreviousInstruction);
    scrubbed = replaceInRuns(scrubbed, disregardAbove);
    for (const QRegularExpression &rule : plainRules()) {
        if (rule.isValid())
            scrubbed.replace(rule, redacted);
    }
    return Graphemes::truncated(scrubbed, scrubbedLengthLimit);
}
