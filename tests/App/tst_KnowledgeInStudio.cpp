/*
 * Runs a new user's whole studio app against loopback model servers and checks that the bundled
 * knowledge library reaches a design prompt. A distilled pattern file is written before the app
 * starts, with the learning lane enabled, and the test expects the startup sequence to import it
 * as one overlay pattern next to the seed patterns. It then sends one turn to the designer agent
 * and looks for library material in the bodies of the requests the local model server received.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeSyncService.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

// A new user's studio with the seed library: a design turn carries the
// library's best matches, and with the learning lane on a distilled file
// waiting at start joins the library.
class KnowledgeInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aDesignTurnCarriesTheLibrary()
    {
        FakeHttpServer router;
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        // No routing answer: the turn goes to this machine's designer model.
        router.on("POST", "/route").respond(503, "busy");
        const QJsonArray models{QJsonObject{{"name", "o-designer:latest"}, {"modified_at", "2025-01-01T00:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        ollama.on("POST", "/api/generate").respondJson({{"response", "A split hero it is."}, {"done", true}});
        ollama.on("POST", "/api/chat")
            .respondJson({{"message", QJsonObject{{"role", "assistant"}, {"content", "A split hero it is."}}},
                          {"done", true}});
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{}}});

        // The file is written before the app exists, so it is waiting when startup runs the
        // import.
        const QString distilled =
            QDir(AppPaths::distilledKnowledgeDir()).filePath(QStringLiteral("run-1/PatternLibrary/hero/learned.json"));
        QDir().mkpath(QFileInfo(distilled).path());
        QFile file(distilled);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"id":"learned-hero","intent":"Hero learned from accepted designs"})");
        file.close();

        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        // The learning lane is switched on before the main window opens, so the startup sequence
        // sees it.
        app.profileStore().setLane(QStringLiteral("o-learning"), true);
        QVERIFY(app.showMainWindow());
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);
        // The startup trace must include both of these steps.
        QVERIFY(app.startup()->trace().contains(21));
        QVERIFY(app.startup()->trace().contains(39));
        QCOMPARE(app.chat().knowledgeService(), &app.knowledge());

        BundledKnowledgeService &knowledge = app.knowledge();
        // The single overlay pattern is the distilled file; at least nine patterns come from the
        // seed library.
        QTRY_COMPARE_WITH_TIMEOUT(knowledge.overlayPatterns(), 1, 20000);
        QCOMPARE(app.knowledgeSync().totalImports(), 1);
        QVERIFY(knowledge.indexReady());
        QVERIFY(!knowledge.lastError());
        QVERIFY(knowledge.patternsLoaded() >= 9);

        app.chat().setTargetAgent(QStringLiteral("designer"));
        QCoro::waitFor(app.chat().sendAndWait(QStringLiteral("a split hero with an image")));
        QByteArray prompts;
        // Joins the bodies of every POST to the model server, whichever endpoint the turn used,
        // and searches them together.
        for (const FakeHttpServer::Request &request : ollama.requests()) {
            if (request.method == "POST")
                prompts += request.body;
        }
        QVERIFY2(prompts.contains("Relevant design knowledge:"), prompts.constData());
        // The match named here comes from the seed library, not from the learned file.
        QVERIFY2(prompts.contains("split-hero"), prompts.constData());
        QVERIFY(app.chat().messages().last().body().contains(QStringLiteral("A split hero it is.")));

        // Removes both knowledge folders so later tests start without this import.
        QDir(AppPaths::distilledKnowledgeDir()).removeRecursively();
        QDir(AppPaths::appKnowledgeDir()).removeRecursively();
    }
};

DZ_TEST(KnowledgeInStudioTest)

#include "tst_KnowledgeInStudio.moc"
