#include "FleetFakes.h"

#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"

#include <QElapsedTimer>
#include <QTest>

// A chat turn for this machine's Ollama with memory tight: the real guard
// frees room on the same server before the model is asked.
class MemoryGuardOnTheChatRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void evictsBeforeTheGenerateRequest()
    {
        MemoryRig rig;
        rig.ollama.on("GET", "/api/tags")
            .respondJson({{"models", QJsonArray{QJsonObject{{"name", "qwen2.5:7b"},
                                                            {"modified_at", "2025-01-01T00:00:00Z"},
                                                            {"size", 4'683'087'332LL}}}}});
        rig.ollama.on("GET", "/api/ps").respondJson(loadedModels({{"o-designer:latest", 9'000'000'000}}));
        rig.ollama.on("POST", "/api/generate")
            .respondJson({{"model", "o-designer:latest"}, {"response", ""}, {"done", true}})
            .respondJson({{"model", "qwen2.5:7b"}, {"response", "a roomy answer"}, {"done", true}});
        // The unload gives the memory back.
        connect(&rig.ollama, &FakeHttpServer::requestReceived, this, [&rig](const FakeHttpServer::Request &request) {
            if (request.path == "/api/generate" && request.json().contains("keep_alive"))
                rig.setMemory(16, 12);
        });
        rig.setMemory(16, 3);

        MemoryPressureGuard guard(rig.options());
        guard.start();
        OllamaCatalogService catalog;
        QCoro::waitFor(catalog.refresh());
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        chat.attachOllamaCatalog(&catalog);
        chat.attachMemoryGuard(&guard, nullptr);
        QStringList statuses;
        connect(&chat, &ChatViewModel::multiModelStatusChanged, this,
                [&] { statuses << chat.multiModelStatus().value_or(QString()); });

        const LLM model(QStringLiteral("mac:qwen2.5:7b"), QStringLiteral("qwen2.5:7b"), LLMLane::local, LLMHost::mac,
                        QStringLiteral("ollama_local"));
        const ModelCallResult reply = QCoro::waitFor(chat.dispatchSingleModel(model, QStringLiteral("hi")));
        QCOMPARE(reply.value(), "a roomy answer");

        QStringList road;
        for (const FakeHttpServer::Request &request : rig.ollama.requests()) {
            if (request.path != "/api/tags")
                road << QString::fromLatin1(request.method) + " " + request.path + " " + request.json().value("model").toString();
        }
        QCOMPARE(road, (QStringList{"GET /api/ps ", "POST /api/generate o-designer:latest",
                                    "POST /api/generate qwen2.5:7b"}));
        QCOMPARE(statuses.first(), "Local RAM tight (3.0 GB free) — evicting…");
        QCOMPARE(guard.lastEvictedModel(), std::optional<QString>("o-designer:latest"));
        QVERIFY(rig.ollama.unexpected().isEmpty());
    }

    // A critical pressure event while the turn's model answers unloads
    // another model, never that one.
    void aPressureEventSparesTheTurnsModel()
    {
        MemoryRig rig;
        listQwen(rig);
        rig.ollama.on("GET", "/api/ps")
            .respondJson(loadedModels({{"qwen2.5:7b", 6'815'744'000}, {"llama3.2:3b", 2'000'000'000}}));
        rig.ollama.on("POST", "/api/generate")
            .respondJson({{"model", "qwen2.5:7b"}, {"response", "steady"}, {"done", true}})
            .after(std::chrono::milliseconds(1500))
            .respondJson({{"done", true}});
        rig.setMemory(16, 12);
        MemoryPressureGuard guard(rig.options());
        guard.start();
        OllamaCatalogService catalog;
        QCoro::waitFor(catalog.refresh());
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        chat.attachOllamaCatalog(&catalog);
        chat.attachMemoryGuard(&guard, nullptr);

        std::optional<ModelCallResult> reply;
        auto turn = [&]() -> QCoro::Task<> {
            auto call = chat.dispatchSingleModel(qwen(), QStringLiteral("hi"));
            reply = co_await call;
        };
        auto task = turn();
        QTRY_COMPARE(rig.ollama.requestsTo("/api/generate").size(), 1);
        QVERIFY(guard.isHeld("qwen2.5:7b"));
        rig.source->raise(MemoryPressureSource::Level::critical);
        QTRY_COMPARE(guard.lastEvictedModel(), std::optional<QString>("llama3.2:3b"));
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 10000);
        QCOMPARE(reply->value(), "steady");
        QVERIFY(!guard.isHeld("qwen2.5:7b"));
        QCOMPARE(rig.ollama.requestsTo("/api/generate").last().json().value("model").toString(), "llama3.2:3b");
    }

    // Stop while room is being made ends the waiting too, not only the turn.
    void stopEndsTheMakeRoomStep()
    {
        MemoryRig rig;
        listQwen(rig);
        rig.ollama.on("GET", "/api/ps").neverAnswer();
        rig.setMemory(16, 3);
        MemoryPressureGuard guard(rig.options());
        guard.start();
        OllamaCatalogService catalog;
        QCoro::waitFor(catalog.refresh());
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        chat.attachOllamaCatalog(&catalog);
        chat.attachMemoryGuard(&guard, nullptr);

        CancelToken stop;
        std::optional<ModelCallResult> reply;
        auto turn = [&]() -> QCoro::Task<> {
            auto call = chat.dispatchSingleModel(qwen(), QStringLiteral("hi"), std::nullopt, stop);
            reply = co_await call;
        };
        auto task = turn();
        QTRY_COMPARE(rig.ollama.requestsTo("/api/ps").size(), 1);
        QElapsedTimer clock;
        clock.start();
        stop.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 5000);
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(reply->isCancelled());
        QTRY_COMPARE(rig.ollama.abandoned().size(), 1); // the hanging request was dropped
        QCOMPARE(rig.ollama.requestsTo("/api/generate").size(), 0);
    }

private:
    static LLM qwen()
    {
        return LLM(QStringLiteral("mac:qwen2.5:7b"), QStringLiteral("qwen2.5:7b"), LLMLane::local, LLMHost::mac,
                   QStringLiteral("ollama_local"));
    }
    static void listQwen(MemoryRig &rig)
    {
        rig.ollama.on("GET", "/api/tags")
            .respondJson({{"models", QJsonArray{QJsonObject{{"name", "qwen2.5:7b"},
                                                            {"modified_at", "2025-01-01T00:00:00Z"},
                                                            {"size", 4'683'087'332LL}}}}});
    }
};
DZ_TEST(MemoryGuardOnTheChatRoadTest)

#include "tst_MemoryGuardOnTheChatRoad.moc"
