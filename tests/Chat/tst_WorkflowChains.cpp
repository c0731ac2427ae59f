/*
 * Checks skill workflow chains run through ChatViewModel::runWorkflowChain. These tests cover
 * picking one model lane from the catalog, passing the last model text into each prompt, falling
 * back to composed offline texts, request bodies, cancellation, per-step deadlines, and partners
 * deleted mid-run. initTestCase writes two soul files into a temporary bundle that the shared
 * SoulLoader reads. Each test then gets a fresh ChainRig with fake HTTP servers for this machine
 * and a LAN machine. Prompts are read back from the generate requests those servers record.
 */
#include "MeetingRig.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;
using Step = ChatViewModel::WorkflowStep;
using Results = QList<WorkflowStepResult>;

// Ends every offline text that a step gets when no model answers.
const QString connectTail = QStringLiteral(". Connect a model lane to run this step live.");

struct ChainRig
{
    OllamaPair ollama;
    ClusterClient cluster;
    std::unique_ptr<ChatViewModel> chat = std::make_unique<ChatViewModel>(cluster);
    DazerorConversationStore store;
    // The catalog is held in a unique_ptr, like chat, so that a test can delete it while a chain
    // is running.
    std::unique_ptr<OllamaCatalogService> catalog = std::make_unique<OllamaCatalogService>();

    explicit ChainRig(SoulLoader &souls)
    {
        chat->setSoulLoader(&souls);
        chat->attachConversationStore(&store);
        chat->attachOllamaCatalog(catalog.get());
    }

    // Starts the chain and blocks in QCoro::waitFor until the task finishes. The deadline bounds
    // each step's request, as the silent-server row relies on.
    Results run(const QString &goal, const QList<Step> &steps, CancelToken cancel = {},
                std::chrono::milliseconds deadline = 2s)
    {
        auto task = chat->runWorkflowChain(goal, steps, cancel, deadline);
        return QCoro::waitFor(task);
    }

    // Gives the "prompt" field of every generate request the server received, in arrival order.
    QStringList prompts(FakeHttpServer &server) const
    {
        QStringList texts;
        for (const FakeHttpServer::Request &request : ollama.generated(server))
            texts << request.json().value("prompt").toString();
        return texts;
    }
};

// Prefixes each output with whether a model produced it, so that a whole chain can be compared in
// one list.
QStringList outputs(const Results &results)
{
    QStringList texts;
    for (const WorkflowStepResult &result : results)
        texts << (result.viaLLM ? "live: " : "offline: ") + result.output;
    return texts;
}

LLM model(const QString &name, LLMHost host, LLMLane lane = LLMLane::local)
{
    // The id joins name and host, so the same model name listed on two hosts stays distinct.
    return LLM(name + host.rawValue(), name, lane, host, QStringLiteral("p"));
}

} // namespace

// Skill workflow chains: one lane for the chain, each step fed the last
// model text, composed texts where no model answers, and nothing in the chat.
class WorkflowChainsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;
    std::unique_ptr<SoulLoader> m_souls;
    std::unique_ptr<ChainRig> rig;

    // Dereferences the optional prompt, which initTestCase checks is present.
    QString designerSystem() const { return *m_souls->fullSystemPrompt("designer", 12000); }

