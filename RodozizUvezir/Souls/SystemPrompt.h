#pragma once

#include "Souls/Soul.h"

#include <QString>

#include <functional>

// Builds the system prompt that makes a model speak as an agent: an identity
// header, the soul between BEGIN and END markers (cut at a section boundary
// when it exceeds its budget) and, for the agents that produce or judge
// designs, the design-token manifest.
namespace SystemPrompt {

// Asked only for the agents that carry the token block.
using ManifestSource = std::function<QString()>;

// "designer", "reviewer" and "builder", exactly (letter case matters).
bool carriesTokenBlock(const QString &agentID);

// `maxChars` limits only the soul text; everything around it comes on top.
QString full(const Soul &soul, const QString &agentID, qsizetype maxChars,
             const ManifestSource &manifest);

// The identity line and the first paragraphs; nothing calls it yet.
QString framing(const Soul &soul, const QString &agentID);

// The text when it fits; else its first `maxChars` characters, cut back to
// before the last "\n## " in them, else before the last blank line, else left
// as they are.
QString truncateAtSectionBoundary(const QString &text, qsizetype maxChars);

} // namespace SystemPrompt
