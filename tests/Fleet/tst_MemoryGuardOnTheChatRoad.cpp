/*
 * Drives a chat turn through ChatViewModel::dispatchSingleModel with the real MemoryPressureGuard
 * in front of a fake Ollama server, using a MemoryRig that sets the memory the guard reads.
 * ChatRoad registers the tag listing in its constructor. Each test adds its own /api/ps and
 * /api/generate routes and then calls open, which sets memory, starts the guard, refreshes the
 * catalog and attaches both to the chat engine. The tests check four things: eviction comes before
 * the model is asked, a pressure eviction spares the turn's model, Stop ends the make-room wait,
 * and only an approved phone answers when nothing can be evicted.
 */
#include "FleetFakes.h"

#include "support/FakeServiceBrowser.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Fleet/DazerorPeerDiscovery.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/iPhoneComputeService.h"
#include "Platform/UserDefaults.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {

// This machine's Ollama listing qwen2.5:7b, the real guard over it, and a
// chat engine that uses both. The test sets the server's other routes, then
// opens the road.
struct ChatRoad
{
    MemoryRig rig;
    // Built in open, so that the memory figures are written before the guard starts.
    std::unique_ptr<MemoryPressureGuard> guard;
    OllamaCatalogService catalog;
    ClusterClient cluster;
    // Built in open, once the catalog has been refreshed.
    std::unique_ptr<ChatViewModel> chat;

