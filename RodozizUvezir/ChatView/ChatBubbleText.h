#pragma once

#include "Core/LLM.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and tests of the message list and its bubbles, apart from any
// view so that they can be checked on their own.
namespace ChatBubbleText {

// The author names the engine gives the user's messages and its own notices.
inline const QString userAuthor = QStringLiteral("You");
inline const QString systemAuthor = QStringLiteral("system");

QString hostLabel(LLMHost host);

// The model answering, as "<name up to its tag> · <host>", for the first
// selected id in sorted order (a set's order is not stable); the agent id
// when nothing is selected or the id is not in `llms`.
QString callerLabel(const QStringList &selectedLLMIDs, const QList<LLM> &llms, const QString &targetAgent);

// Whether the iterate action belongs under a message's artifacts.
bool isDesignerArtifact(const QString &author, const QString &targetAgent);

// "Iterated n× · …"; nothing for a single pass.
std::optional<QString> qualityLine(int iterations, const QString &stoppedReason, double elapsedSeconds);

QString pillText(int artifactCount);

// The rating row: not for errors, the user's own messages or the engine's notices.
bool showsFeedbackRow(const QString &author, bool isError);

// The text a bubble holds: the user's own message as it was sent, fences and
// all (the studio's prompts quote fences of their own); for anyone else the
// prose around the artifacts.
QString bubbleText(const QString &author, const QString &body, const QString &prose);
// The artifact row (its pill and iterate chip): only where a design may come
// from, never under the user's own text or the engine's notices.
bool showsArtifactRow(const QString &author, bool isError, int artifactCount);

// Skill files shown as a picture rather than a chip.
bool showsAsImage(const QString &skillName, const QString &filePath);

} // namespace ChatBubbleText