private slots:
    void initTestCase()
    {
        // The designer soul has no title, so its offline text falls back to "Designer (agent)".
        // The lead soul's title produces "Lead Designer (Lead Designer)".
        writeFile(m_bundle.filePath("Souls/designer.md"),
                  "---\nid: designer\n---\n# Designer\nDesigns screens with care.\n");
        writeFile(m_bundle.filePath("Souls/lead.md"),
                  "---\nid: lead\ntitle: Lead Designer\n---\n# Lead\nLeads the design.\n");
        // Points resource lookups at the temporary bundle before the SoulLoader is made.
        // cleanupTestCase clears it again.
        ResourceBundle::setRoot(m_bundle.path());
        m_souls = std::make_unique<SoulLoader>();
        QVERIFY(m_souls->fullSystemPrompt("designer", 12000));
        QVERIFY(!m_souls->title("designer"));
        QCOMPARE(m_souls->title("lead").value_or(QString()), "Lead Designer");
    }
    void cleanupTestCase()
    {
        m_souls.reset();
        ResourceBundle::setRoot({});
    }
    void init() { rig = std::make_unique<ChainRig>(*m_souls); }
    void cleanup() { rig.reset(); }

    // A lane is written as a host tag (mac or lan) and a model name. The rows show the rules:
    // frontier-lane or frontier-host models are never chosen, and this machine beats the LAN
    // whatever the list order. Within one host, catalog order decides, a cloud host is reached
    // through the LAN server's URL, and the model name is cut at its first blank.
    void laneRules_data()
    {
        QTest::addColumn<QList<LLM>>("models");
        QTest::addColumn<QString>("lane"); // "<host tag> <model>", "" for none

        QTest::newRow("nothing") << QList<LLM>{} << "";
        QTest::newRow("only frontier models")
            << QList<LLM>{model("claude", LLMHost::anthropic, LLMLane::frontier),
                          model("gpt", LLMHost::openai, LLMLane::frontier)}
            << "";
        QTest::newRow("LAN before this machine")
            << QList<LLM>{model("big:70b", LLMHost::ollamaLocal), model("small:3b", LLMHost::mac)} << "mac small:3b";
        QTest::newRow("two here: catalog order")
            << QList<LLM>{model("gpt", LLMHost::openai), model("b:1b", LLMHost::mac), model("a:1b", LLMHost::mac)}
            << "mac b:1b";
        QTest::newRow("frontier first, then LAN")
            << QList<LLM>{model("claude", LLMHost::anthropic), model("cloud:1b", LLMHost::ollamaCloud),
                          model("lan:1b", LLMHost::ollamaLocal)}
            << "lan cloud:1b";
        QTest::newRow("name up to its first blank")
            << QList<LLM>{model("qwen2.5:7b (4-bit) q", LLMHost::mac)} << "mac qwen2.5:7b";
    }
    void laneRules()
    {
        QFETCH(QList<LLM>, models);
        QFETCH(QString, lane);
        const std::optional<SkillWorkflowChain::Lane> chosen = SkillWorkflowChain::bestRunnableLane(models);
        if (lane.isEmpty()) {
            QVERIFY(!chosen);
            return;
        }
        QVERIFY(chosen);
        const QString host = lane.section(' ', 0, 0);
        // Only the authority is compared, since the two fake servers differ only in address.
        const QUrl expectedURL = host == "mac" ? rig->ollama.mac->baseUrl() : rig->ollama.lan->baseUrl();
        QCOMPARE(chosen->url.authority(), expectedURL.authority());
        // Taking section 1 onward keeps the whole model name after the host tag.
        QCOMPARE(chosen->model, lane.section(' ', 1));
    }

    // Steps run one after another; a failed step passes nothing on.
    void chainFeedsTheLastModelText()
    {
        // Both hosts list a model, but this machine's lane wins. Its three scripted answers are a
        // success, a 500 error and a success, each delayed by 150 ms.
        rig->ollama.list(*rig->catalog, {{"lan", {"big:70b"}}, {"mac", {"small:3b"}}});
        rig->ollama.mac->on("POST", "/api/generate")
            .respond(200, generateReply("  Wireframe of three screens.\n"))
            .after(150ms)
            .respond(500, "{}")
            .after(150ms)
            .respond(200, generateReply("Copy for the screens."))
            .after(150ms);
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, rig->chat.get(),
                         [&](const FakeHttpServer::Request &) { arrivals << clock.elapsed(); });
        const qsizetype messagesBefore = rig->chat->messages().size();

        // The goal is trimmed to "a landing page". Step 2 gets the 500 and so an offline text.
        // Step 3 still receives step 1's trimmed output, because a failed step passes nothing on.
        const Results results = rig->run("  a landing page \n",
                                         {{"designer", "Wireframe"}, {"lead", "Review"}, {"zeta", "Copy"}});

        QCOMPARE(outputs(results),
                 (QStringList{"live: Wireframe of three screens.",
                              "offline: Lead Designer (Lead Designer) would handle “Review” for a landing page"
                                  + connectTail,
                              "live: Copy for the screens."}));
        QCOMPARE(results.at(1).agentID, "lead");
        QCOMPARE(results.at(1).title, "Review");
        QVERIFY(results.at(0).id != results.at(2).id);
        QVERIFY(rig->ollama.generated(*rig->ollama.lan).isEmpty());

        const QStringList prompts = rig->prompts(*rig->ollama.mac);
        QCOMPARE(prompts.size(), 3);
        // The first prompt has no PREVIOUS STEP OUTPUT line. An id with no soul, like "zeta", gets
        // "You are Zeta." as its system text.
        QCOMPARE(prompts.at(0), designerSystem()
                                    + "\n\nWORKFLOW GOAL: a landing page\n\nYOUR TASK (Wireframe): contribute your "
                                      "part of this workflow concretely. Output only your contribution.");
        QCOMPARE(prompts.at(1), *m_souls->fullSystemPrompt("lead", 12000)
                                    + "\n\nWORKFLOW GOAL: a landing page\nPREVIOUS STEP OUTPUT:\nWireframe of three "
                                      "screens.\n\nYOUR TASK (Review): contribute your part of this workflow "
                                      "concretely. Output only your contribution.");
        QCOMPARE(prompts.at(2), "You are Zeta.\n\nWORKFLOW GOAL: a landing page\nPREVIOUS STEP OUTPUT:\nWireframe "
                                "of three screens.\n\nYOUR TASK (Copy): contribute your part of this workflow "
                                "concretely. Output only your contribution.");
        // Each request went out only after the previous one was answered.
        QCOMPARE(arrivals.size(), 3);
        // 140 ms rather than 150 ms leaves room for timer slack while still showing that no
        // request overlapped another.
        QVERIFY(arrivals.at(1) - arrivals.at(0) >= 140);
        QVERIFY(arrivals.at(2) - arrivals.at(1) >= 140);

        // The chain stands apart from the conversation.
        QCOMPARE(rig->chat->messages().size(), messagesBefore);
        QVERIFY(!rig->chat->isSending());
        // The session file is empty or absent, so nothing was persisted.
        QCOMPARE(QFileInfo(rig->store.sessionPath()).size() > 0, false);
    }

    void requestBodies_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("keepAlive");
        // Requests to this machine ask for a 4096 context and keep_alive "0". LAN requests ask for
        // 24576 and "30m". Both cap output at 700 tokens and never send "think".
        QTest::newRow("this machine") << "mac" << 4096 << "0";
        QTest::newRow("LAN machine") << "lan" << 24576 << "30m";
    }
    void requestBodies()
    {
        QFETCH(QString, host);
        QFETCH(int, context);
        QFETCH(QString, keepAlive);
        rig->ollama.list(*rig->catalog, {{host, {"m:1b"}}});
        FakeHttpServer &server = host == "mac" ? *rig->ollama.mac : *rig->ollama.lan;
        server.on("POST", "/api/generate").respond(200, generateReply("ok"));
        const Results results = rig->run("g", {{"designer", "t"}});
        QCOMPARE(outputs(results), QStringList{"live: ok"});
        const QList<FakeHttpServer::Request> requests = rig->ollama.generated(server);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, "POST");
        QCOMPARE(requests.at(0).headers.value("content-type"), "application/json");
        const QJsonObject body = requests.at(0).json();
        QCOMPARE(body.value("model").toString(), "m:1b");
        QCOMPARE(body.value("stream"), QJsonValue(false));
        QCOMPARE(body.value("options").toObject(), (QJsonObject{{"num_ctx", context}, {"num_predict", 700}}));
        QCOMPARE(body.value("keep_alive").toString(), keepAlive);
        QVERIFY(!body.contains("think"));
    }

    // Whatever goes wrong with a step's request, that step gets its text and
    // the next step tries the lane again.
    void failedRepliesFallBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        using Kind = FakeHttpServer::Behaviour::Kind;
        // In each row a good answer comes first, then the broken one for step B, then a good
        // answer for step C.
        QTest::newRow("white space") << int(Kind::Respond) << 200 << generateReply(" \n\t ");
        QTest::newRow("no response") << int(Kind::Respond) << 200 << QByteArray(R"({"done":true})");
        QTest::newRow("only error") << int(Kind::Respond) << 200 << QByteArray(R"({"error":"no such model"})");
        QTest::newRow("response not text") << int(Kind::Respond) << 200 << QByteArray(R"({"response": 7})");
        QTest::newRow("not JSON") << int(Kind::Respond) << 200 << QByteArray("<html>");
        QTest::newRow("404") << int(Kind::Respond) << 404 << generateReply("lost");
        QTest::newRow("closed") << int(Kind::Close) << 200 << QByteArray();
        QTest::newRow("silent") << int(Kind::Silent) << 200 << QByteArray();
    }
    void failedRepliesFallBack()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        rig->ollama.list(*rig->catalog, {{"mac", {"m:1b"}}});
        auto &route = rig->ollama.mac->on("POST", "/api/generate");
        route.respond(200, generateReply("first"));
        using Kind = FakeHttpServer::Behaviour::Kind;
        // The network layer resends once on a dropped kept-alive connection,
        // so a broken answer is played twice.
        if (Kind(kind) == Kind::Garbage)
            route.garbage(body).garbage(body);
        else if (Kind(kind) == Kind::Close)
            route.closeWithoutAnswer().closeWithoutAnswer();
        else if (Kind(kind) == Kind::Silent)
            route.neverAnswer();
        else
            route.respond(status, body);
        route.respond(200, generateReply("third"));

        // An empty goal becomes "Produce a useful design deliverable.". Resends can make the
        // server see more than three prompts, so the check below looks only at the last one.
        const Results results = rig->run("", {{"designer", "A"}, {"designer", "B"}, {"designer", "C"}}, {}, 300ms);

        QCOMPARE(outputs(results),
                 (QStringList{"live: first", "offline: Designer (agent) would handle “B” for this workflow" + connectTail,
                              "live: third"}));
        const QStringList prompts = rig->prompts(*rig->ollama.mac);
        QVERIFY(prompts.size() >= 3);
        QVERIFY(prompts.constLast().contains("WORKFLOW GOAL: Produce a useful design deliverable.\nPREVIOUS STEP "
                                       "OUTPUT:\nfirst\n\nYOUR TASK (C)"));
    }

    void fallbackTexts_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("goal");
        QTest::addColumn<QString>("text");
        // Without a soul, the name is the agent id with the first letter of each blank-separated
        // word capitalised; hyphens do not split words. A blank goal becomes "this workflow", and
        // an empty id leaves the name empty.
        QTest::newRow("built-in title") << "designer" << "Wireframe" << "a landing page"
                                        << "Designer (agent) would handle “Wireframe” for a landing page" + connectTail;
        QTest::newRow("soul title") << "lead" << "Wireframe" << "a landing page"
                                    << "Lead Designer (Lead Designer) would handle “Wireframe” for a landing page"
                                           + connectTail;
        QTest::newRow("unknown id, blank goal") << "zeta" << "Plan" << "   "
                                                << "Zeta (agent) would handle “Plan” for this workflow" + connectTail;
        QTest::newRow("words capitalised") << "zeta bot-x" << "" << "\n\n"
                                           << "Zeta Bot-x (agent) would handle “” for this workflow" + connectTail;
        QTest::newRow("empty id") << "" << "T" << "g" << " (agent) would handle “T” for g" + connectTail;
    }
    void fallbackTexts()
    {
        QFETCH(QString, agent);
        QFETCH(QString, title);
        QFETCH(QString, goal);
        QFETCH(QString, text);
        // With no catalog there is no lane, so every step gets its offline text.
        rig->chat->attachOllamaCatalog(nullptr); // no catalog: no lane
        const Results results = rig->run(goal, {{agent, title}});
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).output, text);
        QVERIFY(!results.at(0).viaLLM);
        QCOMPARE(results.at(0).agentID, agent);
        QCOMPARE(results.at(0).title, title);
    }

    void noStepsAndManySteps()
    {
        rig->ollama.list(*rig->catalog, {{"mac", {"m:1b"}}});
        rig->ollama.mac->on("POST", "/api/generate").respond(200, generateReply("ok"));
        // An empty step list returns no results and sends no request.
        QVERIFY(rig->run("g", {}).isEmpty());
        QVERIFY(rig->ollama.generated(*rig->ollama.mac).isEmpty());

        QList<Step> steps;
        for (int i = 0; i < 100; ++i)
            steps << Step{i % 2 ? QString() : QStringLiteral("designer"), QString::number(i)};
        // A goal of only newlines falls back to the default goal.
        const Results results = rig->run("\n\n", steps);
        QCOMPARE(results.size(), 100);
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(results.at(i).title, QString::number(i));
            QVERIFY(results.at(i).viaLLM);
        }
        QStringList prompts = rig->prompts(*rig->ollama.mac);
        QCOMPARE(prompts.size(), 100);
        QVERIFY(prompts.at(1).startsWith("You are .\n\nWORKFLOW GOAL: Produce a useful design deliverable.\n"));
        QVERIFY(prompts.at(99).endsWith("\nPREVIOUS STEP OUTPUT:\nok\n\nYOUR TASK (99): contribute your part of this "
                                        "workflow concretely. Output only your contribution."));

        // A 1 MiB goal is passed into the prompt whole.
        const QString hugeGoal(1 << 20, 'g');
        const Results huge = rig->run(hugeGoal, {{"zeta", "A"}, {"zeta", "B"}});
        QCOMPARE(outputs(huge), (QStringList{"live: ok", "live: ok"}));
        prompts = rig->prompts(*rig->ollama.mac);
        // 100 prompts from the earlier chain plus 2 from this one.
        QCOMPARE(prompts.size(), 102);
        QVERIFY(prompts.at(101).startsWith("You are Zeta.\n\nWORKFLOW GOAL: " + hugeGoal + "\nPREVIOUS STEP"));
    }

    // Reachability is not read: a listed model on a server gone quiet is still
    // the lane, and each refused step gets its text.
    void unreachableLaneStillChosen()
    {
        rig->ollama.list(*rig->catalog, {{"mac", {"m:1b"}}, {"lan", {"big:70b"}}});
        // This machine's server is gone, yet its listed model is still the lane. Both steps go
        // offline and the LAN is never asked.
        rig->ollama.mac.reset();
        rig->ollama.lan->on("POST", "/api/generate").respond(200, generateReply("lan"));
        const Results results = rig->run("g", {{"designer", "A"}, {"lead", "B"}});
        QCOMPARE(results.size(), 2);
        QVERIFY(!results.at(0).viaLLM);
        QVERIFY(!results.at(1).viaLLM);
        QVERIFY(rig->ollama.generated(*rig->ollama.lan).isEmpty());
    }

    void cancelledAfterTheFirstStep()
    {
        rig->ollama.list(*rig->catalog, {{"mac", {"m:1b"}}});
        // The second answer is held for 5 seconds. The chain must return well before that once it
        // is cancelled.
        rig->ollama.mac->on("POST", "/api/generate")
            .respond(200, generateReply("one"))
            .respond(200, generateReply("two"))
            .after(5s);
        CancelToken cancel;
        // Cancels as soon as the second request arrives, which is while step B is waiting.
        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, rig->chat.get(), [&] {
            if (rig->ollama.generated(*rig->ollama.mac).size() == 2)
                cancel.cancel();
        });
        QElapsedTimer timer;
        timer.start();
        const Results results = rig->run("g", {{"designer", "A"}, {"designer", "B"}, {"designer", "C"}}, cancel, 10s);
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(outputs(results).mid(0, 1), QStringList{"live: one"});
        QVERIFY(!results.at(1).viaLLM);
        QVERIFY(!results.at(2).viaLLM);
        // Step C is never requested after the cancel.
        QCOMPARE(rig->ollama.generated(*rig->ollama.mac).size(), 2);
    }

    // The chain keeps the lane it chose when the catalog goes, and ends
    // without the engine when the engine goes.
    void partnersDeletedMidChain_data()
    {
        QTest::addColumn<bool>("deleteEngine");
        QTest::newRow("catalog deleted") << false;
        QTest::newRow("engine deleted") << true;
    }
    void partnersDeletedMidChain()
    {
        QFETCH(bool, deleteEngine);
        rig->ollama.list(*rig->catalog, {{"mac", {"m:1b"}}});
        // The first request deletes a partner. Losing the catalog keeps the chosen lane, so all
        // three steps go live. Losing the engine makes the remaining steps offline after that
        // single request.
        rig->ollama.mac->on("POST", "/api/generate").respond(200, generateReply("ok")).after(100ms);
        QObject::connect(rig->ollama.mac.get(), &FakeHttpServer::requestReceived, rig->ollama.mac.get(), [&] {
            if (deleteEngine)
                rig->chat.reset();
            else
                rig->catalog.reset();
        });
        auto task = rig->chat->runWorkflowChain("g", {{"designer", "A"}, {"designer", "B"}, {"designer", "C"}}, {},
                                                2s);
        const Results results = QCoro::waitFor(task);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).viaLLM, true);
        QCOMPARE(results.at(2).viaLLM, !deleteEngine);
        QCOMPARE(rig->ollama.generated(*rig->ollama.mac).size(), deleteEngine ? 1 : 3);
    }
};

DZ_TEST(WorkflowChainsTest)

#include "tst_WorkflowChains.moc"
