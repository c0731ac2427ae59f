#pragma once

#include "Chat/ChatRecords.h"
#include "Core/Profile.h"
#include "DesignProjects/DesignLoop.h"

#include <QList>
#include <QString>

#include <optional>

// The decisions behind the actions under a reply: which HTML the iterate chip
// revises, the loop's brief and verdict message, and how a rating is kept in
// the agent's example lists.
namespace ReplyActionRules {

// What the user said about a reply, with the label the capture log receives.
enum class Feedback { none, up, down, saved };
QString captureLabel(Feedback feedback);
// The label back to its value; unknown texts are nothing.
std::optional<Feedback> feedbackFromLabel(const QString &label);

inline const QString fallbackBrief = QStringLiteral("design refinement");
inline const QString userAuthor = QStringLiteral("You");

// The first block opened by a fence and "html", else by a fence and "HTML"
// (exact case), up to the next closing fence, trimmed. Nothing when neither
// opener occurs, the block is not closed, or it is empty.
std::optional<QString> firstIterableHTML(const QString &body);

// The project's brief when it has one; otherwise the first message the user
// wrote in this chat; otherwise the fallback brief.
QString iterateBrief(const QString &projectBrief, const QList<ChatMessage> &messages);

// "✓ Cleared all issues in 2 iterations" and its siblings.
QString iterateVerdict(const DesignLoop::LoopResult &result);
// The verdict, the time taken and the revised design fenced as html.
QString iteratedDesignMessage(const DesignLoop::LoopResult &result);

// The rating the agent's lists hold for the text; none without preferences.
Feedback feedbackState(const std::optional<AgentPreferences> &preferences, const QString &body);
// Takes the text out of all three lists, then adds it once for the rating,
// so a reply is never liked and disliked at once and taps never grow a list.
void applyFeedback(AgentPreferences &preferences, const QString &body, Feedback feedback);
// A tap on a chip: on the lit chip it clears, elsewhere it records the chip.
Feedback feedbackAfterTap(Feedback current, Feedback chip);

} // namespace ReplyActionRules
