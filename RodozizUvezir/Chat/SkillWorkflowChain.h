#pragma once

#include "Core/LLM.h"
#include "Lanes/ClusterClient.h"
#include "Skills/SkillChainRunner.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class SoulLoader;

// The rules of a skill workflow chain: one Ollama model answers every step in
// turn, each step fed the last model text; a step no model answers gets a
// composed text instead. The chat engine runs the chain (runWorkflowChain).
namespace SkillWorkflowChain {

// One step as the workflow builder gives it.
using Step = ::SkillChainStep;

// The one model of a chain: its server and the name to request.
struct Lane
{
    QUrl url;
    QString model;
    friend bool operator==(const Lane &, const Lane &) = default;
};

inline constexpr std::chrono::milliseconds requestDeadline{90'000};
inline constexpr qsizetype soulBudget = 12000;
inline constexpr qint64 predictTokens = 700;
inline const QString blankGoalText = QStringLiteral("Produce a useful design deliverable.");

// This machine's models first (the catalog's order kept otherwise); the
// first with an Ollama server gives the lane, and with `localOnly` the first
// whose work stays on this machine or the LAN. Reachability, keys and agents
// are not looked at.
std::optional<Lane> bestRunnableLane(const QList<LLM> &discovered, bool localOnly = false);

// The soul's title, the built-in title, else the id with each word capitalised.
QString agentName(const QString &agentID, const SoulLoader &souls);
// The soul's system prompt, else "You are <name>.".
QString systemText(const QString &agentID, const SoulLoader &souls);
// The goal trimmed; the blank-goal text when nothing is left.
QString goalText(const QString &goal);
QString stepPrompt(const QString &system, const QString &goalText, const QString &previous, const QString &title);
// "<name> (<role>) would handle “<title>” for <goal>. Connect a model lane to run this step live."
QString composedFallback(const Step &step, const QString &trimmedGoal, const SoulLoader &souls);
// No "think"; options by the lane's host (this machine or not).
ClusterClient::OllamaTextRequest requestBody(const Lane &lane, const QString &prompt);

} // namespace SkillWorkflowChain
