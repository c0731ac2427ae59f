/*
 * Runs the Ollama catalog refresh loop as a coroutine and checks three ways it ends: a cancel
 * token fired after some refreshes, a cancel during its interval sleep, and a catalog destroyed
 * before the loop starts. The first case also uses the model-browser fixture to check that the
 * cluster client's model list is rebuilt from the refreshed catalog.
 */
#include "Models/ModelBrowserFixture.h"

#include "support/TestMain.h"

#include "App/OllamaRefreshLoop.h"
#include "Lanes/ClusterClient.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

// The start-up's background refresh of the Ollama catalog.
class OllamaRefreshLoopTest : public QObject
{
    Q_OBJECT
private slots:
    void refreshesAndRebuildsUntilCancelled()
    {
        ModelBrowserFixture fixture;
        OllamaCatalogService catalog;
        ClusterClient client;
        client.attachOllamaCatalog(&catalog);
        OllamaRefreshLoop loop(&catalog);
        loop.attachClusterClient(&client);
        loop.setInterval(50ms);
        QSignalSpy rebuilt(&client, &ClusterClient::llmsChanged);
        CancelToken token;
        auto task = loop.run(token);
        // At least two refreshes show the loop repeats after its 50 ms interval instead of
        // stopping after one.
        QTRY_VERIFY_WITH_TIMEOUT(loop.refreshCount() >= 2, 10000);
        QVERIFY(rebuilt.count() >= 1); // the list holder only signals a different list
        const QList<LLM> llms = client.llms();
        QVERIFY(std::any_of(llms.cbegin(), llms.cend(), [](const LLM &m) { return m.name == "mac-extra:1b"; }));
        token.cancel();
        // The task is awaited to completion first. An unchanged count after a further 200 ms (four
        // intervals) then shows that no refresh runs after cancelling.
        QCoro::waitFor(task);
        const int refreshes = loop.refreshCount();
        QTest::qWait(200);
        QCOMPARE(loop.refreshCount(), refreshes);
    }

    void cancellingDuringTheSleepEndsIt()
    {
        OllamaCatalogService catalog;
        OllamaRefreshLoop loop(&catalog);
        loop.setInterval(60s);
        CancelToken token;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(100ms, [token] { token.cancel(); });
        QCoro::waitFor(loop.run(token));
        // This is far below the 60 s interval, so the cancel woke the sleep instead of waiting it
        // out, and the count stays zero.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(loop.refreshCount(), 0);
    }

    void endsWhenTheCatalogIsGone()
    {
        auto catalog = std::make_unique<OllamaCatalogService>();
        OllamaRefreshLoop loop(catalog.get());
        loop.setInterval(50ms);
        catalog.reset();
        QElapsedTimer clock;
        clock.start();
        // The token is never cancelled here, so only the destroyed catalog can end the loop, and
        // it must do so without refreshing.
        QCoro::waitFor(loop.run(CancelToken()));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(loop.refreshCount(), 0);
    }
};

DZ_TEST(OllamaRefreshLoopTest)
#include "tst_OllamaRefreshLoop.moc"
