/*
 * Builds the parts of a skill workflow chain: the one Ollama lane, each agent's name and system
 * text, the prompt for each step and the text a step gets without a model. bestRunnableLane picks
 * the lane once; requestBody then wraps each step's prompt for that lane. stepPrompt joins
 * systemText, goalText and the previous step's output into the prompt. composedFallback gives the
 * text for a step no model answers. None of the functions keep any state between calls.
 */
#include "SkillWorkflowChain.h"

#include "Platform/TextCase.h"

#include "Chat/OllamaGenerate.h"
#include "Core/LocalOnly.h"
#include "Core/StandardAgents.h"
#include "Models/OllamaCatalogService.h"
#include "Souls/SoulLoader.h"

#include <algorithm>

namespace SkillWorkflowChain {

std::optional<Lane> bestRunnableLane(const QList<LLM> &discovered, bool localOnly)
{
    // The list is copied, so the filter and sort leave the caller's list as it is.
    QList<LLM> models = discovered;
    if (localOnly)
        models.removeIf([](const LLM &model) { return !LocalOnly::keepsHome(model); });
    // Ties keep catalog order because the sort is stable, and the comparator puts LLMHost::mac
    // models ahead of the rest. For example, [remote A, mac B, remote C] becomes [mac B, remote A,
    // remote C].
    std::stable_sort(models.begin(), models.end(), [](const LLM &a, const LLM &b) {
        return a.host == LLMHost::mac && b.host != LLMHost::mac;
    });
    for (const LLM &model : std::as_const(models)) {
        const std::optional<QUrl> url = OllamaCatalogService::baseURL(model);
        // A model with no URL, or an invalid or empty one, is skipped, and the search goes on to
        // the next model.
        if (!url || !url->isValid() || url->isEmpty())
            continue;
        return Lane{*url, OllamaGenerate::modelName(model.name)};
    }
    return std::nullopt;
}

QString agentName(const QString &agentID, const SoulLoader &souls)
{
    // The order of fallback is the soul's title, then the built-in title, then the capitalised id,
    // so a soul's title overrides the standard one.
    if (const std::optional<QString> title = souls.title(agentID))
        return *title;
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QString systemText(const QString &agentID, const SoulLoader &souls)
{
    if (const std::optional<QString> prompt = souls.fullSystemPrompt(agentID, soulBudget))
        return *prompt;
    return QStringLiteral("You are ") + agentName(agentID, souls) + QLatin1Char('.');
}

QString goalText(const QString &goal)
{
    const QString trimmed = goal.trimmed();
    return trimmed.isEmpty() ? blankGoalText : trimmed;
}

QString stepPrompt(const QString &system, const QString &goalText, const QString &previous, const QString &title)
{
    // The prompt is the system text, a blank line, then the goal line. The previous-output block
    // comes next only when previous is non-empty, and the task line naming the step's title comes
    // last.
    QString prompt = system + QStringLiteral("\n\nWORKFLOW GOAL: ") + goalText + QLatin1Char('\n');
    if (!previous.isEmpty())
        prompt += QStringLiteral("PREVIOUS STEP OUTPUT:\n") + previous + QLatin1Char('\n');
    prompt += QStringLiteral("\nYOUR TASK (") + title
              + QStringLiteral("): contribute your part of this workflow concretely. Output only your contribution.");
    return prompt;
}

QString composedFallback(const Step &step, const QString &trimmedGoal, const SoulLoader &souls)
{
    // The role comes from the soul's title alone, so an agent without a soul shows "agent" as its
    // role while its name still comes from agentName.
    const std::optional<QString> soulTitle = souls.title(step.agentID);
    const QString name = agentName(step.agentID, souls);
    const QString role = soulTitle.value_or(QStringLiteral("agent"));
    // An empty goal reads "this workflow" here, not the blank-goal text that goalText uses.
    const QString goalPart = trimmedGoal.isEmpty() ? QStringLiteral("this workflow") : trimmedGoal;
    return name + QStringLiteral(" (") + role + QStringLiteral(") would handle “") + step.title
           + QStringLiteral("” for ") + goalPart + QStringLiteral(". Connect a model lane to run this step live.");
}

ClusterClient::OllamaTextRequest requestBody(const Lane &lane, const QString &prompt)
{
    // Only the URL, model, prompt and the predictTokens cap are given, plus the LAN keep-alive.
    // The two empty optionals are left to ClusterClient's defaults.
    return ClusterClient::ollamaGenerationRequest(lane.url, lane.model, prompt, std::nullopt, predictTokens,
                                                  std::nullopt, ClusterClient::lanKeepAlive);
}

} // namespace SkillWorkflowChain
