/*
 * Turns facts about a reply into the texts and list changes behind its action chips. Rating labels
 * convert both ways through captureLabel. The iterate chip finds its HTML and brief here, and a
 * finished design loop becomes a message whose fenced html block firstIterableHTML can find again
 * for another round. A rating is kept as the body's membership in the three example lists of
 * AgentPreferences: feedbackState reads it, applyFeedback rewrites it, and feedbackAfterTap picks
 * the next rating from a tap.
 */
#include "ReplyActionRules.h"

#include <cmath>

namespace ReplyActionRules {

namespace {

const QString fence = QStringLiteral("```");

// "1 iteration", "2 iterations": the word counts things only after a count.
QString counted(int count, const QString &word)
{
    // Any count other than 1 takes the "s", so 0 gives "0 iterations".
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString seconds(double elapsed)
{
    // NaN, infinite and negative times all show as "0.0s"; 2.345 shows as "2.3s".
    const double shown = std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0;
    return QString::asprintf("%.1fs", shown);
}

} // namespace

QString captureLabel(Feedback feedback)
{
    switch (feedback) {
    case Feedback::up:
        return QStringLiteral("up");
    case Feedback::down:
        return QStringLiteral("down");
    case Feedback::saved:
        return QStringLiteral("saved");
    case Feedback::none:
        break;
    }
    // Reached for none and for any value outside the enum, so every Feedback gets a label.
    return QStringLiteral("none");
}

std::optional<Feedback> feedbackFromLabel(const QString &label)
{
    // Searching through captureLabel keeps the two functions inverse; "none" maps back to
    // Feedback::none, not to nothing.
    for (Feedback feedback : {Feedback::none, Feedback::up, Feedback::down, Feedback::saved}) {
        if (captureLabel(feedback) == label)
            return feedback;
    }
    return std::nullopt;
}

std::optional<QString> firstIterableHTML(const QString &body)
{
    for (const QString &tag : {QStringLiteral("html"), QStringLiteral("HTML")}) {
        const QString opener = fence + tag;
        const qsizetype start = body.indexOf(opener);
        if (start < 0)
            continue;
        const qsizetype contentStart = start + opener.size();
        const qsizetype end = body.indexOf(fence, contentStart);
        // An unclosed lowercase block ends the search here, without trying the uppercase opener.
        if (end < 0)
            return std::nullopt;
        const QString html = body.mid(contentStart, end - contentStart).trimmed();
        if (html.isEmpty())
            return std::nullopt;
        return html;
    }
    return std::nullopt;
}

QString iterateBrief(const QString &projectBrief, const QList<ChatMessage> &messages)
{
    if (!projectBrief.isEmpty())
        return projectBrief;
    for (const ChatMessage &message : messages) {
        // The first message in list order whose author is exactly "You".
        if (message.author() == userAuthor)
            return message.body();
    }
    return fallbackBrief;
}

QString iterateVerdict(const DesignLoop::LoopResult &result)
{
    const int n = result.iterations;
    switch (result.stoppedReason) {
    case DesignLoop::StopReason::clean:
        return QStringLiteral("✓ Cleared all issues in ") + counted(n, QStringLiteral("iteration"));
    case DesignLoop::StopReason::maxIterations:
        // Only this verdict counts what is left over, taken from the size of finalIssues.
        return QStringLiteral("⚠ Hit max iterations (%1); ").arg(n)
               + counted(int(result.finalIssues.size()), QStringLiteral("issue")) + QStringLiteral(" remain");
    case DesignLoop::StopReason::noImprovement:
        return QStringLiteral("⚠ No improvement after ") + counted(n, QStringLiteral("iteration"));
    case DesignLoop::StopReason::designerFailed:
        return QStringLiteral("✗ Designer failed during iteration %1").arg(n);
    case DesignLoop::StopReason::criticFailed:
        return QStringLiteral("✗ Critic failed during iteration %1").arg(n);
    }
    // Reached only for a value outside the enum, which gets no verdict text.
    return {};
}

QString iteratedDesignMessage(const DesignLoop::LoopResult &result)
{
    return iterateVerdict(result) + QStringLiteral(" · ") + seconds(result.elapsedSeconds)
           + QStringLiteral("\n\n```html\n") + result.finalHTML + QStringLiteral("\n```");
}

Feedback feedbackState(const std::optional<AgentPreferences> &preferences, const QString &body)
{
    if (!preferences)
        return Feedback::none;
    const bool liked = preferences->examples.contains(body);
    // A body in both examples and negativeExamples counts as liked, not disliked.
    if (!liked && preferences->negativeExamples.contains(body))
        return Feedback::down;
    // Saved wins over up, because a saved body also sits in examples (see applyFeedback).
    if (preferences->savedExamples.contains(body))
        return Feedback::saved;
    return liked ? Feedback::up : Feedback::none;
}

void applyFeedback(AgentPreferences &preferences, const QString &body, Feedback feedback)
{
    preferences.examples.removeAll(body);
    preferences.negativeExamples.removeAll(body);
    preferences.savedExamples.removeAll(body);
    switch (feedback) {
    case Feedback::down:
        preferences.negativeExamples.append(body);
        break;
    case Feedback::saved:
        preferences.savedExamples.append(body);
        // Saved falls through on purpose, so a saved body is also a liked example.
        [[fallthrough]];
    case Feedback::up:
        preferences.examples.append(body);
        break;
    case Feedback::none:
        break;
    }
}

Feedback feedbackAfterTap(Feedback current, Feedback chip)
{
    // With up lit, tapping up gives none and tapping down gives down.
    return current == chip ? Feedback::none : chip;
}

} // namespace ReplyActionRules
