#pragma once

#include "Chat/ChatRecords.h"

#include <QList>
#include <QString>

// The brief a conversation gives when the user wrote it in the chat rather
// than in the brief block: what the user asked for that led to the design on
// the canvas. The prompts the studio sends in the user's name ("Sketch this",
// Revise) are the studio's words, not the user's brief.
namespace ConversationBrief {

// The newest message the user typed before the message holding the current
// design, trimmed; empty when there is no design or no such message.
QString leadingToDesign(const QList<ChatMessage> &messages);
// The newest message the user typed, design or not, trimmed; empty when
// there is none.
QString newestAsked(const QList<ChatMessage> &messages);
bool isStudioPrompt(const QString &body);

} // namespace ConversationBrief
