#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class AdapterUpdateService;
class BlockRecommender;
class BundledLLMService;
class ChatViewModel;
class ClusterClient;
class DesignProjectViewModel;
class LMStudioCatalogService;
class MacPermissionPrimer;

// The work the start-up sequence hands on to the rest of the process: the
// voice loop's target provider, the one-shot checks, and the followers and
// watches that keep dependent services current. Each piece holds its services
// through guarded pointers and does nothing for a partner that is gone.
namespace StartupTasks {

// The agent a spoken turn goes to once the chat engine is gone.
inline const QString fallbackTargetAgent = QStringLiteral("companion");

// Answers the chat engine's current target agent, or the companion once the
// engine is gone. Holds the engine weakly.
std::function<QString()> targetProvider(ChatViewModel *chat);

// One manifest check, then the polling that replaces any earlier timer.
QCoro::Task<> checkAdapterUpdates(QPointer<AdapterUpdateService> updates);

// Runs the primer unless an earlier start already recorded that it ran.
QCoro::Task<> primePermissions(QPointer<MacPermissionPrimer> primer);

// The block recommender follows the chat engine's target agent (and recomputes
// at once), its model selection (first selected id, without recomputing) and
// the project brief (which the recommender itself debounces). Each follower
// delivers the current value first, then every change, for as long as both
// ends live.
void followTargetAgent(ChatViewModel *chat, BlockRecommender *recommender);
void followModelSelection(ChatViewModel *chat, BlockRecommender *recommender);
void followBrief(DesignProjectViewModel *project, BlockRecommender *recommender);

// Rebuilds the cluster's merged model list now and on every new LM Studio model list.
void watchLMStudio(LMStudioCatalogService *catalog, ClusterClient *cluster);

} // namespace StartupTasks

// Rebuilds the cluster's merged model list after every adapter pruning run.
// A post may come from any thread; the rebuild always runs later on this
// object's (the main) thread, once per post.
class AdaptersPrunedObserver : public QObject
{
    Q_OBJECT
public:
    explicit AdaptersPrunedObserver(ClusterClient *cluster, QObject *parent = nullptr);

private:
    QPointer<ClusterClient> m_cluster;
};

// Wakes the fallback responder a little after start, so the first real
// fallback reply does not pay for it: three short prompts, one after the
// other, replies dropped. Holds the responder weakly.
class FallbackWarmUp : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay{2000};
    static const QStringList &prompts();

    explicit FallbackWarmUp(BundledLLMService *responder, QObject *parent = nullptr);

    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Ends after the third reply, or at once when the responder is gone.
    QCoro::Task<> run();

signals:
    // After each reply, which is otherwise dropped.
    void answered(const QString &prompt, const QString &reply);

private:
    QPointer<BundledLLMService> m_responder;
    std::chrono::milliseconds m_delay = defaultDelay;
};
