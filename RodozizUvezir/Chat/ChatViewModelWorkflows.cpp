// Skill workflow chains: steps of several agents answered in turn by one
// Ollama model, apart from the conversation.

#include "ChatViewModel.h"

#include "Chat/OllamaGenerate.h"
#include "Core/LocalOnly.h"

#include <QNetworkAccessManager>

QCoro::Task<QList<WorkflowStepResult>> ChatViewModel::runWorkflowChain(QString goal, QList<WorkflowStep> steps,
                                                                       CancelToken cancel,
                                                                       std::chrono::milliseconds requestDeadline)
{
    namespace Chain = SkillWorkflowChain;
    QList<WorkflowStepResult> results;
    if (steps.isEmpty())
        co_return results;

    // Everything the chain needs is taken now: the engine, its catalog and
    // its souls may go while it runs, and the chain then finishes without them.
    QPointer<ChatViewModel> self(this);
    QPointer<SoulLoader> souls(const_cast<SoulLoader *>(&soulLoader()));
    QPointer<QNetworkAccessManager> manager(&m_cluster.session());
    const QList<LLM> discovered = m_ollamaCatalog ? m_ollamaCatalog->discoveredLLMs() : QList<LLM>();
    const bool localOnly = LocalOnly::isOn();
    const std::optional<Chain::Lane> lane = Chain::bestRunnableLane(discovered, localOnly);
    // Left without a lane by Local only, the steps are composed here, and the log says why.
    if (const std::optional<Chain::Lane> away = localOnly && !lane ? Chain::bestRunnableLane(discovered) : std::nullopt)
        LocalOnly::refusal(away->model);
    const QString trimmedGoal = goal.trimmed();
    const QString goalText = Chain::goalText(goal);

    QString previous;
    for (const WorkflowStep &step : std::as_const(steps)) {
        const SoulLoader &loader = souls ? *souls : SoulLoader::shared();
        WorkflowStepResult result;
        result.agentID = step.agentID;
        result.title = step.title;
        std::optional<QString> reply;
        if (lane && self && manager && !cancel.isCancelled()) {
            const QString prompt = Chain::stepPrompt(Chain::systemText(step.agentID, loader), goalText, previous,
                                                     step.title);
            const ClusterClient::OllamaTextRequest body = Chain::requestBody(*lane, prompt);
            auto request = OllamaGenerate::send(*manager, lane->url, body, requestDeadline, cancel);
            const ModelCallResult answer = co_await request;
            if (answer && !answer.value().trimmed().isEmpty())
                reply = answer.value().trimmed();
        }
        if (reply) {
            result.output = *reply;
            result.viaLLM = true;
            previous = *reply;
        } else {
            const SoulLoader &current = souls ? *souls : SoulLoader::shared();
            result.output = Chain::composedFallback(step, trimmedGoal, current);
            result.viaLLM = false;
        }
        results << result;
    }
    co_return results;
}

QCoro::Task<QList<WorkflowStepResult>> ChatViewModel::runSkillChain(QString goal, QList<WorkflowStep> steps)
{
    co_return co_await runWorkflowChain(std::move(goal), std::move(steps));
}
