/*
 * Exercises the on-device model service in two settings: built with no model, where on Linux it
 * picks a chat model from this machine's Ollama listing, and built over a FakeSystemLanguageModel
 * whose availability, replies and delays each test scripts. The tests follow the order the service
 * relies on: probeAvailability() first, then respond(), then reading availability, lastError and
 * the recorded signals. respondNow blocks until a reply has settled, so every check sees finished
 * state. FailedOnce hands tests a service whose lastError already holds a failure, so they can
 * show what clears that error and what leaves it alone.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "FakeSystemLanguageModel.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>

#include <QPointer>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using Availability = AppleIntelligenceService::Availability;
using Reason = SystemLanguageModel::UnavailableReason;

// Registers std::optional<QString> as a metatype so that absent, empty and non-empty system texts
// can travel as QTest data columns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs respond() to completion with QCoro::waitFor, so the caller reads the reply and the
// service's lastError only after the request has finished; leaving system out sends no
// instructions.
QString respondNow(AppleIntelligenceService &service, const QString &prompt,
                   std::optional<QString> system = std::nullopt)
{
    return QCoro::waitFor(service.respond(prompt, system));
}

// A service over an available fake, probed, with one failure already in lastError.
struct FailedOnce
{
    // Declared before service on purpose: members initialise in declaration order, and service is
    // built from this pointer.
    std::shared_ptr<FakeSystemLanguageModel> model = FakeSystemLanguageModel::make();
    AppleIntelligenceService service{model};

    // Probes first, because a respond before any probe never reaches the model. It then queues one
    // failure and uses it up, which leaves lastError at "The model crashed." and the fake's reply
    // queue empty again.
    FailedOnce()
    {
        service.probeAvailability();
        model->fail(QStringLiteral("The model crashed."));
        respondNow(service, QStringLiteral("x"));
    }
};

} // namespace

class AppleIntelligenceServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Before this machine's Ollama has been listed there is no model to ask.
    void onLinuxTheModelWaitsForTheFirstListing()
    {
        // With no model argument the service uses its own platform model; the test expects it to
        // run on a local model server and to stay unknown until probed.
        AppleIntelligenceService service;
        SignalRecorder recorder(&service);
        QCOMPARE(service.availability(), Availability::unknown());
        QVERIFY(service.runsOnLocalModelServer());
        // Before any probe, respond returns an empty string.
        QCOMPARE(respondNow(service, QStringLiteral("hello")), QString());

        // With no catalog attached nothing has been listed, so the probe yields modelNotReady.
        // That change is the one and only signal, and the failed respond that follows leaves
        // lastError unset.
        service.probeAvailability();
        QCOMPARE(service.availability(), Availability::unavailable(QStringLiteral("modelNotReady")));
        QVERIFY(!service.isAvailable());
        QCOMPARE(respondNow(service, QStringLiteral("hello"), QStringLiteral("Be brief.")), QString());
        QCOMPARE(service.lastError(), std::nullopt);
        QCOMPARE(service.modelInUse(), QString());
        QCOMPARE(recorder.names(), QStringList({"availabilityChanged"}));
    }

    // The on-device model as the studio finds it on Linux: chosen from this
    // machine's Ollama at each catalog refresh, with no restart in between.
    void onLinuxTheModelFollowsThisMachinesOllama()
    {
        // This server scripts four /api/tags answers, used in order. There are five refreshes, but
        // the one made while ollamaMac points at closedPort never reaches this server. The fixture
        // therefore answers the first two, noChatModel the third and oneSmallModel the last, which
        // is why four requests are counted at the end.
        FakeHttpServer ollama;
        // Holds only an embedding model and a cloud entry, which the test expects to count as no
        // local chat model.
        const QJsonObject noChatModel{
            {"models", QJsonArray{QJsonObject{{"name", "nomic-embed-text:latest"}, {"size", 274302450},
                                              {"details", QJsonObject{{"family", "nomic-bert"}}}},
                                  QJsonObject{{"name", "glm-4.6:cloud"}, {"size", 384}}}}};
        const QJsonObject oneSmallModel{
            {"models", QJsonArray{QJsonObject{{"name", "llama3.2:1b"}, {"size", 1321098329},
                                              {"details", QJsonObject{{"family", "llama"}}}}}}};
        ollama.on("GET", "/api/tags")
            .respondFile(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json")
            .respondFile(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json")
            .respondJson(noChatModel)
            .respondJson(oneSmallModel);
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        OllamaCatalogService catalog;
        AppleIntelligenceService service;
        service.attachOllamaCatalog(&catalog);
        const auto refreshed = [&] {
            QCoro::waitFor(catalog.refresh());
            return service.availability();
        };

        // The service starts probing only when asked to.
        QCOMPARE(refreshed(), Availability::unknown());
        // The probe reuses the listing the catalog already holds and does not fetch again, which
        // the final count of four bears out. The test expects qwen2.5:3b to be chosen from that
        // listing.
        service.probeAvailability();
        QCOMPARE(service.availability(), Availability::available());
        QCOMPARE(service.modelInUse(), QStringLiteral("qwen2.5:3b via this machine's Ollama"));

        // An onDeviceModel override names the model outright. Clearing it afterwards returns the
        // choice to the listing.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QStringLiteral("qwen2.5:7b"));
        QCOMPARE(refreshed(), Availability::available());
        QCOMPARE(service.modelInUse(), QStringLiteral("qwen2.5:7b via this machine's Ollama"));
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QString());

        QCOMPARE(refreshed(), Availability::unavailable(
                                  QStringLiteral("No local chat model — install one from Browse free models")));
        QCOMPARE(service.modelInUse(), QString());

        // Once nothing answers on the endpoint, the reason changes from "no chat model" to the
        // start-Ollama message.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(refreshed(),
                 Availability::unavailable(QStringLiteral("No local model server is answering — start Ollama.")));

        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        // The recorder starts only here, so it sees just the recovery refresh, in which both the
        // availability and the model name change.
        SignalRecorder recorder(&service);
        QCOMPARE(refreshed(), Availability::available());
        QCOMPARE(service.modelInUse(), QStringLiteral("llama3.2:1b via this machine's Ollama"));
        QVERIFY(recorder.names().contains("availabilityChanged"));
        QVERIFY(recorder.names().contains("modelInUseChanged"));
        QCOMPARE(ollama.requestsTo("/api/tags").size(), 4);
        // Availability comes from the listing alone; no chat request is ever sent to decide it.
        QVERIFY(ollama.requestsTo("/api/chat").isEmpty());
    }

    // A probe that finds the framework unsupported changes the availability but keeps the
    // fixture's earlier lastError. A respond made afterwards returns empty without reaching the
    // fake, since the request count does not move.
    void aPlatformWithoutTheFrameworkLeavesAnEarlierErrorInPlace()
    {
        FailedOnce fixture;
        QCOMPARE(fixture.service.lastError(), QStringLiteral("The model crashed."));

        fixture.model->unsupportedReason = QStringLiteral("not available on Linux");
        fixture.service.probeAvailability();
        QCOMPARE(fixture.service.availability(), Availability::unavailable(QStringLiteral("not available on Linux")));
        QCOMPARE(fixture.service.lastError(), QStringLiteral("The model crashed."));

        const qsizetype asked = fixture.model->requests.size();
        QCOMPARE(respondNow(fixture.service, QStringLiteral("x")), QString());
        QCOMPARE(fixture.model->requests.size(), asked);
    }

    // The reason is carried as an int column and cast back with Reason(reason). Each unavailable
    // reason maps to a fixed reason string, and Other maps to "unknownUnavailableReason". The
    // available row's reason is never read.
    void probePublishesTheModelsAvailabilityAndClearsLastError_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("reason");
        QTest::addColumn<Availability>("expected");
        QTest::newRow("available") << true << int(Reason::Other) << Availability::available();
        QTest::newRow("device") << false << int(Reason::DeviceNotEligible)
                                << Availability::unavailable(QStringLiteral("deviceNotEligible"));
        QTest::newRow("switched off") << false << int(Reason::AppleIntelligenceNotEnabled)
                                      << Availability::unavailable(QStringLiteral("appleIntelligenceNotEnabled"));
        QTest::newRow("not ready") << false << int(Reason::ModelNotReady)
                                   << Availability::unavailable(QStringLiteral("modelNotReady"));
        QTest::newRow("other") << false << int(Reason::Other)
                               << Availability::unavailable(QStringLiteral("unknownUnavailableReason"));
    }

    void probePublishesTheModelsAvailabilityAndClearsLastError()
    {
        QFETCH(bool, available);
        QFETCH(int, reason);
        QFETCH(Availability, expected);
        FailedOnce fixture;
        fixture.model->modelAvailability = available ? SystemLanguageModel::Availability::available()
                                                     : SystemLanguageModel::Availability::unavailable(Reason(reason));
        SignalRecorder recorder(&fixture.service);

        fixture.service.probeAvailability();
        QCOMPARE(fixture.service.availability(), expected);
        QCOMPARE(fixture.service.isAvailable(), available);
        QCOMPARE(fixture.service.lastError(), std::nullopt);
        // The fixture's own probe already published available, so an available result emits only
        // lastErrorChanged. Any other result emits availabilityChanged first and lastErrorChanged
        // after it.
        const QStringList expectedSignals = available ? QStringList{"lastErrorChanged"}
                                                      : QStringList{"availabilityChanged", "lastErrorChanged"};
        QCOMPARE(recorder.names(), expectedSignals);
    }

    // With no probe the state stays unknown and the prompt is never forwarded.
    void respondBeforeAnyProbeAsksNothing()
    {
        auto model = FakeSystemLanguageModel::make();
        AppleIntelligenceService service(model);
        QCOMPARE(respondNow(service, QStringLiteral("hello")), QString());
        QVERIFY(model->requests.isEmpty());
        QCOMPARE(service.availability(), Availability::unknown());
    }

    // Only an empty system text turns into no instructions; a whitespace-only text such as one
    // space is passed through as it is.
    void systemTextBecomesInstructionsOnlyWhenNotEmpty_data()
    {
        QTest::addColumn<std::optional<QString>>("system");
        QTest::addColumn<std::optional<QString>>("instructions");
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString()) << std::optional<QString>();
        QTest::newRow("one space") << std::optional<QString>(" ") << std::optional<QString>(" ");
        QTest::newRow("text") << std::optional<QString>("You are terse.") << std::optional<QString>("You are terse.");
    }

    void systemTextBecomesInstructionsOnlyWhenNotEmpty()
    {
        QFETCH(std::optional<QString>, system);
        QFETCH(std::optional<QString>, instructions);
        auto model = FakeSystemLanguageModel::make();
        AppleIntelligenceService service(model);
        service.probeAvailability();
        model->answer(QStringLiteral("  a reply, untrimmed \n"));

        // Neither the prompt nor the reply is trimmed on the way through.
        QCOMPARE(respondNow(service, QStringLiteral(" Draw a cat "), system), QStringLiteral("  a reply, untrimmed \n"));
        QCOMPARE(model->requests.size(), 1);
        QCOMPARE(model->requests[0].prompt, QStringLiteral(" Draw a cat "));
        QCOMPARE(model->requests[0].instructions, instructions);
    }

    // A successful reply, even an empty one, clears lastError. The recorder starts after the
    // fixture, so it sees the clear and then the new failure: two lastErrorChanged in all.
    void failureSetsLastErrorAndTheNextSuccessClearsIt()
    {
        FailedOnce fixture;
        QCOMPARE(fixture.service.lastError(), QStringLiteral("The model crashed."));

        fixture.model->answer(QString());
        SignalRecorder recorder(&fixture.service);
        QCOMPARE(respondNow(fixture.service, QStringLiteral("y")), QString());
        QCOMPARE(fixture.service.lastError(), std::nullopt);

        fixture.model->fail(QStringLiteral("Context window exceeded."));
        QCOMPARE(respondNow(fixture.service, QStringLiteral("z")), QString());
        QCOMPARE(fixture.service.lastError(), QStringLiteral("Context window exceeded."));
        QCOMPARE(recorder.names(), QStringList({"lastErrorChanged", "lastErrorChanged"}));
    }

    // The fake hands out scripted replies in call order: the first request gets the 120 ms answer
    // and the second the 10 ms failure. The fast failure lands first and sets lastError. The slow
    // success lands later and clears it, so whichever request finishes last decides lastError.
    void concurrentRequestsGetTheirOwnRepliesAndTheLastToFinishDecidesLastError()
    {
        auto model = FakeSystemLanguageModel::make();
        AppleIntelligenceService service(model);
        service.probeAvailability();
        model->answer(QStringLiteral("slow answer"), 120ms);
        model->fail(QStringLiteral("fast failure"), 10ms);

        auto slow = service.respond(QStringLiteral("first"));
        auto fast = service.respond(QStringLiteral("second"));
        QCOMPARE(QCoro::waitFor(fast), QString());
        QCOMPARE(service.lastError(), QStringLiteral("fast failure"));
        QCOMPARE(QCoro::waitFor(slow), QStringLiteral("slow answer"));
        QCOMPARE(service.lastError(), std::nullopt);
    }

    // The endpoint table may send the model's prompts to another host: with
    // "Local only" on they go to this machine or the LAN, nowhere else.
    void aServerAwayFromHomeWaitsForLocalOnlyToBeOff_data()
    {
        // Loopback and private LAN addresses are asked even with Local only on. An outside host is
        // asked only when Local only is off.
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<bool>("asked");
        QTest::newRow("loopback, on") << "http://127.0.0.1:11434" << true << true;
        QTest::newRow("LAN host, on") << "http://192.168.1.20:11434" << true << true;
        QTest::newRow("outside host, on") << "https://ollama.example.com" << true << false;
        QTest::newRow("outside host, off") << "https://ollama.example.com" << false << true;
    }
    void aServerAwayFromHomeWaitsForLocalOnlyToBeOff()
    {
        QFETCH(QString, server);
        QFETCH(bool, localOnly);
        QFETCH(bool, asked);
        // Resetting on both sides keeps the Local only setting of this row from carrying into
        // other tests.
        ProfileStore profiles;
        profiles.reset();
        profiles.createProfile(QStringLiteral("maya@example.org"), QString());
        profiles.setLocalOnly(localOnly);
        auto model = FakeSystemLanguageModel::make();
        // The skip message quotes this name only up to " via ...": it reads "qwen2.5:3b skipped".
        model->model = QStringLiteral("qwen2.5:3b via this machine's Ollama");
        model->server = QUrl(server);
        AppleIntelligenceService service(model);
        service.probeAvailability();

        const QString reply = respondNow(service, QStringLiteral("Maya private pricing plan for client Acme"));
        QCOMPARE(model->requests.size(), asked ? 1 : 0);
        // Nothing is queued, so a request that reaches the fake gets its default "ok". A skipped
        // request returns empty and sets lastError instead.
        QCOMPARE(reply, asked ? QStringLiteral("ok") : QString());
        QCOMPARE(service.lastError(), asked ? std::nullopt
                                            : std::optional(QStringLiteral("Local only is on — qwen2.5:3b skipped")));
        profiles.reset();
    }

    void deletingTheServiceWhileAReplyIsAwaitedIsHarmless()
    {
        auto model = FakeSystemLanguageModel::make();
        // The fake's queue gives the first respond the failure and the second the answer, each
        // after 50 ms.
        QPointer<AppleIntelligenceService> service = new AppleIntelligenceService(model);
        service->probeAvailability();
        model->fail(QStringLiteral("late failure"), 50ms);
        model->answer(QStringLiteral("late answer"), 50ms);

        auto failing = service->respond(QStringLiteral("a"));
        auto answering = service->respond(QStringLiteral("b"));
        // Both requests are still pending at deletion. The test expects the failure to resolve to
        // an empty string and the answer to arrive intact, with no service left to record either.
        delete service;
        QCOMPARE(QCoro::waitFor(failing), QString());
        QCOMPARE(QCoro::waitFor(answering), QStringLiteral("late answer"));
    }
};

DZ_TEST(AppleIntelligenceServiceTest)
#include "tst_AppleIntelligenceService.moc"
