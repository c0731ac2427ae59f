/*
 * Tests ClusterClient's local behaviour against fake HTTP servers and a temporary resource bundle.
 * ClusterClientTest covers how the agent cast is built from StandardAgents plus soul files, that
 * router calls stay on this machine, how the LLM list merges the Ollama catalog, the LM Studio
 * catalog and FrontierLLMs, and the exact request bodies and error mapping of the direct Ollama,
 * LM Studio and vision calls. initTestCase points every Ollama and LM Studio endpoint at
 * closedPort, so a test reaches a server only where it overrides an endpoint itself.
 * ClusterClientKeyringTest runs against a Secret Service keyring and checks which lane and host
 * pairs need a stored key, and how long the client keeps what the keyring said.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "WireFixtures.h"

#include "Core/KeychainHelper.h"
#include "Core/StandardAgents.h"
#include "Lanes/ClusterClient.h"
#include "Models/FrontierLLMs.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/ResourceBundle.h"
#include "Platform/SecretService.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

using CC = ClusterClient;
using Result = Dazeror::Expected<QString>;

// Builds a soul file: front matter holding the id and any extra lines, then a heading and the
// charter. For example, soul("o", "O keeps watch.") gives "---\nid: o\n---\n# o\nO keeps
// watch.\n".
QByteArray soul(const QString &id, const QString &charter, const QString &frontMatter = {})
{
    return ("---\nid: " + id + "\n" + frontMatter + "---\n# " + id + "\n" + charter + "\n").toUtf8();
}

// Returns the JSON body of the one request the server got. A different count only warns, so the
// comparison that follows reports the mismatch; with no requests it returns an empty object.
QJsonObject onlyBody(const FakeHttpServer &server)
{
    if (server.requests().size() != 1)
        qWarning("expected one request, got %lld", qlonglong(server.requests().size()));
    return server.requests().isEmpty() ? QJsonObject() : server.requests().first().json();
}

QStringList ids(const QList<Agent> &agents)
{
    QStringList list;
    for (const Agent &agent : agents)
        list << agent.id;
    return list;
}

} // namespace

class ClusterClientTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

private slots:
    // Three souls go into the bundle. designer carries a backing model and o has none.
    // companion.md declares the id "Companion", so the agent "companion" ends up with no soul.
    void initTestCase()
    {
        writeFile(m_bundle.filePath("Souls/designer.md"),
                  soul("designer", "Designer makes things.", "backing_model_default: qwen3:8b\n"));
        writeFile(m_bundle.filePath("Souls/o.md"), soul("o", "O keeps watch."));
        // Declares another id: the file name must not matter.
        writeFile(m_bundle.filePath("Souls/companion.md"), soul("Companion", "Wrong case."));
        ResourceBundle::setRoot(m_bundle.path());
        // Every catalog endpoint starts at the closed port, so no test reaches a real server by
        // accident.
        for (const QString &endpoint : {Endpoints::ollamaMac, Endpoints::ollamaWindows, Endpoints::ollamaDera2,
                                        Endpoints::ollamaPeer3, Endpoints::lmStudio})
            TempHome::overrideEndpoint(endpoint, closedPort);
    }

    // Resets the bundle root before m_bundle's directory is removed along with the test object.
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void castFollowsTheSouls()
    {
        // A user soul adds "lex". agents() still lists only the public IDs, yet agent("lex") finds
        // it with its backing model.
        writeFile(QDir(SoulLoader::userSoulsDir()).filePath("lex.md"),
                  soul("lex", "Lex reads the fine print.", "backing_model_default: lex-7b\n"));
        ClusterClient client;
        QCOMPARE(ids(client.agents()), StandardAgents::publicIDs());
        QVERIFY(client.llms().isEmpty());
        QVERIFY(client.isReachable());
        QCOMPARE(client.baseURL(), QUrl("local://dazeror-design"));

        const Agent designer = *client.agent("designer");
        QCOMPARE(designer.charter, std::optional<QString>("Designer makes things."));
        // For this one-line charter, the snippet equals the whole charter.
        QCOMPARE(designer.charterSnippet, std::optional<QString>("Designer makes things."));
        QCOMPARE(designer.backingModel, std::optional<QString>("qwen3:8b"));
        const Agent o = *client.agent("o");
        QCOMPARE(o.charter, std::optional<QString>("O keeps watch."));
        QCOMPARE(o.backingModel, std::nullopt);
        QCOMPARE(client.agent("lex")->backingModel, std::optional<QString>("lex-7b"));
        for (const QString soulless : {"overlord", "companion", "videdi"}) {
            const Agent agent = *client.agent(soulless);
            QVERIFY2(!agent.charter && !agent.charterSnippet && !agent.backingModel, qPrintable(soulless));
        }
        // Everything else of the built-in cast passes through.
        QCOMPARE(client.agent("overlord"), StandardAgents::fallbackBundled().first());

        // Lookup is case-sensitive and covers only the cast: "Designer" is not "designer",
        // reviewer and builder are absent, and an empty id finds nothing.
        for (const QString absent : {"Designer", "reviewer", "builder", ""})
            QCOMPARE(client.agent(absent), std::nullopt);

        // The soul goes away (the folder watch reloads): the next load clears all three fields.
        QVERIFY(QFile::remove(QDir(SoulLoader::userSoulsDir()).filePath("lex.md")));
        // Gives the folder watch up to 10 s to drop lex after its file is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(!SoulLoader::shared().byID().contains("lex"), 10000);
        // Marks the client unreachable and sets an error first, so the test can show that
        // fetchCast resets both.
        client.setIsReachable(false);
        client.setLastError(QStringLiteral("old"));
        QCoro::waitFor(client.fetchCast());
        const Agent lex = *client.agent("lex");
        QVERIFY(!lex.charter && !lex.charterSnippet && !lex.backingModel);
        QVERIFY(client.isReachable());
        QCOMPARE(client.lastError(), std::nullopt);
        QCOMPARE(ids(client.agents()), StandardAgents::publicIDs());
    }

    void routerStandInsChangeOnlyLocalState()
    {
        FakeHttpServer server;
        server.on("POST", "/route").respond(200, "{}");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, server.baseUrl().toString());
        ClusterClient client;
        // fetchAvailability discards the availability set here and leaves it empty.
        client.setAvailability({{"anthropic", true}});
        QCoro::waitFor(client.fetchAvailability());
        QVERIFY(client.availability().isEmpty());

        const auto reply = QCoro::waitFor(client.callAgent("o", "designer", "hi", 5));
        QVERIFY(!reply);
        QCOMPARE(reply.error(), CC::EncapsulatedError::clusterRouteUnavailable().toError());
        // The 50 ms wait shows that no request reached the router server later either.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }

    void rebuildWithoutCatalogs()
    {
        ClusterClient client;
        // With no catalog attached, a rebuild lists only the frontier models.
        client.rebuildLLMs();
        QCOMPARE(client.llms(), FrontierLLMs::all());

        const QList<LLM> custom{FrontierLLMs::all().last()};
        client.setLlms(custom);
        SignalRecorder recorder(&client);
        QCoro::waitFor(client.bootstrap());
        QCoro::waitFor(client.refreshOllamaCatalog());
        // Without catalogs, bootstrap and refresh leave a list set by hand untouched and emit no
        // llmsChanged.
        QCOMPARE(client.llms(), custom);
        QVERIFY(!recorder.names().contains("llmsChanged"));
    }

    void mergesTheCatalogsInOrder()
    {
        FakeHttpServer mac;
        mac.on("GET", "/api/tags").respondFile(wire + "ollama-tags.json");
        FakeHttpServer lmStudio;
        lmStudio.on("GET", "/v1/models").respondFile(wire + "openai-models.json");
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());

        LMStudioCatalogService lmCatalog;
        // Waits until the LM Studio catalog has listed models on its own.
        QTRY_VERIFY(!lmCatalog.discoveredModels().isEmpty());
        auto ollamaCatalog = std::make_unique<OllamaCatalogService>();
        ClusterClient client;
        client.attachOllamaCatalog(ollamaCatalog.get());
        client.attachLMStudioCatalog(&lmCatalog);
        QCoro::waitFor(client.bootstrap());

        const QList<LLM> ollama = ollamaCatalog->discoveredLLMs();
        QVERIFY(!ollama.isEmpty());
        // The merge order is Ollama, then LM Studio, then frontier; bootstrap fetched the tags
        // once.
        QCOMPARE(client.llms(), ollama + lmCatalog.discoveredModels() + FrontierLLMs::all());
        QCOMPARE(mac.requestsTo("/api/tags").size(), 1);

        // The holder does not keep the catalog alive, nor trip over its end.
        ollamaCatalog.reset();
        client.rebuildLLMs();
        QCOMPARE(client.llms(), lmCatalog.discoveredModels() + FrontierLLMs::all());
        QCoro::waitFor(client.refreshOllamaCatalog());
        QCOMPARE(client.llms(), lmCatalog.discoveredModels() + FrontierLLMs::all());
        // Restores the closed port for the tests that follow.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, closedPort);
        TempHome::overrideEndpoint(Endpoints::lmStudio, closedPort);
    }

    void sendsOllamaGenerations_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QVariant>("numCtx");
        QTest::addColumn<QVariant>("numPredict");
        QTest::addColumn<QVariant>("think");
        QTest::addColumn<QVariant>("keepAlive");
        QTest::addColumn<QJsonObject>("sent");
        const QVariant none;
        QTest::newRow("loopback ignores keep-alive")
            << "127.0.0.1" << "127.0.0.1" << none << none << none << QVariant("30m")
            << object(R"({"options": {"num_ctx": 4096, "num_predict": 768}, "keep_alive": "0"})");
        QTest::newRow("localhost with limits")
            << "127.0.0.1" << "localhost" << QVariant(1000) << QVariant(200) << none << none
            << object(R"({"options": {"num_ctx": 1000, "num_predict": 200}, "keep_alive": "0"})");
        QTest::newRow("LAN defaults") << "127.0.0.2" << "127.0.0.2" << none << none << none << none
                                      << object(R"({"options": {"num_ctx": 24576, "num_predict": 2048}})");
        QTest::newRow("LAN keep-alive and think")
            << "127.0.0.2" << "127.0.0.2" << none << none << QVariant(true) << QVariant("5m")
            << object(R"({"options": {"num_ctx": 24576, "num_predict": 2048}, "keep_alive": "5m", "think": true})");
        QTest::newRow("LAN think false") << "127.0.0.2" << "127.0.0.2" << none << none << QVariant(false) << none
                                         << object(R"({"options": {"num_ctx": 24576, "num_predict": 2048},
                                                       "think": false})");
    }
    void sendsOllamaGenerations()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(QVariant, numCtx);
        QFETCH(QVariant, numPredict);
        QFETCH(QVariant, think);
        QFETCH(QVariant, keepAlive);
        QFETCH(QJsonObject, sent);
        // The server binds to address, while host may name it differently, as localhost does, to
        // show that the choice is made from the host name.
        FakeHttpServer server(address);
        QVERIFY(server.isListening());
        server.on("POST", "/api/generate").respondFile(wire + "ollama-generate-final.json");
        ClusterClient client;
        SignalRecorder recorder(&client);
        QUrl base = server.baseUrl();
        // Loopback versus LAN is decided from this host.
        base.setHost(host);

        const Result reply = QCoro::waitFor(client.directOllamaCall(
            base, "llama3.2", "why is the sky blue?", 10,
            numCtx.isValid() ? std::optional(numCtx.toLongLong()) : std::nullopt,
            numPredict.isValid() ? std::optional(numPredict.toLongLong()) : std::nullopt,
            think.isValid() ? std::optional(think.toBool()) : std::nullopt,
            keepAlive.isValid() ? std::optional(keepAlive.toString()) : std::nullopt));

        QVERIFY2(reply, qPrintable(reply.error().description));
        QCOMPARE(reply.value(), QStringLiteral("Three screens: welcome, pick a brain, first brief."));
        // Adds the fields every row shares before comparing the whole body.
        sent.insert("model", "llama3.2");
        sent.insert("prompt", "why is the sky blue?");
        sent.insert("stream", false);
        QCOMPARE(onlyBody(server), sent);
        QCOMPARE(server.requests().first().headers.value("content-type"), QByteArray("application/json"));
        // Direct calls emit no signals on the client.
        QVERIFY(recorder.names().isEmpty());
    }

    void treatsAHostlessBaseAsLAN()
    {
        // A URL with no host gets the LAN defaults and keeps the keep-alive it was given.
        const auto request =
            CC::ollamaGenerationRequest(QUrl("/api"), "m", "p", std::nullopt, std::nullopt, std::nullopt, "1h");
        QCOMPARE(request.options, (CC::OllamaOptions{24576, 2048}));
        QCOMPARE(request.keep_alive, std::optional<QString>("1h"));
    }

    void ollamaReplies()
    {
        FakeHttpServer server;
        // Four answers in order: an HTTP 500, a finished reply with no response field, a number
        // where the response text belongs, and a normal reply.
        auto &route = server.on("POST", "/ollama/api/generate");
        route.respond(500, R"({"error": "model not found"})")
            .respond(200, R"({"model": "m", "done": true})")
            .respond(200, R"({"response": 5})")
            .respond(200, R"({"response": "whole"})");
        ClusterClient client;
        const auto call = [&](const QString &prompt) {
            return QCoro::waitFor(client.directOllamaCall(server.url("/ollama"), "m", prompt, 10));
        };

        const Result failed = call("p");
        QVERIFY(!failed);
        // The 500 becomes a LaneError with domain "Ollama", code 500 and description "HTTP 500";
        // the error body is not used.
        QCOMPARE(failed.error(), (Dazeror::LaneError{"Ollama", 500, "HTTP 500"}));
        // The base URL's path "/ollama" is kept as a prefix to /api/generate.
        QCOMPARE(server.requests().first().path, QStringLiteral("/ollama/api/generate"));

        const Result empty = call("p");
        // A reply without a response field counts as success with empty text.
        QVERIFY(empty);
        QCOMPARE(empty.value(), QString());

        const Result wrongType = call("p");
        QVERIFY(!wrongType);
        QCOMPARE(wrongType.error().domain, CC::decodingDomain);

        // A 1 MiB prompt is sent whole and arrives unchanged.
        const QString large(1024 * 1024, QLatin1Char('q'));
        QCOMPARE(call(large).value(), QStringLiteral("whole"));
        QCOMPARE(server.requests().last().json().value("prompt").toString(), large);
    }

    void sendsLMStudioTurns()
    {
        FakeHttpServer server;
        server.on("POST", "/v1/chat/completions")
            .respondFile(wire + "openai-chat-completion.json")
            .respond(503, "Service Unavailable", "text/plain")
            .respond(200, R"({"choices": []})");
        ClusterClient client;
        const auto call = [&](std::optional<QString> system) {
            return QCoro::waitFor(client.directLMStudioCall(server.baseUrl(), "qwen", "hi", system, 10));
        };

        // An empty system string adds no system message, so the body holds only the user turn.
        const Result first = call(QString());
        // The reply text keeps its leading newlines; it is not trimmed.
        QCOMPARE(first.value(), QStringLiteral("\n\nStart with the empty state, then the first-run card."));
        QCOMPARE(server.requests().first().json(),
                 object(R"({"model": "qwen", "stream": false, "temperature": 0.7,
                            "messages": [{"role": "user", "content": "hi"}]})"));

        const Result unavailable = call(QStringLiteral("be brief"));
        QVERIFY(!unavailable);
        QCOMPARE(unavailable.error(), (Dazeror::LaneError{"LMStudio", 503, "HTTP 503"}));
        // A non-empty system text becomes the first message, with role "system".
        QCOMPARE(server.requests().last().json().value("messages").toArray().first().toObject(),
                 object(R"({"role": "system", "content": "be brief"})"));

        const Result noChoice = call(std::nullopt);
        QVERIFY(noChoice);
        // An empty choices array counts as success with empty text.
        QCOMPARE(noChoice.value(), QString());
    }

    void asksTheVisionModel()
    {
        FakeHttpServer server;
        server.on("POST", "/api/generate")
            .respond(200, R"({"response": "a cat"})")
            .respond(404, R"({"error": "no such model"})")
            .respond(500, "<html>oops</html>", "text/html");
        // The vision call goes to the ollamaMac endpoint and sends the base64 image in "images".
        TempHome::overrideEndpoint(Endpoints::ollamaMac, server.baseUrl().toString());
        ClusterClient client;
        const auto ask = [&] { return QCoro::waitFor(client.visionCall("what is it?", "aGVsbG8=", "llava")); };

        QCOMPARE(ask().value(), QStringLiteral("a cat"));
        QCOMPARE(onlyBody(server), object(R"({"model": "llava", "prompt": "what is it?", "images": ["aGVsbG8="],
                                              "stream": false})"));
        const Result notFound = ask();
        // A 404 counts as success with empty text.
        QVERIFY(notFound);
        QCOMPARE(notFound.value(), QString());
        const Result broken = ask();
        QVERIFY(!broken);
        // A 500 whose body is HTML fails as a decoding error, whereas the generate call maps its
        // 500 to an HTTP LaneError.
        QCOMPARE(broken.error().domain, CC::decodingDomain);
        TempHome::overrideEndpoint(Endpoints::ollamaMac, closedPort);
    }

    void transportFailuresComeBackAsErrors()
    {
        FakeHttpServer silent;
        silent.on("POST", "/api/generate").neverAnswer();
        silent.on("POST", "/v1/chat/completions").neverAnswer();
        ClusterClient client;
        SignalRecorder recorder(&client);

        // A refused connection comes back as the network domain with transportFailedCode and a
        // description that is not empty.
        const Result refused = QCoro::waitFor(client.directOllamaCall(QUrl(closedPort), "m", "p", 5));
        QVERIFY(!refused);
        QCOMPARE(refused.error().domain, CC::networkDomain);
        QCOMPARE(refused.error().code, CC::transportFailedCode);
        QVERIFY(!refused.error().description.isEmpty());

        QElapsedTimer timer;
        timer.start();
        // The silent routes never answer, so a one-second timeout applies to each call. The bound
        // of 5 * 2000 ms (10 s) checks that both calls together gave up well before any long wait.
        const Result ollama = QCoro::waitFor(client.directOllamaCall(silent.baseUrl(), "m", "p", 1));
        const Result lmStudio = QCoro::waitFor(client.directLMStudioCall(silent.baseUrl(), "m", "p", {}, 1));
        QVERIFY(timer.elapsed() < 5 * 2000);
        for (const Result &timedOut : {ollama, lmStudio}) {
            QVERIFY(!timedOut);
            QCOMPARE(timedOut.error().code, CC::timedOutCode);
        }
        // Transport failures reach only the returned values: the client emits no signal and keeps
        // no lastError.
        QVERIFY(recorder.names().isEmpty());
        QCOMPARE(client.lastError(), std::nullopt);
    }
};

DZ_TEST(ClusterClientTest)

// Against the keyring of the test run (scripts/with-keyring).
class ClusterClientKeyringTest : public QObject
{
    Q_OBJECT
    const QStringList m_accounts{"frontier.anthropic", "frontier.openai", "free.ollama-cloud"};
    // Recreated in every init, so each test starts with a fresh key cache.
    std::unique_ptr<CC> m_client;

    // The id is the host's raw value and the other text fields are fixed; only the lane and host
    // vary.
    static LLM model(LLMLane lane, LLMHost host) { return LLM(host.rawValue(), "x", lane, host, "p"); }

    // As a turn sees it: the keyring asked first, then the model judged.
    bool available(const LLM &model)
    {
        // The model must be in the client's list before learnKeys asks the keyring about it.
        m_client->setLlms({model});
        QCoro::waitFor(m_client->learnKeys());
        return m_client->isAvailable(model);
    }

private slots:
    void init()
    {
        // With no keyring on the session bus, the test checks that a keyed host reads as
        // unavailable and a local one as available, all within 3 s, and then skips.
        m_client = std::make_unique<CC>();
        if (!SecretService::isRunning()) {
            // No keyring at all: keyed hosts are unavailable, quickly.
            QElapsedTimer timer;
            timer.start();
            QVERIFY(!available(model(LLMLane::frontier, LLMHost::anthropic)));
            QVERIFY(available(model(LLMLane::frontier, LLMHost::mac)));
            QVERIFY(timer.elapsed() < 3000);
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
        }
        // Deletes every account the tests use, so each test starts with no keys.
        for (const QString &account : m_accounts)
            QVERIFY(KeychainHelper::deleteItem(account));
    }

    void cleanup()
    {
        // The client goes first, then the accounts are deleted again without checking the outcome.
        m_client.reset();
        for (const QString &account : m_accounts)
            KeychainHelper::deleteItem(account);
    }

    // In these rows a key is needed only for a frontier or free lane on a keyed cloud host. The
    // local and studio-free lanes need none even on a keyed host, and this machine, the LAN and
    // the peers need none on any lane.
    void lanesAndHostsWithoutKeys_data()
    {
        QTest::addColumn<LLMLane>("lane");
        QTest::addColumn<LLMHost>("host");
        QTest::addColumn<bool>("available");
        QTest::newRow("local on anthropic") << LLMLane::local << LLMHost::anthropic << true;
        QTest::newRow("studio free on openai") << LLMLane::dazerorFree << LLMHost::openai << true;
        QTest::newRow("frontier on mac") << LLMLane::frontier << LLMHost::mac << true;
        QTest::newRow("frontier on LAN") << LLMLane::frontier << LLMHost::ollamaLocal << true;
        QTest::newRow("free on dera2") << LLMLane::free << LLMHost::ollamaDera2 << true;
        QTest::newRow("free on peer3") << LLMLane::free << LLMHost::ollamaPeer3 << true;
        QTest::newRow("frontier on anthropic") << LLMLane::frontier << LLMHost::anthropic << false;
        QTest::newRow("free on groq") << LLMLane::free << LLMHost::groq << false;
        QTest::newRow("free on ollama cloud") << LLMLane::free << LLMHost::ollamaCloud << false;
    }
    void lanesAndHostsWithoutKeys()
    {
        QFETCH(LLMLane, lane);
        QFETCH(LLMHost, host);
        QFETCH(bool, available);
        QCOMPARE(this->available(model(lane, host)), available);
    }

    void keysUnlockTheirOwnHosts()
    {
        const LLM claude = model(LLMLane::frontier, LLMHost::anthropic);
        const LLM cloud = model(LLMLane::free, LLMHost::ollamaCloud);
        const LLM gpt = model(LLMLane::frontier, LLMHost::openai);

        // One key unlocks only its own host: the first key leaves the cloud Ollama and the other
        // frontier host unavailable.
        QVERIFY(KeychainHelper::set("sk-1", "frontier.anthropic"));
        QVERIFY(available(claude));
        QVERIFY(!available(cloud));
        QVERIFY(!available(gpt));

        QVERIFY(KeychainHelper::set("ollama-key", "free.ollama-cloud"));
        QVERIFY(available(cloud));

        // Deleting the key makes its host unavailable again.
        QVERIFY(KeychainHelper::deleteItem("frontier.anthropic"));
        QVERIFY(!available(claude));
    }

    void anEmptyOrBlankKeyIsNoKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " \t\n ";
    }
    void anEmptyOrBlankKeyIsNoKey()
    {
        QFETCH(QString, key);
        // Storing the key succeeds, but an empty or whitespace-only value counts as no key.
        QVERIFY(KeychainHelper::set(key, "frontier.anthropic"));
        QVERIFY(!available(model(LLMLane::frontier, LLMHost::anthropic)));
    }

    // What the keyring said is kept: a key written behind the helper's back
    // goes unseen until the helper writes or deletes a key.
    void answersLastUntilTheHelperChangesAKey()
    {
        const LLM claude = model(LLMLane::frontier, LLMHost::anthropic);
        QVERIFY(!available(claude));
        // Writes the item straight to the keyring under the helper's own service and account,
        // bypassing the helper.
        const SecretService::Attributes item{{"service", KeychainHelper::service()}, {"account", "frontier.anthropic"}};
        QCOMPARE(SecretService::store(item, "elsewhere", "sk-elsewhere"), SecretService::Status::ok);
        // The earlier answer is kept, so the key written this way goes unseen.
        QVERIFY(!available(claude));

        QVERIFY(KeychainHelper::set("sk-setup", "frontier.anthropic"));
        // Writing through the helper drops the cached answer, but the key is read again only by
        // the next learnKeys inside available().
        QVERIFY(!m_client->isAvailable(claude)); // forgotten at once, not yet read again
        QVERIFY(available(claude));
    }
};

DZ_TEST(ClusterClientKeyringTest)
#include "tst_ClusterClient.moc"
