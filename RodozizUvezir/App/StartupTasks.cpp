/*
 * Helpers that StartupSequence uses to link services and start work it does not wait for, plus two
 * small background objects. Each follow function connects a change signal and then delivers once,
 * so the current value lands at once and later changes follow. AdaptersPrunedObserver rebuilds the
 * cluster's model list whenever adapters are pruned. FallbackWarmUp waits out its delay, then
 * sends a fixed list of prompts to the bundled model one at a time and emits each reply.
 */
#include "StartupTasks.h"

#include "Adapters/AdapterUpdateService.h"
#include "Chat/ChatViewModel.h"
#include "Core/NotificationNames.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/LMStudioCatalogService.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "Platform/Async.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

namespace StartupTasks {

std::function<QString()> targetProvider(ChatViewModel *chat)
{
    // The captured QPointer lets the provider outlive the chat: once the chat is gone, it returns
    // fallbackTargetAgent.
    return [chat = QPointer<ChatViewModel>(chat)] { return chat ? chat->targetAgent() : fallbackTargetAgent; };
}

QCoro::Task<> checkAdapterUpdates(QPointer<AdapterUpdateService> updates)
{
    if (!updates)
        co_return;
    auto check = updates->checkNow();
    // Polling starts only after this first check completes, and only if the service still exists
    // then.
    co_await check;
    if (updates)
        updates->startPolling();
}

QCoro::Task<> primePermissions(QPointer<MacPermissionPrimer> primer)
{
    // Skipped when the defaults flag under primedDefaultsKey is already true.
    if (!primer || UserDefaults::standard().boolean(MacPermissionPrimer::primedDefaultsKey))
        co_return;
    auto run = primer->run();
    co_await run;
}

void followTargetAgent(ChatViewModel *chat, BlockRecommender *recommender)
{
    if (!chat || !recommender)
        return;
    const auto deliver = [chat, recommender] {
        recommender->pendingAgent = chat->targetAgent();
        recommender->recomputeOrder();
    };
    // The recommender is the connection's context, so the link drops when the recommender is
    // destroyed.
    QObject::connect(chat, &ChatViewModel::targetAgentChanged, recommender, deliver);
    deliver();
}

void followModelSelection(ChatViewModel *chat, BlockRecommender *recommender)
{
    if (!chat || !recommender)
        return;
    const auto deliver = [chat, recommender] {
        const QStringList &selected = chat->selectedLLMIDs();
        // Only the first selected ID is passed on; for example, ["a", "b"] gives "a", and an empty
        // selection clears the pending LLM to nullopt.
        recommender->pendingLLM = selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first());
    };
    QObject::connect(chat, &ChatViewModel::selectedLLMIDsChanged, recommender, deliver);
    deliver();
}

void followBrief(DesignProjectViewModel *project, BlockRecommender *recommender)
{
    if (!project || !recommender)
        return;
    const auto deliver = [project, recommender] { recommender->setBrief(project->brief()); };
    QObject::connect(project, &DesignProjectViewModel::briefChanged, recommender, deliver);
    deliver();
}

void watchLMStudio(LMStudioCatalogService *catalog, ClusterClient *cluster)
{
    if (!catalog || !cluster)
        return;
    QObject::connect(catalog, &LMStudioCatalogService::discoveredModelsChanged, cluster,
                     &ClusterClient::rebuildLLMs);
    // One rebuild now, so models LM Studio discovered before the connection existed are counted
    // too.
    cluster->rebuildLLMs();
}

} // namespace StartupTasks

AdaptersPrunedObserver::AdaptersPrunedObserver(ClusterClient *cluster, QObject *parent)
    : QObject(parent), m_cluster(cluster)
{
    // The rebuild runs as a task of its own, after the post that asked for it.
    NotificationCenter::shared().addObserver(NotificationNames::dazerorAdaptersPruned, this,
                                             [this](const QVariantMap &) {
                                                 QMetaObject::invokeMethod(
                                                     this,
                                                     [this] {
                                                         // Skipped when m_cluster no longer holds a cluster.
                                                         if (m_cluster)
                                                             m_cluster->rebuildLLMs();
                                                     },
                                                     Qt::QueuedConnection);
                                             });
}

const QStringList &FallbackWarmUp::prompts()
{
    // Built once, on the first call; the prompts are sent in this order.
    static const QStringList list{
        QStringLiteral("Briefly: what is a primary CTA button?"),
        QStringLiteral("Briefly: what does accessibility AA mean?"),
        QStringLiteral("Briefly: name 3 design tokens."),
    };
    return list;
}

FallbackWarmUp::FallbackWarmUp(BundledLLMService *responder, QObject *parent)
    : QObject(parent), m_responder(responder)
{
}

QCoro::Task<> FallbackWarmUp::run()
{
    QPointer self(this);
    // A sleep cut short still warms up.
    auto sleep = cancellableSleep(m_delay);
    co_await sleep;
    // Each prompt's reply is awaited before the next prompt is sent, so at most one warm-up
    // request runs at a time.
    for (const QString &prompt : prompts()) {
        if (!self || !m_responder)
            co_return;
        auto respond = m_responder->respond(prompt);
        const QString reply = co_await respond;
        // The reply is emitted only while this object still exists.
        if (!self)
            co_return;
        emit answered(prompt, reply);
    }
}
