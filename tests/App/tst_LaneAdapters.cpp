/*
 * Tests the adapters that connect the lane coordinator's bundled, free and local tiers to the
 * studio's model services. The pure helpers for choosing a model, choosing an LM Studio model and
 * building a generate request are checked against fixed model lists and base URLs. AdapterStudio
 * puts several Ollama servers and one LM Studio server on loopback fakes, builds the real catalog,
 * profile, bundled and on-device services, refreshes the catalogs and registers the adapters with
 * its own coordinator; each test then runs one or more tiers and inspects the replies and the
 * requests the fakes received. The tests cover fallbacks between models and servers, deadlines per
 * tier, and tiers whose services are destroyed after registration.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Lanes/FakeSystemLanguageModel.h"

#include "App/LaneAdapters.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/BundledLLMService.h"
#include "Lanes/ClusterClient.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include "DazerorRuntime/LaneCoordinator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>

using Dazeror::LaneResult;
using Dazeror::Tier;

namespace {

// Builds an Ollama tags reply listing the given model names, each with the same modification time.
QJsonObject tags(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"modified_at", "2025-01-01T00:00:00Z"}});
    return {{"models", models}};
}

// Builds an LM Studio model-list reply with one entry per id.
QJsonObject lmStudioModels(const QStringList &ids)
{
    QJsonArray data;
    for (const QString &id : ids)
        data.append(QJsonObject{{"id", id}});
    return {{"data", data}};
}

// Builds an LM Studio chat-completion reply whose first choice carries the given text.
QJsonObject lmStudioReply(const QString &text)
{
    return {{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}};
}

// Builds a finished, non-streamed Ollama generate reply.
QJsonObject generated(const QString &text)
{
    return {{"response", text}, {"done", true}};
}

// This machine's Ollama, one LAN machine and LM Studio, each a loopback fake;
// the studio's services built against them, and a coordinator of the test's own.
class AdapterStudio
{
public:
    // Four Ollama fakes on separate loopback addresses, one for each endpoint the catalog knows;
    // LM Studio shares this machine's address.
    FakeHttpServer mac{QStringLiteral("127.0.0.1")};
    FakeHttpServer dera2{QStringLiteral("127.0.0.2")};
    FakeHttpServer peer3{QStringLiteral("127.0.0.3")};
    FakeHttpServer windows{QStringLiteral("127.0.0.4")};
    FakeHttpServer lmStudio{QStringLiteral("127.0.0.1")};
    // A fake on-device model, used only when start is asked not to use the real one; by default it
    // reports that the device is not eligible.
    std::shared_ptr<FakeSystemLanguageModel> onDevice = FakeSystemLanguageModel::make();

    // The services are held by pointer so that start can rebuild them and tests can destroy single
    // services after registration.
    std::unique_ptr<ClusterClient> cluster;
    std::unique_ptr<OllamaCatalogService> ollama;
    std::unique_ptr<LMStudioCatalogService> lmCatalog;
    std::unique_ptr<ProfileStore> profiles;
    std::unique_ptr<BundledLLMService> bundled;
    std::unique_ptr<AppleIntelligenceService> appleAI;
    Dazeror::LaneCoordinator coordinator;

    // Points every model endpoint at its fake before any service is built.
    AdapterStudio()
    {
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, dera2.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaPeer3, peer3.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaWindows, windows.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        onDevice->modelAvailability = SystemLanguageModel::Availability::unavailable(
            SystemLanguageModel::UnavailableReason::DeviceNotEligible);
        // A server lists models only when a test serves its list (once: a
        // route plays its answers in turn); otherwise it answers 404 and counts
        // as unreachable. Once this machine answers, the catalog adds its free
        // cloud models too.
    }

    // Serves one tags reply on the given server.
    static void serveTags(FakeHttpServer &server, const QStringList &names)
    {
        server.on("GET", "/api/tags").respondJson(tags(names));
    }

    // Serves one LM Studio model list; without it the list request gets 404 and LM Studio counts
    // as unreachable.
    void serveLMStudio(const QStringList &ids) { lmStudio.on("GET", "/v1/models").respondJson(lmStudioModels(ids)); }

    // Builds the services, refreshes both catalogs against the fakes and
    // registers the adapters.
    void start(const std::optional<QString> &chosenBrain = std::nullopt, bool realOnDevice = true)
    {
        cluster = std::make_unique<ClusterClient>();
        ollama = std::make_unique<OllamaCatalogService>();
        lmCatalog = std::make_unique<LMStudioCatalogService>();
        profiles = std::make_unique<ProfileStore>();
        bundled = std::make_unique<BundledLLMService>();
        // The real on-device service is built unless the test asks for the fake, which then
        // answers with whatever it has been told.
        appleAI = realOnDevice ? std::make_unique<AppleIntelligenceService>()
                               : std::make_unique<AppleIntelligenceService>(onDevice);
        // Probes before registration, so the adapters are registered against a known availability.
        appleAI->probeAvailability();
        if (chosenBrain)
            chooseBrain(*chosenBrain);
        else
            profiles->reset(); // the profile file outlives a test
        // Both catalogs are refreshed and awaited, so model lists are loaded before any tier runs.
        QCoro::waitFor(ollama->refresh());
        QCoro::waitFor(lmCatalog->refresh());
        // Registration receives raw pointers from services(), and those objects can be reset
        // later.
        LaneAdapters::registerAll(coordinator, services());
    }

    // Creates a profile if there is none, then stores the brain id that bundled calls read.
    void chooseBrain(const QString &id)
    {
        if (!profiles->profile())
            profiles->createProfile(QStringLiteral("a@example.org"), QString());
        profiles->update([id](Profile &profile) { profile.chosenBrainModelID = id; });
    }

    // The field order here must match LaneAdapters::Services.
    LaneAdapters::Services services() const
    {
        return {appleAI.get(), cluster.get(), ollama.get(), lmCatalog.get(), profiles.get(), bundled.get()};
    }

    QList<LaneResult> run(const QList<Tier> &tiers, const QString &prompt = QStringLiteral("hello"),
                          const std::optional<QString> &system = QStringLiteral("SYSTEM-TEXT"))
    {
        // Runs the tiers as one plan, with the tier count as the plan's second field, and blocks
        // until the coordinator returns.
        return QCoro::waitFor(coordinator.execute({tiers, int(tiers.size())}, prompt, system));
    }

    LaneResult runOne(Tier tier, const QString &prompt = QStringLiteral("hello"))
    {
        const QList<LaneResult> results = run({tier}, prompt);
        // Anything other than one result becomes a visible "<no result>" placeholder instead of
        // indexing an empty list.
        if (results.size() != 1)
            return {tier, QStringLiteral("<no result>"), 0, QStringLiteral("<no result>")};
        return results.first();
    }
};

// Takes the trained flag before the provider key, so callers can leave the key at its default.
LLM model(const QString &id, const QString &name, LLMLane lane, LLMHost host, bool trained = false,
          const QString &providerKey = QStringLiteral("ollama_local"))
{
    return LLM(id, name, lane, host, providerKey, trained);
}

// The "options" object of a request's JSON body.
QJsonObject options(const FakeHttpServer::Request &request)
{
    return request.json().value("options").toObject();
}

} // namespace

class LaneAdaptersTest : public QObject
{
    Q_OBJECT
private slots:
    // Each pick function runs over the same four models, and its result then passes through
    // ollamaPick, which attaches a server.
    void picks_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expectedID"); // "" for no pick

        // "qwen" occurs in the mac model's name, so that model is the brain. Empty, blank,
        // unmatched or differently cased ids pick nothing, so the match is case-sensitive.
        QTest::newRow("brain: name contains id") << "brain" << "qwen" << "mac:qwen2.5:7b";
        QTest::newRow("brain: id ends with it") << "brain" << "windows:o-designer:latest"
                                                << "windows:o-designer:latest";
        QTest::newRow("brain: neither") << "brain" << "mistral" << "";
        QTest::newRow("brain: empty id") << "brain" << "" << "";
        QTest::newRow("brain: blank id") << "brain" << "  " << "";
        QTest::newRow("brain: case differs") << "brain" << "QWEN" << "";
        // The first trained model is on a cloud host, so ollamaPick gives no server and the
        // expected id is empty.
        QTest::newRow("trained: first, on a cloud host") << "trained" << "" << "";
        QTest::newRow("free: first free model") << "free" << "" << "dera2:gpt-oss:20b-cloud";
        // The windows model's host is ollamaLocal, not mac, so only the mac qwen model counts as
        // this machine.
        QTest::newRow("this machine") << "mac" << "" << "mac:qwen2.5:7b";
    }
    void picks()
    {
        QFETCH(QString, pick);
        QFETCH(QString, argument);
        QFETCH(QString, expectedID);
        const QList<LLM> models{
            model("openai:gpt-x", "gpt-x", LLMLane::frontier, LLMHost::openai, true),
            model("windows:o-designer:latest", "o-designer:latest", LLMLane::local, LLMHost::ollamaLocal),
            model("mac:qwen2.5:7b", "qwen2.5:7b", LLMLane::local, LLMHost::mac, true),
            model("dera2:gpt-oss:20b-cloud", "gpt-oss:20b-cloud", LLMLane::free, LLMHost::ollamaDera2),
        };
        std::optional<LLM> picked;
        if (pick == "brain")
            picked = LaneAdapters::chosenBrain(models, argument);
        else if (pick == "trained")
            picked = LaneAdapters::firstTrainedAdapter(models);
        else if (pick == "free")
            picked = LaneAdapters::firstFreeLane(models);
        else
            picked = LaneAdapters::firstOnThisMachine(models);
        // An empty optional stays empty, so every "no pick" row compares against an empty string.
        const auto withServer = LaneAdapters::ollamaPick(picked);
        QCOMPARE(withServer ? withServer->model.id : QString(), expectedID);
    }

    void lmStudioPick()
    {
        // LM Studio is chosen only when the flag is set and the first model carries the "lmstudio"
        // provider key; the reply is the catalog's default base URL.
        const LLM studio = model("lmstudio-a", "a", LLMLane::local, LLMHost::mac, false, "lmstudio");
        const LLM other = model("other-b", "b", LLMLane::local, LLMHost::mac, false, "_mac_local");
        QCOMPARE(LaneAdapters::lmStudioPick(true, {studio, other})->baseURL, LMStudioCatalogService::defaultBaseURL());
        QVERIFY(!LaneAdapters::lmStudioPick(false, {studio}));
        QVERIFY(!LaneAdapters::lmStudioPick(true, {other, studio})); // only the first model counts
        QVERIFY(!LaneAdapters::lmStudioPick(true, {}));
    }

    // Rows for the two this-machine addresses get a 4096 context, 768 predicted tokens and
    // keep_alive "0". Any other loopback address, a LAN address or no host at all gets 24576, 2048
    // and "30m".
    void generateRequestByHost_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("numCtx");
        QTest::addColumn<int>("numPredict");
        QTest::addColumn<QString>("keepAlive");
        QTest::newRow("localhost") << "http://localhost:11434" << 4096 << 768 << "0";
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:11434" << 4096 << 768 << "0";
        QTest::newRow("other loopback address") << "http://127.0.0.2:11434" << 24576 << 2048 << "30m";
        QTest::newRow("LAN") << "http://192.168.1.20:11434" << 24576 << 2048 << "30m";
        QTest::newRow("no host") << "" << 24576 << 2048 << "30m";
    }
    void generateRequestByHost()
    {
        QFETCH(QString, base);
        QFETCH(int, numCtx);
        QFETCH(int, numPredict);
        QFETCH(QString, keepAlive);
        // The display name's "(4-bit)" suffix has to be dropped from the model sent in the body.
        const LaneAdapters::Pick pick{model("mac:q", "qwen2.5:7b (4-bit)", LLMLane::local, LLMHost::mac), QUrl(base)};
        const QJsonObject body = LaneAdapters::generateRequest(pick, "p").toJson();
        QCOMPARE(body.value("model").toString(), QStringLiteral("qwen2.5:7b"));
        // Defaults to true, so a missing "stream" field would fail the check.
        QCOMPARE(body.value("stream").toBool(true), false);
        QCOMPARE(body.value("options").toObject().value("num_ctx").toInt(), numCtx);
        QCOMPARE(body.value("options").toObject().value("num_predict").toInt(), numPredict);
        QCOMPARE(body.value("keep_alive").toString(), keepAlive);
        QVERIFY(!body.contains("think"));
    }

    // The on-device model answers the bundled tier, so no generate request reaches this machine's
    // Ollama, and the system text arrives as the model's instructions.
    void bundledOnDeviceAnswersWithoutNetwork()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"rodozizuvezirer-mac:latest"});
        studio.onDevice->modelAvailability = SystemLanguageModel::Availability::available();
        studio.onDevice->answer("x");
        // false selects the fake on-device model set up above.
        studio.start(QStringLiteral("rodozizuvezirer"), false);

        const LaneResult result = studio.runOne(Tier::bundled);
        QCOMPARE(result.content, QStringLiteral("x"));
        QVERIFY(result.ok());
        QVERIFY(studio.mac.requestsTo("/api/generate").isEmpty());
        QCOMPARE(studio.onDevice->requests.size(), 1);
        QCOMPARE(studio.onDevice->requests.first().instructions.value_or(QString()), QStringLiteral("SYSTEM-TEXT"));
    }

    // No listed model matches the chosen brain, so the bundled tier answers from the built-in
    // responder, marked by its prefix, without a network call.
    void bundledFallsBackToLightweightResponder()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"llama3:8b"});
        studio.start(QStringLiteral("no-such-model"));

        const LaneResult result = studio.runOne(Tier::bundled);
        QVERIFY2(result.content.startsWith("[lightweight mode] "), qPrintable(result.content));
        QVERIFY(result.ok());
        QVERIFY(studio.mac.requestsTo("/api/generate").isEmpty());
    }

    // A trained adapter listed on a LAN host takes the bundled tier: the request uses the LAN
    // settings and omits the system text.
    void bundledTrainedAdapterOnLanHost()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.dera2, {"rodozizuvezirer-mac-20250107-1432:latest"});
        studio.dera2.on("POST", "/api/generate").respondJson(generated("trained answer"));
        studio.start();

        QCOMPARE(studio.runOne(Tier::bundled).content, QStringLiteral("trained answer"));
        const auto sent = studio.dera2.requestsTo("/api/generate");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().value("model").toString(), QStringLiteral("rodozizuvezirer-mac-20250107-1432:latest"));
        QCOMPARE(options(sent.first()).value("num_ctx").toInt(), 24576);
        QCOMPARE(options(sent.first()).value("num_predict").toInt(), 2048);
        QCOMPARE(sent.first().json().value("keep_alive").toString(), QStringLiteral("30m"));
        QVERIFY(!sent.first().body.contains("SYSTEM-TEXT"));
        QVERIFY(!sent.first().json().contains("think"));
    }

    // Every way the trained adapter can fail leads to the chosen brain.
    void bundledTrainedFailureGoesToChosenBrain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("500") << 500 << QByteArray("{}");
        QTest::newRow("2xx with only an error") << 200 << QByteArray(R"({"error":"model not found"})");
        QTest::newRow("undecodable") << 200 << QByteArray("not json");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("empty response") << 200 << QByteArray(R"({"response":""})");
        QTest::newRow("no answer at all") << 0 << QByteArray();
    }
    void bundledTrainedFailureGoesToChosenBrain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.dera2, {"rodozizuvezirer-mac:latest"});
        if (status == 0)
            studio.dera2.on("POST", "/api/generate").closeWithoutAnswer();
        else
            studio.dera2.on("POST", "/api/generate").respond(status, body);
        AdapterStudio::serveTags(studio.mac, {"llama3:8b", "qwen2.5:7b"});
        studio.mac.on("POST", "/api/generate").respondJson(generated("brain answer"));
        // The chosen brain "qwen" matches qwen2.5:7b on this machine, which is reached with
        // this-machine settings once the trained adapter has failed.
        studio.start(QStringLiteral("qwen"));

        QCOMPARE(studio.runOne(Tier::bundled).content, QStringLiteral("brain answer"));
        // Qt itself may send again over a fresh connection when one closes unanswered.
        QVERIFY(!studio.dera2.requestsTo("/api/generate").isEmpty());
        const auto sent = studio.mac.requestsTo("/api/generate");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().value("model").toString(), QStringLiteral("qwen2.5:7b"));
        QCOMPARE(options(sent.first()).value("num_ctx").toInt(), 4096);
        QCOMPARE(options(sent.first()).value("num_predict").toInt(), 768);
        QCOMPARE(sent.first().json().value("keep_alive").toString(), QStringLiteral("0"));
    }

    // Changing the profile between two calls changes the model sent, so nothing about the brain is
    // cached at registration.
    void chosenBrainIsReadAfreshOnEveryCall()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"llama3:8b", "qwen2.5:7b"});
        studio.mac.on("POST", "/api/generate").respondJson(generated("ok"));
        studio.start(QStringLiteral("qwen"));

        studio.runOne(Tier::bundled);
        studio.chooseBrain(QStringLiteral("llama3"));
        studio.runOne(Tier::bundled);
        const auto sent = studio.mac.requestsTo("/api/generate");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).json().value("model").toString(), QStringLiteral("qwen2.5:7b"));
        QCOMPARE(sent.at(1).json().value("model").toString(), QStringLiteral("llama3:8b"));
    }

    // A 503 becomes "HTTP 503", an error field becomes the error text, and a reply without a
    // response field gives empty content and no error; a result is ok only when it has content.
    void freeTier_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("error"); // "" for none
        QTest::newRow("answer") << 200 << QByteArray(R"({"response":"free answer"})") << "free answer" << "";
        QTest::newRow("503") << 503 << QByteArray("{}") << "" << "HTTP 503";
        QTest::newRow("2xx with only an error") << 200 << QByteArray(R"({"error":"no such model"})") << ""
                                                << "no such model";
        QTest::newRow("no response field") << 200 << QByteArray(R"({"done":true})") << "" << "";
    }
    void freeTier()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, content);
        QFETCH(QString, error);
        AdapterStudio studio;
        // With an empty list this machine still answers, so the catalog adds its free cloud models
        // and the free tier goes here.
        AdapterStudio::serveTags(studio.mac, {}); // its cloud models are the free lane
        studio.mac.on("POST", "/api/generate").respond(status, body);
        studio.start();

        const LaneResult result = studio.runOne(Tier::free);
        QCOMPARE(result.content, content);
        QCOMPARE(result.error.value_or(QString()), error);
        QCOMPARE(result.ok(), !content.isEmpty());
        const auto sent = studio.mac.requestsTo("/api/generate");
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().body.contains("SYSTEM-TEXT"));
    }

    // Only a LAN machine answers, and it lists no free model, so the free tier gives an empty
    // result with no error and sends nothing.
    void freeTierWithoutFreeModelIsEmpty()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.dera2, {"llama3:8b"});
        studio.start();
        const LaneResult result = studio.runOne(Tier::free);
        QCOMPARE(result.content, QString());
        QVERIFY(!result.error);
        QVERIFY(studio.dera2.requestsTo("/api/generate").isEmpty());
    }

    // Columns: this machine's generate status, whether LM Studio lists models, LM Studio's chat
    // status, the expected content, and how many LM Studio chat calls must happen.
    void localTier_data()
    {
        QTest::addColumn<int>("macStatus");
        QTest::addColumn<bool>("lmStudioUp");
        QTest::addColumn<int>("lmStudioStatus");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("lmStudioCalls");
        QTest::newRow("this machine answers") << 200 << true << 200 << "mac answer" << 0;
        QTest::newRow("this machine 503, LM Studio answers") << 503 << true << 200 << "studio answer" << 1;
        QTest::newRow("LM Studio not available") << 503 << false << 200 << "" << 0;
        QTest::newRow("LM Studio answers 500") << 503 << true << 500 << "" << 1;
    }
    void localTier()
    {
        QFETCH(int, macStatus);
        QFETCH(bool, lmStudioUp);
        QFETCH(int, lmStudioStatus);
        QFETCH(QString, expected);
        QFETCH(int, lmStudioCalls);
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"qwen2.5:7b (4-bit)"});
        if (macStatus == 200)
            studio.mac.on("POST", "/api/generate").respondJson(generated("mac answer"));
        else
            studio.mac.on("POST", "/api/generate").respond(macStatus, "{}");
        if (lmStudioUp)
            studio.serveLMStudio({"qwen2.5:7b (4-bit)"});
        // The chat route exists even when LM Studio is down; only the missing model list makes it
        // unavailable, so its call count stays 0.
        studio.lmStudio.on("POST", "/v1/chat/completions")
            .respond(lmStudioStatus, QJsonDocument(lmStudioReply("studio answer")).toJson());
        studio.start();

        QCOMPARE(studio.runOne(Tier::local).content, expected);
        const auto generate = studio.mac.requestsTo("/api/generate");
        QCOMPARE(generate.size(), 1);
        // Ollama gets the trimmed name and no system text, while LM Studio below gets the full
        // listed name and the system text.
        QCOMPARE(generate.first().json().value("model").toString(), QStringLiteral("qwen2.5:7b"));
        QVERIFY(!generate.first().body.contains("SYSTEM-TEXT"));
        const auto chat = studio.lmStudio.requestsTo("/v1/chat/completions");
        QCOMPARE(chat.size(), lmStudioCalls);
        if (lmStudioCalls > 0) {
            QCOMPARE(chat.first().json().value("model").toString(), QStringLiteral("qwen2.5:7b (4-bit)"));
            QVERIFY(chat.first().body.contains("SYSTEM-TEXT"));
        }
    }

    void promptsAreSentAsGiven_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("empty") << QString();
        // 1024 × 1024 copies of one character: a one-megabyte prompt must reach the server
        // unchanged, and so must an empty one.
        QTest::newRow("1 MB") << QString(1024 * 1024, QLatin1Char('a'));
    }
    void promptsAreSentAsGiven()
    {
        QFETCH(QString, prompt);
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"qwen2.5:7b"});
        studio.mac.on("POST", "/api/generate").respondJson(generated("fine"));
        studio.start();
        QCOMPARE(studio.runOne(Tier::local, prompt).content, QStringLiteral("fine"));
        QCOMPARE(studio.mac.requestsTo("/api/generate").first().json().value("prompt").toString(), prompt);
    }

    // The three tiers at once against one server, each with its own request;
    // registering again keeps one adapter per tier; the frontier gets nothing.
    void planOverEveryTier()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"rodozizuvezirer-mac:latest", "qwen2.5:7b"});
        studio.mac.on("POST", "/api/generate").respondJson(generated("same server"));
        studio.start();
        // A second registration must still leave one adapter per tier, which is why three generate
        // requests are expected, not six.
        LaneAdapters::registerAll(studio.coordinator, studio.services());
        QVERIFY(!studio.coordinator.hasAdapter(Tier::frontier));

        // The frontier tier has no adapter, so four tiers ask and three results return.
        const QList<LaneResult> results = studio.run({Tier::bundled, Tier::free, Tier::local, Tier::frontier});
        QCOMPARE(results.size(), 3);
        QList<int> tiers;
        for (const LaneResult &result : results) {
            tiers.append(int(result.tier));
            QCOMPARE(result.content, QStringLiteral("same server"));
        }
        // Results arrive in completion order, so the tiers are sorted before they are compared.
        std::sort(tiers.begin(), tiers.end());
        QCOMPARE(tiers, (QList<int>{int(Tier::bundled), int(Tier::local), int(Tier::free)}));
        QCOMPARE(studio.mac.requestsTo("/api/generate").size(), 3);
    }

    // A model built into the system answers within the tier's own 8 seconds;
    // this machine's Ollama gets as long as any local generation.
    void theBundledTiersDeadlineFollowsTheOnDeviceModel_data()
    {
        QTest::addColumn<bool>("thisMachinesOllama");
        QTest::addColumn<double>("seconds");
        QTest::newRow("this machine's Ollama") << true << 120.0;
        QTest::newRow("a model built into the system") << false << 8.0;
    }
    void theBundledTiersDeadlineFollowsTheOnDeviceModel()
    {
        QFETCH(bool, thisMachinesOllama);
        QFETCH(double, seconds);
        AdapterStudio studio;
        // True uses the real on-device service (120 s for bundled), false the unavailable fake (8
        // s); local and free keep 20 s and 30 s either way.
        studio.start(std::nullopt, thisMachinesOllama);
        QCOMPARE(studio.coordinator.adapterTimeoutSeconds(Tier::bundled), seconds);
        QCOMPARE(studio.coordinator.adapterTimeoutSeconds(Tier::local), 20.0);
        QCOMPARE(studio.coordinator.adapterTimeoutSeconds(Tier::free), 30.0);
    }

    // A server that accepts connections but never replies must end the bundled tier at 8 s, and
    // the open connection must then be closed.
    void tierTimeoutAbortsTheRequest()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.dera2, {"rodozizuvezirer-mac:latest"});
        studio.start(std::nullopt, false);
        // The catalog has its list; now the LAN machine stops answering.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        bool closed = false;
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            QTcpSocket *socket = silent.nextPendingConnection();
            connect(socket, &QTcpSocket::disconnected, &silent, [&closed] { closed = true; });
        });
        TempHome::overrideEndpoint(Endpoints::ollamaDera2,
                                   QStringLiteral("http://127.0.0.2:%1").arg(silent.serverPort()));

        QElapsedTimer clock;
        clock.start();
        const LaneResult result = studio.runOne(Tier::bundled);
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("timeout after 8.0s"));
        // Under 10 s overall: the 8 s deadline plus some slack.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        // The socket closes within 2 s, showing the request is aborted and not left open.
        QTRY_VERIFY_WITH_TIMEOUT(closed, 2000);
    }

    // Destroys services after registration and expects each tier to skip the attempts that need
    // them instead of calling them.
    void goneServicesSkipTheirAttempts()
    {
        AdapterStudio studio;
        AdapterStudio::serveTags(studio.mac, {"rodozizuvezirer-mac:latest", "gpt-oss:20b-cloud"});
        studio.mac.on("POST", "/api/generate").respond(503, "{}");
        studio.serveLMStudio({"m"});
        studio.lmStudio.on("POST", "/v1/chat/completions").respondJson(lmStudioReply("studio"));
        studio.start(QStringLiteral("gpt"));

        // Without Ollama and profiles, bundled falls back to the built-in responder, free has
        // nothing, and local goes to LM Studio; nothing reaches this machine's Ollama.
        studio.ollama.reset();
        studio.profiles.reset();
        QVERIFY(studio.runOne(Tier::bundled).content.startsWith("[lightweight mode] "));
        QCOMPARE(studio.runOne(Tier::free).content, QString());
        QCOMPARE(studio.runOne(Tier::local).content, QStringLiteral("studio"));
        QVERIFY(studio.mac.requestsTo("/api/generate").isEmpty());

        // Once the LM Studio catalog and the bundled service are also gone, bundled and local both
        // give empty content.
        studio.lmCatalog.reset();
        studio.bundled.reset();
        QCOMPARE(studio.runOne(Tier::bundled).content, QString());
        QCOMPARE(studio.runOne(Tier::local).content, QString());
        // Destroying the cluster client as well still leaves local empty.
        studio.cluster.reset();
        QCOMPARE(studio.runOne(Tier::local).content, QString());
    }
};

DZ_TEST(LaneAdaptersTest)
#include "tst_LaneAdapters.moc"