    ChatRoad()
    {
        // Lists qwen2.5:7b as installed so the catalog knows the model used in every turn.
        rig.ollama.on("GET", "/api/tags")
            .respondJson({{"models", QJsonArray{QJsonObject{{"name", "qwen2.5:7b"},
                                                            {"modified_at", "2025-01-01T00:00:00Z"},
                                                            {"size", 4'683'087'332LL}}}}});
    }

    // With `freeGB` of 16 GB free.
    void open(double freeGB, iPhoneComputeService *phone = nullptr)
    {
        // Must come before start so the guard's first sample sees this free memory.
        rig.setMemory(16, freeGB);
        guard = std::make_unique<MemoryPressureGuard>(rig.options());
        guard->start();
        // Completes before the catalog is attached, so the chat engine sees qwen2.5:7b listed from
        // the start.
        QCoro::waitFor(catalog.refresh());
        chat = std::make_unique<ChatViewModel>(cluster);
        chat->attachOllamaCatalog(&catalog);
        // phone may be null, in which case no phone is offered as a fallback.
        chat->attachMemoryGuard(guard.get(), phone);
    }

    static LLM qwen()
    {
        // A local-lane model on this machine's host, so the guard is consulted before dispatch.
        return LLM(QStringLiteral("mac:qwen2.5:7b"), QStringLiteral("qwen2.5:7b"), LLMLane::local, LLMHost::mac,
                   QStringLiteral("ollama_local"));
    }
};

} // namespace

// A chat turn for this machine's Ollama with memory tight: the real guard
// frees room on the same server before the model is asked.
class MemoryGuardOnTheChatRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void evictsBeforeTheGenerateRequest()
    {
        ChatRoad road;
        road.rig.ollama.on("GET", "/api/ps").respondJson(loadedModels({{"o-designer:latest", 9'000'000'000}}));
        // The two replies are served in order: the first answers the unload of o-designer, the
        // second answers the turn.
        road.rig.ollama.on("POST", "/api/generate")
            .respondJson({{"model", "o-designer:latest"}, {"response", ""}, {"done", true}})
            .respondJson({{"model", "qwen2.5:7b"}, {"response", "a roomy answer"}, {"done", true}});
        // The unload gives the memory back.
        connect(&road.rig.ollama, &FakeHttpServer::requestReceived, this,
                [&road](const FakeHttpServer::Request &request) {
                    // A generate request carrying keep_alive is the unload; raising free memory to
                    // 12 GB lets one eviction make enough room.
                    if (request.path == "/api/generate" && request.json().contains("keep_alive"))
                        road.rig.setMemory(16, 12);
                });
        // 3 GB free is too little for qwen2.5:7b, so the turn has to make room first.
        road.open(3);
        QStringList statuses;
        connect(road.chat.get(), &ChatViewModel::multiModelStatusChanged, this,
                [&] { statuses << road.chat->multiModelStatus().value_or(QString()); });

        const ModelCallResult reply =
            QCoro::waitFor(road.chat->dispatchSingleModel(ChatRoad::qwen(), QStringLiteral("hi")));
        QCOMPARE(reply.value(), "a roomy answer");

        QStringList calls;
        for (const FakeHttpServer::Request &request : road.rig.ollama.requests()) {
            // The catalog's tag listing is left out. The /api/ps call has no model field, so its
            // entry ends with a bare space.
            if (request.path != "/api/tags")
                calls << QString::fromLatin1(request.method) + " " + request.path + " "
                             + request.json().value("model").toString();
        }
        // The order proves the listing and the unload both happen before the turn's own request.
        QCOMPARE(calls, (QStringList{"GET /api/ps ", "POST /api/generate o-designer:latest",
                                     "POST /api/generate qwen2.5:7b"}));
        // The first status names the free memory with one decimal.
        QCOMPARE(statuses.first(), "Local RAM tight (3.0 GB free) — evicting…");
        QCOMPARE(road.guard->lastEvictedModel(), std::optional<QString>("o-designer:latest"));
        QVERIFY(road.rig.ollama.unexpected().isEmpty());
    }

    // A critical pressure event while the turn's model answers unloads
    // another model, never that one.
    void aPressureEventSparesTheTurnsModel()
    {
        ChatRoad road;
        road.rig.ollama.on("GET", "/api/ps")
            .respondJson(loadedModels({{"qwen2.5:7b", 6'815'744'000}, {"llama3.2:3b", 2'000'000'000}}));
        // The first reply is delayed 1.5 s so the turn stays in flight while pressure is raised;
        // the second reply answers the unload.
        road.rig.ollama.on("POST", "/api/generate")
            .respondJson({{"model", "qwen2.5:7b"}, {"response", "steady"}, {"done", true}})
            .after(std::chrono::milliseconds(1500))
            .respondJson({{"done", true}});
        // 12 GB free means no make-room step, so any eviction here comes only from the pressure
        // event.
        road.open(12);

        std::optional<ModelCallResult> reply;
        auto turn = [&]() -> QCoro::Task<> {
            auto call = road.chat->dispatchSingleModel(ChatRoad::qwen(), QStringLiteral("hi"));
            reply = co_await call;
        };
        auto task = turn();
        // Once the turn's request has reached the server, the guard already holds qwen2.5:7b.
        QTRY_COMPARE(road.rig.ollama.requestsTo("/api/generate").size(), 1);
        QVERIFY(road.guard->isHeld("qwen2.5:7b"));
        road.rig.source->raise(MemoryPressureSource::Level::critical);
        // llama3.2:3b is unloaded although qwen2.5:7b is larger, because the turn holds
        // qwen2.5:7b.
        QTRY_COMPARE(road.guard->lastEvictedModel(), std::optional<QString>("llama3.2:3b"));
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 10000);
        QCOMPARE(reply->value(), "steady");
        // The hold ends together with the turn.
        QVERIFY(!road.guard->isHeld("qwen2.5:7b"));
        QCOMPARE(road.rig.ollama.requestsTo("/api/generate").last().json().value("model").toString(), "llama3.2:3b");
    }

    // Stop while room is being made ends the waiting too, not only the turn.
    void stopEndsTheMakeRoomStep()
    {
        ChatRoad road;
        // The listing never answers, so the turn is stuck in the make-room step when Stop comes.
        road.rig.ollama.on("GET", "/api/ps").neverAnswer();
        road.open(3);

        CancelToken stop;
        std::optional<ModelCallResult> reply;
        auto turn = [&]() -> QCoro::Task<> {
            auto call = road.chat->dispatchSingleModel(ChatRoad::qwen(), QStringLiteral("hi"), std::nullopt, stop);
            reply = co_await call;
        };
        auto task = turn();
        QTRY_COMPARE(road.rig.ollama.requestsTo("/api/ps").size(), 1);
        QElapsedTimer clock;
        clock.start();
        stop.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 5000);
        // A reply within 2 s shows that cancelling does not wait for the listing to time out.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(reply->isCancelled());
        // The fake server sees the client drop the pending listing request.
        QTRY_COMPARE(road.rig.ollama.abandoned().size(), 1); // the hanging request was dropped
        QCOMPARE(road.rig.ollama.requestsTo("/api/generate").size(), 0);
    }

    // Nothing to evict and too little memory: the phone the user allowed
    // answers in short; one never allowed is not asked.
    void thePhoneAnswersOnlyOnceAllowed_data()
    {
        QTest::addColumn<bool>("approved");
        QTest::newRow("allowed") << true;
        QTest::newRow("never allowed") << false;
    }
    void thePhoneAnswersOnlyOnceAllowed()
    {
        QFETCH(bool, approved);
        FakeHttpServer companion;
        companion.on("GET", "/capabilities")
            .respondJson({{"device", "iPhone"}, {"llm", QJsonObject{{"available", true}, {"engine", "gemma3n"}}}});
        companion.on("POST", "/infer").respondJson({{"text", "a short answer from the phone"}});
        // The approved list is written before the phone service is created and attached.
        UserDefaults::standard().setValue(iPhoneComputeService::approvedPhonesKey,
                                          approved ? QStringList{"Test iPhone"} : QStringList{});
        // The raw pointer is kept so the test can still drive the browser after the discovery
        // takes ownership of it.
        auto *browser = new FakeServiceBrowser;
        DazerorPeerDiscovery discovery{std::unique_ptr<ServiceBrowser>(browser)};
        iPhoneComputeService phone;
        discovery.start();
        phone.attach(&discovery);
        // Announces "Test iPhone" and resolves it to the companion server's port on loopback.
        browser->show({ServiceBrowser::Result{"Test iPhone", {{"engine", "gemma3n"}}}});
        browser->answer(ServiceBrowser::Resolution::HostKind::ipv4, QStringLiteral("127.0.0.1"), companion.port());
        if (approved)
            QTRY_VERIFY(phone.canHandleQuickInfer(2));

        ChatRoad road;
        // Nothing is loaded and only 1 GB is free, so no eviction can make room.
        road.rig.ollama.on("GET", "/api/ps").respondJson(loadedModels({}));
        road.open(1, &phone);
        const ModelCallResult reply =
            QCoro::waitFor(road.chat->dispatchSingleModel(ChatRoad::qwen(), QStringLiteral("hi")));
        if (approved) {
            QCOMPARE(reply.value(), "a short answer from the phone");
            QCOMPARE(road.chat->lastDispatchHost(), std::optional<QString>("iphone"));
            QCOMPARE(companion.requestsTo("/infer").size(), 1);
        } else {
            QVERIFY(!reply);
            // The turn fails with code 507, and its description is the guard's block reason for
            // the model.
            QCOMPARE(reply.error().code, 507);
            const std::optional<QString> reason = road.guard->blockReason(QStringLiteral("qwen2.5:7b"));
            QVERIFY(reason);
            QCOMPARE(reply.error().description, *reason);
            // A phone that was never approved is not contacted at all, not even for its
            // capabilities.
            QVERIFY(companion.requests().isEmpty());
        }
        // In both cases this machine's Ollama is never asked to generate.
        QCOMPARE(road.rig.ollama.requestsTo("/api/generate").size(), 0);
    }
};
DZ_TEST(MemoryGuardOnTheChatRoadTest)

#include "tst_MemoryGuardOnTheChatRoad.moc"
