/*
 * Drives the chain from a model pull to a rebuilt model list, end to end. Two fake HTTP servers
 * stand for the training host and the local Ollama, a fake `ollama` tool records each call, and
 * TempHome points the endpoints at them. The catalog is refreshed before the prune service and the
 * observer are attached, and only then does the pull run, so each of them hears what follows. The
 * test then expects exactly one prune pass, one removal of the oldest snapshot, one notification
 * and one rebuild, and no more after a short wait.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Adapters/AdapterPruneService.h"
#include "Adapters/BrainPullService.h"
#include "App/StartupTasks.h"
#include "Core/NotificationNames.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace {

// Builds an /api/tags reply in which every name shares the one `modifiedAt`, so the tests can move
// a whole listing forward in time with a single argument.
QJsonObject tagsOf(const QStringList &names, const QString &modifiedAt = QStringLiteral("2026-01-01T00:00:00Z"))
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"modified_at", modifiedAt}});
    return {{"models", models}};
}

} // namespace

// A trained model pulled from the training host sets off the prune of old
// snapshots, and a prune that removed one rebuilds the merged model list.
class AdapterChainTest : public QObject
{
    Q_OBJECT
private slots:
    void aPullPrunesAndRebuildsTheModelList()
    {
        FakeHttpServer trainingHost(QStringLiteral("127.0.0.2"));
        FakeHttpServer here(QStringLiteral("127.0.0.1"));
        TempHome::overrideEndpoint(Endpoints::trainingHost, trainingHost.baseUrl().toString());
        // The fallback points at an address on which no fake server in this test listens.
        TempHome::overrideEndpoint(Endpoints::trainingHostFallback, QStringLiteral("http://127.0.0.3:9"));
        TempHome::overrideEndpoint(Endpoints::ollamaMac, here.baseUrl().toString());
        FakeTools tools;
        // The fake tool prints "success" for every call, and `tools.calls("ollama")` later returns
        // each call's arguments.
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tools.add("ollama").printLine("success").install());

        const QStringList snapshots{"dazerorbuilder-mac-20250101-0900:latest", "dazerorbuilder-mac-20250102-0900:latest",
                                    "dazerorbuilder-mac-20250103-0900:latest"};
        // A newer build of a trained model this machine already has: the
        // catalog knows its name, so only the pull announces it.
        trainingHost.on("GET", "/api/tags").respondJson(tagsOf({"o-designer:latest"}, "2026-02-01T00:00:00Z"));
        // The three snapshots plus the trained model, so this machine already lists
        // `o-designer:latest` when the pull starts.
        const QStringList here3 = snapshots + QStringList{"o-designer:latest"};
        // The catalog's first listing and the pull's two looks, then the listing after the removal.
        here.on("GET", "/api/tags")
            .respondJson(tagsOf(here3))
            .respondJson(tagsOf(here3))
            .respondJson(tagsOf(here3, "2026-02-01T00:00:00Z"))
            .respondJson(tagsOf(here3.mid(1), "2026-02-01T00:00:00Z"));

        OllamaCatalogService catalog;
        ClusterClient cluster;
        cluster.attachOllamaCatalog(&catalog);
        // Refreshing here uses up the first reply, so the replies left are the ones the pull and
        // the later listing read.
        QCoro::waitFor(catalog.refresh());
        AdapterPruneService pruner;
        pruner.attach(&catalog);
        AdaptersPrunedObserver observer(&cluster);
        QStringList reasons;
        // The context object for the observer; it is destroyed at the end of the test, which ends
        // the subscription.
        QObject postsSeen; // the observer ends with the test
        NotificationCenter::shared().addObserver(NotificationNames::dazerorAdaptersPruned, &postsSeen,
                                                 [&](const QVariantMap &info) { reasons << info.value("reason").toString(); });
        // A pass toggles the flag on and then off, which is why two signals make one pass.
        QSignalSpy pruning(&pruner, &AdapterPruneService::isPruningChanged);
        QSignalSpy rebuilt(&cluster, &ClusterClient::llmsChanged);

        BrainPullService pull;
        QCoro::waitFor(pull.pullLatest(QStringLiteral("designer")));
        QCOMPARE(pull.status(), QStringLiteral("Pulled o-designer:latest from Zode1 · ready"));

        // The rebuild follows the pull asynchronously, so it is polled for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.count(), 1, 10000);
        QCOMPARE(reasons, QStringList{"new adapter arrived"});
        QCOMPARE(pruning.count(), 2); // one pass, started and ended
        QList<QStringList> removals = tools.calls("ollama");
        // Other calls the tool may receive are dropped, leaving only the removals.
        removals.removeIf([](const QStringList &call) { return call.value(0) != QLatin1String("rm"); });
        QCOMPARE(removals, (QList<QStringList>{{"rm", snapshots.first()}}));
        const QList<LLM> &llms = cluster.llms();
        QVERIFY(std::none_of(llms.cbegin(), llms.cend(), [&](const LLM &model) { return model.name == snapshots.first(); }));
        QVERIFY(std::any_of(llms.cbegin(), llms.cend(), [](const LLM &model) { return model.name == "o-designer:latest"; }));
        // Nothing more follows.
        QTest::qWait(300);
        // After the 300 ms wait, the counts still being 1 shows that no second rebuild or
        // notification came in late.
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(reasons.size(), 1);
    }
};
DZ_TEST(AdapterChainTest)

#include "tst_AdapterChain.moc"
