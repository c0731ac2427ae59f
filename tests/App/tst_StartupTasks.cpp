/*
 * Unit tests for the StartupTasks helpers and the two helper objects the start-up sequence keeps,
 * the prune observer and the fallback warm-up. Recording subclasses override virtual methods to
 * count or log calls without doing real work. RebuildCounter detects each rebuild of the merged
 * model list by emptying the list after every fill. The tests check that followers deliver values
 * and end with either of their two objects, and that prune notifications from any thread lead to
 * one rebuild on the main thread. They also check that the permission primer runs only until its
 * defaults key is true, that the adapter check finishes before polling starts, and which prompts
 * the warm-up sends.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Adapters/AdapterUpdateService.h"
#include "App/StartupTasks.h"
#include "Chat/ChatViewModel.h"
#include "Core/NotificationNames.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/LMStudioCatalogService.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "Platform/Async.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Counts order recomputations; the pending agent, model and brief it inherits are what the
// followers set.
class RecordingRecommender : public BlockRecommender
{
public:
    int recomputes = 0;
    // Counts instead of recomputing, so the tests can see exactly when a recompute was asked for.
    void recomputeOrder() override { ++recomputes; }
};

// The chat engine, and how many connections follow the two signals the
// recommender's followers listen to.
class CountedChat : public ChatViewModel
{
public:
    using ChatViewModel::ChatViewModel;
    // QObject::receivers counts the connections to each signal; the sum changes by one per
    // follower attached or removed.
    int followers() const
    {
        return receivers(SIGNAL(targetAgentChanged())) + receivers(SIGNAL(selectedLLMIDsChanged()));
    }
};

class RecordingAdapterUpdates : public AdapterUpdateService
{
public:
    QStringList calls;
    // Logs before and after a 30 ms sleep, so the caller's log shows whether startPolling waited
    // for the check to complete.
    QCoro::Task<> checkNow() override
    {
        calls << QStringLiteral("checkNow");
        auto sleep = cancellableSleep(30ms);
        co_await sleep;
        calls << QStringLiteral("checked");
    }
    void startPolling() override { calls << QStringLiteral("startPolling"); }
};

class RecordingPrimer : public MacPermissionPrimer
{
public:
    int runs = 0;
    // Sets the primed key, so a later primePermissions call finds it set.
    QCoro::Task<> run() override
    {
        ++runs;
        UserDefaults::standard().setValue(primedDefaultsKey, true);
        co_return;
    }
};

// Counts rebuilds of the merged model list: each rebuild fills the list (the
// cloud models are always there), and the counter empties it again, so the
// next rebuild shows as a change too. Remembers the thread each ran on.
class RebuildCounter
{
public:
    // Empties the list first, so the first rebuild counts as a change. The connection uses
    // m_context, so it ends when the counter is destroyed.
    explicit RebuildCounter(ClusterClient &cluster) : m_cluster(cluster)
    {
        cluster.setLlms({});
        QObject::connect(&cluster, &ClusterClient::llmsChanged, &m_context, [this] {
            // Clearing the list emits llmsChanged again with an empty list; that emission is
            // skipped, so each rebuild counts once.
            if (m_cluster.llms().isEmpty())
                return;
            ++count;
            // Records the thread, to show that rebuilds run on the main thread.
            threads << QThread::currentThread();
            m_cluster.setLlms({});
        });
    }
    int count = 0;
    QList<QThread *> threads;

private:
    ClusterClient &m_cluster;
    QObject m_context;
};

} // namespace

class StartupTasksTest : public QObject
{
    Q_OBJECT
private slots:
    void targetProviderFollowsTheEngineUntilItIsGone()
    {
        ClusterClient cluster;
        auto chat = std::make_unique<ChatViewModel>(cluster);
        const auto provider = StartupTasks::targetProvider(chat.get());
        // The provider reads the engine's current target on every call.
        QCOMPARE(provider(), chat->targetAgent());
        chat->setTargetAgent(QStringLiteral("reviewer"));
        QCOMPARE(provider(), QStringLiteral("reviewer"));
        chat.reset();
        // Once the engine is gone the provider falls back to "companion".
        QCOMPARE(provider(), QStringLiteral("companion"));
    }

    void targetAgentFollowerRecomputesAtOnce()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        RecordingRecommender recommender;
        StartupTasks::followTargetAgent(&chat, &recommender);
        // Following delivers the current target at once and recomputes once.
        QCOMPARE(recommender.pendingAgent, std::optional(chat.targetAgent()));
        QCOMPARE(recommender.recomputes, 1); // the first value

        chat.setTargetAgent(QStringLiteral("reviewer"));
        QCOMPARE(recommender.pendingAgent, std::optional(QStringLiteral("reviewer")));
        QCOMPARE(recommender.recomputes, 2);
    }

    void modelSelectionFollowerOnlySetsThePendingModel()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        RecordingRecommender recommender;
        StartupTasks::followModelSelection(&chat, &recommender);
        // No model is selected yet, so nothing is pending.
        QCOMPARE(recommender.pendingLLM, std::nullopt);

        chat.setSelectedLLMIDs({QStringLiteral("m1")});
        QCOMPARE(recommender.pendingLLM, std::optional(QStringLiteral("m1")));
        // An empty selection clears the pending model.
        chat.setSelectedLLMIDs({});
        QCOMPARE(recommender.pendingLLM, std::nullopt);
        // Model changes never ask for a recompute.
        QCOMPARE(recommender.recomputes, 0);
    }

    // Every brief goes over as it comes; the recommender alone waits for quiet.
    void briefFollowerHandsOverEveryBrief()
    {
        DesignProjectViewModel project(ProjectStore::shared());
        RecordingRecommender recommender;
        // The recommender delivers a brief only after 200 ms with no newer one.
        recommender.setBriefDelay(200ms);
        StartupTasks::followBrief(&project, &recommender);
        // The current brief, empty here, is handed over as soon as following starts.
        QCOMPARE(recommender.pendingBrief(), std::optional(QString()));

        QSignalSpy delivered(&recommender, &BlockRecommender::highlightsRecomputed);
        QVERIFY(delivered.wait(5000)); // the first value
        // Five briefs 50 ms apart; each is pending at once, and every gap is shorter than the 200
        // ms delay, so delivery keeps waiting.
        for (int i = 1; i <= 5; ++i) {
            project.setBrief(QStringLiteral("brief %1").arg(i));
            QCOMPARE(recommender.pendingBrief(), std::optional(QStringLiteral("brief %1").arg(i)));
            QTest::qWait(50);
        }
        // Only the initial brief has been delivered so far.
        QCOMPARE(delivered.size(), 1);
        QTRY_COMPARE(delivered.size(), 2);
        // After the quiet delivery, no further one follows.
        QTest::qWait(300);
        QCOMPARE(delivered.size(), 2);
        QCOMPARE(delivered.constLast().constFirst().toString(), QStringLiteral("brief 5"));
        QCOMPARE(recommender.recomputes, 0); // a brief leaves the order alone
    }

    // A follower lives as long as both its ends: a recommender that goes
    // takes its followers off the engine, and an engine that goes leaves the
    // recommender with what it last heard.
    void followersEndWithTheirServices()
    {
        ClusterClient cluster;
        auto chat = std::make_unique<CountedChat>(cluster);
        // Baseline of the engine's own connections to these two signals.
        const int unfollowed = chat->followers();
        auto gone = std::make_unique<RecordingRecommender>();
        StartupTasks::followTargetAgent(chat.get(), gone.get());
        StartupTasks::followModelSelection(chat.get(), gone.get());
        // One connection per follower.
        QCOMPARE(chat->followers(), unfollowed + 2);
        gone.reset();
        // Destroying the recommender removes both of its connections from the engine.
        QCOMPARE(chat->followers(), unfollowed);

        RecordingRecommender kept;
        StartupTasks::followTargetAgent(chat.get(), &kept);
        StartupTasks::followModelSelection(chat.get(), &kept);
        chat->setTargetAgent(QStringLiteral("reviewer"));
        chat->setSelectedLLMIDs({QStringLiteral("m1")});
        const int recomputes = kept.recomputes;
        chat.reset();
        QCOMPARE(kept.pendingAgent, std::optional<QString>(QStringLiteral("reviewer")));
        QCOMPARE(kept.pendingLLM, std::optional<QString>(QStringLiteral("m1")));
        // Destroying the engine neither clears the last values nor triggers a recompute.
        QCOMPARE(kept.recomputes, recomputes);

        // Without one of its ends nothing is followed, and nothing delivered.
        StartupTasks::followTargetAgent(nullptr, &kept);
        StartupTasks::followBrief(nullptr, &kept);
        QCOMPARE(kept.recomputes, recomputes);
        QCOMPARE(kept.pendingAgent, std::optional<QString>(QStringLiteral("reviewer")));
    }

    // From any thread, with any user information: one rebuild, later, on the main thread.
    void adaptersPrunedPostRebuildsOnceOnTheMainThread()
    {
        ClusterClient cluster;
        RebuildCounter rebuilds(cluster);
        AdaptersPrunedObserver observer(&cluster);

        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        // The post does not rebuild synchronously; the rebuild is queued.
        QCOMPARE(rebuilds.count, 0); // the rebuild runs as its own task
        QTRY_COMPARE(rebuilds.count, 1);

        // Posts from a worker thread, with user information that matches no expected shape.
        std::unique_ptr<QThread> worker(QThread::create([] {
            NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned,
                                              {{QStringLiteral("deleted"), QStringLiteral("garbage")},
                                               {QStringLiteral("freedBytes"), QVariantList{1, "x"}}});
        }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_COMPARE(rebuilds.count, 2);
        QTest::qWait(100);
        QCOMPARE(rebuilds.count, 2);
        // Both rebuilds ran on the test's own thread.
        QCOMPARE(rebuilds.threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));

        // A different notification name, which the observer must ignore.
        NotificationCenter::shared().post(QStringLiteral("dazeror.adaptersPruned")); // not its name
        QTest::qWait(50);
        QCOMPARE(rebuilds.count, 2);
    }

    // The observer holds its cluster weakly: with the cluster gone a post
    // rebuilds nothing, not even a cluster made since in its place; and an
    // observer that is gone leaves nothing that answers a post.
    void adaptersPrunedObserverWithoutClusterDoesNothing()
    {
        auto cluster = std::make_unique<ClusterClient>();
        auto observer = std::make_unique<AdaptersPrunedObserver>(cluster.get());
        // This post is still queued when the first cluster is destroyed.
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned); // queued for the first cluster
        cluster.reset();
        ClusterClient successor;
        RebuildCounter rebuilds(successor);
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        QTest::qWait(100);
        // Neither the queued post nor a new one rebuilds the successor cluster.
        QCOMPARE(rebuilds.count, 0);

        // With the first observer gone, only the new one may answer the next post.
        observer.reset();
        AdaptersPrunedObserver live(&successor);
        NotificationCenter::shared().post(NotificationNames::dazerorAdaptersPruned);
        // Exactly one rebuild, from the new observer alone.
        QTRY_COMPARE(rebuilds.count, 1);
        QTest::qWait(100);
        QCOMPARE(rebuilds.count, 1);
    }

    void lmStudioWatchRebuildsForEveryModelList()
    {
        FakeHttpServer lmStudio;
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        LMStudioCatalogService catalog; // refreshes once by itself
        // Waits for the catalog's own first refresh, so it cannot land after the watch starts.
        QTRY_VERIFY(catalog.lastRefreshAt().has_value());
        ClusterClient cluster;
        RebuildCounter rebuilds(cluster);

        StartupTasks::watchLMStudio(&catalog, &cluster);
        // Watching rebuilds once at once, from the current model list.
        QCOMPARE(rebuilds.count, 1); // the first value, at once

        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "qwen"}}}}});
        // The refresh fetches the one-model list now served by the fake.
        QCoro::waitFor(catalog.refresh());
        QCOMPARE(catalog.discoveredModels().size(), 1);
        // Each new model list from the catalog leads to one rebuild.
        QCOMPARE(rebuilds.count, 2);
    }

    void adapterUpdateCheckPollsAfterTheCheck()
    {
        RecordingAdapterUpdates updates;
        QCoro::waitFor(StartupTasks::checkAdapterUpdates(&updates));
        // Polling starts only after the check has completed.
        QCOMPARE(updates.calls, (QStringList{"checkNow", "checked", "startPolling"}));
        // A null service is accepted and the task simply completes.
        QCoro::waitFor(StartupTasks::checkAdapterUpdates(nullptr));
    }

    void permissionPrimer_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("runs");
        QTest::newRow("key absent") << QVariant() << 1;
        QTest::newRow("key false") << QVariant(false) << 1;
        QTest::newRow("key true") << QVariant(true) << 0;
    }
    void permissionPrimer()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, runs);
        UserDefaults &defaults = UserDefaults::standard();
        // An invalid variant stands for a missing key, so the key is removed.
        if (stored.isValid())
            defaults.setValue(MacPermissionPrimer::primedDefaultsKey, stored);
        else
            defaults.remove(MacPermissionPrimer::primedDefaultsKey);

        RecordingPrimer primer;
        QCoro::waitFor(StartupTasks::primePermissions(&primer));
        QCOMPARE(primer.runs, runs);
        // A later start runs the primer again only if the key is still not true.
        QCoro::waitFor(StartupTasks::primePermissions(&primer)); // a later start
        QCOMPARE(primer.runs, runs);
        // The key is true in every row at the end, whether set before or by the first run.
        QVERIFY(defaults.boolean(MacPermissionPrimer::primedDefaultsKey));
    }

    void warmUpAsksTheResponderThreeTimesAfterTheDelay()
    {
        BundledLLMService responder;
        FallbackWarmUp warmUp(&responder);
        // Delays the warm-up by 200 ms before its first prompt.
        warmUp.setDelay(200ms);
        QList<QPair<QString, QString>> answers;
        connect(&warmUp, &FallbackWarmUp::answered, this,
                [&](const QString &prompt, const QString &reply) { answers.append({prompt, reply}); });

        auto task = warmUp.run();
        // Halfway through the delay nothing has been asked yet.
        QTest::qWait(100);
        QVERIFY(answers.isEmpty());
        QCoro::waitFor(task);
        QCOMPARE(answers.size(), 3);
        const QStringList expected{"Briefly: what is a primary CTA button?", "Briefly: what does accessibility AA mean?",
                                   "Briefly: name 3 design tokens."};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(answers.at(i).first, expected.at(i));
            // Each reply comes from the responder, recognised by its prefix.
            QVERIFY(answers.at(i).second.startsWith(BundledLLMService::replyPrefix));
        }
    }

    void warmUpWithoutResponderAsksNothing()
    {
        auto responder = std::make_unique<BundledLLMService>();
        FallbackWarmUp warmUp(responder.get());
        warmUp.setDelay(50ms);
        int answers = 0;
        connect(&warmUp, &FallbackWarmUp::answered, this, [&] { ++answers; });
        auto task = warmUp.run();
        // The responder is destroyed before the 50 ms delay ends, so when the delay passes there
        // is no one to ask.
        responder.reset();
        QCoro::waitFor(task);
        QCOMPARE(answers, 0);
    }
};
DZ_TEST(StartupTasksTest)

#include "tst_StartupTasks.moc"
