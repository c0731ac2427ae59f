/*
 * Drives the chat view model's multi-model send against fake Ollama servers, one per host tag, and
 * checks the replies, the status trail, the request timing and the captured turns. MultiRig builds
 * a temporary resource bundle that holds the studio's prompt folders and a three-entry catalog,
 * and points ResourceBundle at it. It wires the view model to a three-model cluster, the catalog
 * services and a capture fake, and records every status change and every request arrival with its
 * offset from the send. Each test scripts the fake routes, calls send (which blocks until the
 * coroutine ends) and inspects the rig.
 */
#include "OllamaFleetFakes.h"

#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

using Message = ChatViewModel::Message;

// The merging model (it alone has the reasoning tag) and two more, each on a
// LAN machine that is asked directly, so a failing lane fails alone.
const LLM reasoner(QStringLiteral("dera2:deepseek-r1:7b"), QStringLiteral("deepseek-r1:7b"), LLMLane::free,
                   LLMHost::ollamaDera2, QStringLiteral("ollama"));
const LLM coder(QStringLiteral("peer3:qwen2.5:14b"), QStringLiteral("qwen2.5:14b"), LLMLane::local,
                LLMHost::ollamaPeer3, QStringLiteral("ollama"));
const LLM writer(QStringLiteral("windows:llama3.1:8b"), QStringLiteral("llama3.1:8b"), LLMLane::dazerorFree,
                 LLMHost::ollamaLocal, QStringLiteral("ollama"));

// Written into the bundle as ModelCatalog.json. The capability tags are what the merge tests lean
// on: only the first entry carries the reasoning tag, so that model is the one asked to merge.
const QByteArray catalogJSON = R"({"entries": [
    {"id": "deepseek-r1:7b", "display_name": "DeepSeek R1", "capability_tags": ["reasoning", "general"]},
    {"id": "qwen2.5:14b", "display_name": "Qwen", "capability_tags": ["code"]},
    {"id": "llama3.1:8b", "display_name": "Llama", "capability_tags": ["general"]}]})";

// Copies only the top-level files of the folder, not subfolders. mkpath creates the target first
// so each copy has somewhere to land. QFile::copy does not overwrite a file that already exists at
// the target.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(entry.filePath(), QDir(to).filePath(entry.fileName()));
}

// True when every value of wanted appears in all in the same order, with other values allowed in
// between. For example, wanted {a, c} in {a, b, c} moves at to 2 and matches, while {c, a} stops
// at 1 and fails. An empty wanted always matches, because at starts equal to its size.
bool isSubsequence(const QStringList &wanted, const QStringList &all)
{
    qsizetype at = 0;
    for (const QString &value : all) {
        if (at < wanted.size() && value == wanted.at(at))
            ++at;
    }
    return at == wanted.size();
}

// Owns everything one multi-model test needs. The view model exists only between the constructor
// and the rig's destruction, and tests reach all fakes through these fields.
struct MultiRig
{
    // Holds the copied prompt folders and the catalog file. ResourceBundle reads from here until
    // the destructor points it elsewhere.
    QTemporaryDir bundle;
    OllamaFleet fleet;
    ClusterClient cluster;
    OllamaCatalogService ollama;
    // Created only after ModelCatalog.json has been written into the bundle.
    std::unique_ptr<ModelCatalogService> catalog;
    std::unique_ptr<ChatViewModel> chat;
    FakeCaptureService capture;
    QStringList statuses;
    // Started by send, so every offset in arrivals counts from the start of the send.
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> arrivals; // "<host> <model>" and ms since the send began

    // The steps run in a fixed order. The bundle root is set and the catalog file is written
    // before the catalog service is made. The static quarantine is cleared before the view model
    // is built. Listeners are connected last, so they see only the test's own send.
    MultiRig()
    {
        // The studio's own texts the turn reads, beside the test's catalog.
        for (const QString folder : {"DesignerArtifacts", "ChatPrompts"})
            copyFolder(ResourceBundle::path(folder), bundle.filePath(folder));
        // From here on, resource lookups resolve inside the temporary bundle rather than the real
        // one.
        ResourceBundle::setRoot(bundle.path());
        QFile file(bundle.filePath("ModelCatalog.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(catalogJSON);
        file.close();
        catalog = std::make_unique<ModelCatalogService>();
        // The quarantine is static and outlives each rig. Without this, a model marked broken in
        // an earlier test could change this test's picks.
        ChatViewModel::clearQuarantine();
        cluster.setLlms({reasoner, coder, writer});
        chat = std::make_unique<ChatViewModel>(cluster);
        // The deadline of 30 s and the clear delays of 20 s sit above every scripted fake delay
        // except the stop test's 20 s replies, which are cancelled. No lane hits the deadline, and
        // the status line is not cleared while a test is still reading it.
        ChatViewModel::DispatchTimings timings;
        timings.requestDeadline = 30s;
        timings.quickStatusClear = 20s;
        timings.fallbackStatusClear = 20s;
        chat->setDispatchTimings(timings);
        chat->attachOllamaCatalog(&ollama);
        chat->attachModelCatalog(catalog.get());
        chat->attachCaptureService(&capture);
        // Appends each status value, or <absent> when it is cleared. Tests check the order of
        // steps with isSubsequence, so extra values in between do no harm.
        QObject::connect(chat.get(), &ChatViewModel::multiModelStatusChanged, chat.get(),
                         [this] { statuses << chat->multiModelStatus().value_or("<absent>"); });
        // Covers all four host tags. Each entry is the tag, a space and the request's model field.
        // Because the view model is the context object, the connections end when it is destroyed.
        for (const QString tag : {"mac", "windows", "dera2", "peer3"}) {
            QObject::connect(&fleet.server(tag), &FakeHttpServer::requestReceived, chat.get(),
                             [this, tag](const FakeHttpServer::Request &request) {
                                 arrivals.append({tag + ' ' + request.json().value("model").toString(),
                                                  clock.elapsed()});
                             });
        }
    }
    // Moves ResourceBundle off the temporary folder before QTemporaryDir deletes it, so later
    // tests do not read a removed path.
    ~MultiRig() { ResourceBundle::setRoot({}); }

    // Route for that host's generate endpoint. Chained respond calls answer successive requests:
    // the merge tests use the second one for the merge request.
    FakeHttpServer::Route &generate(const QString &tag) { return fleet.server(tag).on("POST", "/api/generate"); }
    // Sets the picks, starts the clock and blocks on the coroutine. When this returns, the send is
    // over and every message, status and arrival is in place.
    void send(const QStringList &ids, const QString &prompt, CancelToken cancel = {})
    {
        chat->setSelectedLLMIDs(ids);
        clock.start();
        QCoro::waitFor(chat->performMultiModelSend(prompt, cancel));
    }
    QStringList authors() const
    {
        QStringList result;
        for (const Message &message : chat->messages())
            result << message.author();
        return result;
    }
    // Needs at least one generate request to that host to have arrived, because constLast is taken
    // on the list.
    QJsonObject lastRequestTo(const QString &tag) { return fleet.server(tag).requestsTo("/api/generate").constLast().json(); }
};

} // namespace

// Picks that do not make a fan-out: too few known models, or no catalog.
class MultiModelFewPicksTest : public QObject
{
    Q_OBJECT
private slots:
    // The author column is the expected reply author. An empty author means no message at all and
    // no request to the coder's host.
    void singleModelReplies_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("catalogLinked");
        QTest::addColumn<QString>("author"); // "" for no reply
        // The id not in the cluster is dropped. One pick remains, so no fan-out happens and the
        // coder answers alone.
        QTest::newRow("one of two known") << QStringList{"gone:model", coder.id} << true << coder.name;
        QTest::newRow("none known") << QStringList{"gone:a", "gone:b"} << true << "";
        // With the model catalog detached, even three known picks do not fan out. The first pick,
        // the coder, answers.
        QTest::newRow("no catalog") << QStringList{coder.id, reasoner.id, writer.id} << false << coder.name;
    }
    void singleModelReplies()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, catalogLinked);
        QFETCH(QString, author);
        MultiRig rig;
        if (!catalogLinked)
            rig.chat->attachModelCatalog(nullptr);
        rig.generate("peer3").respond(200, ollamaReplyBody("plain answer"));
        // A design request to the designer: an ordinary reply would get the
        // substitute page, this one comes as it is.
        rig.send(ids, QStringLiteral("design a landing page"));

        // The single-model path leaves no error and captures no turn in any of the three rows.
        QVERIFY(!rig.chat->lastError());
        QVERIFY(rig.capture.turns.isEmpty());
        if (author.isEmpty()) {
            QVERIFY(rig.chat->messages().isEmpty());
            QVERIFY(rig.fleet.server("peer3").requests().isEmpty());
            return;
        }
        QCOMPARE(rig.chat->messages().size(), 1);
        const Message &reply = rig.chat->messages().constFirst();
        QCOMPARE(reply.author(), author);
        QCOMPARE(reply.body(), QStringLiteral("plain answer"));
        // The lone reply keeps the coder's own accent and carries no breakdown line, unlike a
        // merged reply.
        QCOMPARE(reply.accent(), coder.accentColor());
        QVERIFY(!reply.multiModelBreakdown());
        QVERIFY(rig.fleet.server("dera2").requests().isEmpty());
    }

    // A 500 from the only remaining pick becomes one system error message. lastError holds just
    // the short form, HTTP 500.
    void singleModelFailure()
    {
        MultiRig rig;
        rig.generate("peer3").respond(500, "{}");
        rig.send({"gone:model", coder.id}, QStringLiteral("hi"));
        QCOMPARE(rig.chat->messages().size(), 1);
        const Message &error = rig.chat->messages().constFirst();
        QCOMPARE(error.author(), QStringLiteral("system"));
        QVERIFY(error.isError());
        // The server answered with an error: what failed and what to do.
        QCOMPARE(error.body(),
                 QStringLiteral("The model server failed (HTTP 500) — try again, or check the local model in Setup."));
        QCOMPARE(rig.chat->lastError(), std::optional<QString>(QStringLiteral("HTTP 500")));
    }
};

// Lanes side by side, merged by the reasoning model.
class MultiModelFanOutTest : public QObject
{
    Q_OBJECT
private slots:
    // The coder lane is held for 2 s, so the merge request, which needs both lane answers, cannot
    // reach the merging host much before 2 s. The reasoner lane finishes first.
    void mergedReply()
    {
        MultiRig rig;
        // The target agent reappears later as the captured turn's agent.
        rig.chat->setTargetAgent(QStringLiteral("builder"));
        rig.generate("dera2").respond(200, ollamaReplyBody("reasoned")).after(1000ms)
            .respond(200, ollamaReplyBody("merged answer"));
        rig.generate("peer3").respond(200, ollamaReplyBody("coded")).after(2000ms);
        rig.send({coder.id, reasoner.id}, QStringLiteral("hello there"));

        // The author shows how many lane answers went into the merge, here both of them.
        QCOMPARE(rig.authors(), QStringList{"Dazeror · 2 models"});
        const Message &reply = rig.chat->messages().constFirst();
        QCOMPARE(reply.body(), QStringLiteral("merged answer"));
        // A merged reply takes the merging model's accent, not the accent of the lane that
        // answered first.
        QCOMPARE(reply.accent(), reasoner.accentColor());
        QVERIFY(!reply.isError());
        // Finishing order: the faster lane first.
        QVERIFY2(QRegularExpression(QStringLiteral("^2 lanes · deepseek-r1 \\d+\\.\\ds · qwen2\\.5 \\d+\\.\\ds$"))
                     .match(reply.multiModelBreakdown().value_or(""))
                     .hasMatch(),
                 qPrintable(reply.multiModelBreakdown().value_or("<none>")));

        // The expected merge prompt. The lane sections appear in the same order as in the
        // breakdown line, not in the order of the picks. The test uses contains, so text framed
        // around this passage is allowed.
        const QString synthesis = QStringLiteral(
            "You are synthesizing responses from 2 specialist models that each addressed part of the user's "
            "request.\n\nOriginal user request: hello there\n\n## deepseek-r1:7b (specialized in general)\nreasoned\n\n"
            "## qwen2.5:14b (specialized in general)\ncoded\n\nProduce a single unified response combining the "
            "strongest passages. Don't repeat content. Don't mention the specialist models by name. Match the "
            "user's tone.");
        QVERIFY(rig.lastRequestTo("dera2").value("prompt").toString().contains(synthesis));

        // The lanes were in flight together: the second asked before the first
        // could have answered. The merge began after the last answer.
        QCOMPARE(rig.arrivals.size(), 3);
        QVERIFY(rig.arrivals.at(1).second - rig.arrivals.at(0).second < 1000);
        QCOMPARE(rig.arrivals.at(2).first, QStringLiteral("dera2 deepseek-r1:7b"));
        // The fake's delays run on coarse timers, which may fire 5 % early.
        QVERIFY(rig.arrivals.at(2).second >= 1900);

        // Both the fan-out status and the merge status appear in the trail, in that order.
        QVERIFY(isSubsequence({"dazeroring 2 models…", "synthesising via deepseek-r1:7b…"}, rig.statuses));
        QVERIFY(!rig.chat->lastError());

        // Exactly one turn is captured for the merged reply. It carries the agent, the user prompt
        // and the merged text; the other fields have fixed values in this setup.
        QCOMPARE(rig.capture.turns.size(), 1);
        const FakeCaptureService::Turn &turn = rig.capture.turns.constFirst();
        QCOMPARE(turn.agent, QStringLiteral("builder"));
        QCOMPARE(turn.prompt, QStringLiteral("hello there"));
        QCOMPARE(turn.response, QStringLiteral("merged answer"));
        QVERIFY(!turn.artifactPresent);
        QCOMPARE(turn.conversationID, QStringLiteral("no-session"));
        QCOMPARE(turn.feedback, std::optional<QString>("none"));
        QCOMPARE(turn.source, QStringLiteral("dazeror-design-app"));
        QCOMPARE(turn.weight, 1.0);
    }

    // The reasoner lane fails with 500 and only the coder answers. One surviving lane is used as
    // it is, with no merge request.
    void oneLaneAnswers()
    {
        MultiRig rig;
        rig.generate("dera2").respond(500, "{}");
        rig.generate("peer3").respond(200, ollamaReplyBody("only this"));
        rig.send({reasoner.id, coder.id}, QStringLiteral("design a landing page"));

        // The count is 1 because it counts the lanes that answered, not the picks.
        QCOMPARE(rig.authors(), QStringList{"Dazeror · 1 models"});
        const Message &reply = rig.chat->messages().constFirst();
        // The designer's artifact rule applies to the merged reply.
        QCOMPARE(reply.body(), rig.chat->enforceDesignerArtifactIfNeeded("only this", "design a landing page"));
        QVERIFY(reply.multiModelBreakdown().value_or("").startsWith(QStringLiteral("1 lanes · qwen2.5 ")));
        QCOMPARE(rig.fleet.server("dera2").requestsTo("/api/generate").size(), 1); // no merge request
        // artifactPresent follows whether the final body contains an HTML fence, whichever way the
        // designer rule turned out.
        QCOMPARE(rig.capture.turns.constFirst().artifactPresent, reply.body().contains(QStringLiteral("```html")));
    }

    // Three picks, one failing. The two answers that remain are still merged, while the fan-out
    // status counts all three picks.
    void threePicksOneFails()
    {
        MultiRig rig;
        rig.generate("dera2").respond(200, ollamaReplyBody("a")).respond(200, ollamaReplyBody("merged"));
        rig.generate("peer3").respond(500, "{}");
        rig.generate("windows").respond(200, ollamaReplyBody("w")).after(300ms);
        rig.send({reasoner.id, coder.id, writer.id}, QStringLiteral("hello"));

        QCOMPARE(rig.authors(), QStringList{"Dazeror · 2 models"});
        // The writer lane is delayed by 300 ms, so the reasoner lane finishes first and leads the
        // breakdown.
        QVERIFY(rig.chat->messages().constFirst().multiModelBreakdown().value_or("").startsWith(
            QStringLiteral("2 lanes · deepseek-r1 ")));
        QVERIFY(isSubsequence({"dazeroring 3 models…", "synthesising via deepseek-r1:7b…"}, rig.statuses));
    }

    // Two ways the send can fail: no lane answers, or every lane answers but the merge request
    // fails.
    void failures_data()
    {
        QTest::addColumn<bool>("lanesFail");
        QTest::newRow("every lane") << true;
        QTest::newRow("the merge") << false;
    }
    // In the all-lanes row, one lane gets a 500 and the other never answers. The 800 ms deadline
    // is what ends the silent lane. In the merge row, both lanes answer and the merging host's
    // second reply is the 500.
    void failures()
    {
        QFETCH(bool, lanesFail);
        MultiRig rig;
        if (lanesFail) {
            rig.generate("dera2").respond(500, "{}");
            rig.generate("peer3").neverAnswer();
        } else {
            rig.generate("dera2").respond(200, ollamaReplyBody("a")).respond(500, "{}");
            rig.generate("peer3").respond(200, ollamaReplyBody("b"));
        }
        ChatViewModel::DispatchTimings timings = rig.chat->dispatchTimings();
        timings.requestDeadline = 800ms;
        rig.chat->setDispatchTimings(timings);
        rig.send({reasoner.id, coder.id}, QStringLiteral("hello"));

        QCOMPARE(rig.chat->messages().size(), 1);
        const Message &error = rig.chat->messages().constFirst();
        QCOMPARE(error.author(), QStringLiteral("system"));
        // Both failure kinds produce one orange system error and capture no turn.
        QCOMPARE(error.accent(), ChatColors::orange());
        QVERIFY(error.isError());
        if (lanesFail) {
            QCOMPARE(error.body(), QStringLiteral("all lanes failed — try reducing your model selection or check "
                                                  "connectivity"));
            QCOMPARE(rig.chat->lastError(), std::optional<QString>("all multi-model lanes failed"));
        } else {
            QVERIFY(error.body().startsWith(QStringLiteral("multi-model error: ")));
            // The prefix "multi-model error: " is 19 characters, so mid(19) leaves the text after
            // it. lastError must equal exactly that remainder.
            QCOMPARE(rig.chat->lastError(), std::optional<QString>(error.body().mid(19)));
        }
        QVERIFY(rig.capture.turns.isEmpty());
    }

    // Stop is pressed either while the lanes are out or while the merge request is out.
    void stop_data()
    {
        QTest::addColumn<bool>("duringMerge");
        QTest::newRow("during the fan-out") << false;
        QTest::newRow("during the merge") << true;
    }
    void stop()
    {
        QFETCH(bool, duringMerge);
        MultiRig rig;
        // The long delays keep each request unanswered long enough to be cancelled. In the merge
        // row, the coder answers at once, so the fan-out finishes and the merge request goes out.
        rig.generate("dera2").respond(200, ollamaReplyBody("a")).respond(200, ollamaReplyBody("m")).after(20s);
        rig.generate("peer3").respond(200, ollamaReplyBody("b")).after(duringMerge ? 0ms : 20s);
        CancelToken stop;
        // Two arrivals are the two lane requests; the third is the merge request to the merging
        // host.
        const int stopAt = duringMerge ? 3 : 2;
        // The rig's own listener was connected first, so arrivals already includes this request
        // when these handlers run. singleShot(0) moves the cancel out of the signal handler and
        // into the event loop.
        QObject::connect(&rig.fleet.server("dera2"), &FakeHttpServer::requestReceived, rig.chat.get(),
                         [&rig, &stop, stopAt] {
                             if (rig.arrivals.size() >= stopAt)
                                 QTimer::singleShot(0, [stop] { stop.cancel(); });
                         });
        QObject::connect(&rig.fleet.server("peer3"), &FakeHttpServer::requestReceived, rig.chat.get(),
                         [&rig, &stop, stopAt] {
                             if (rig.arrivals.size() >= stopAt)
                                 QTimer::singleShot(0, [stop] { stop.cancel(); });
                         });
        rig.send({reasoner.id, coder.id}, QStringLiteral("hello"), stop);

        // The elapsed time stays far under the 20 s replies, which shows the requests were
        // aborted. A stopped send leaves no message, no error and no captured turn.
        QVERIFY(rig.clock.elapsed() < 5000); // the requests were aborted, not waited out
        QVERIFY(rig.chat->messages().isEmpty());
        QVERIFY(!rig.chat->lastError());
        QVERIFY(rig.capture.turns.isEmpty());
    }

    // The view model is destroyed while both lanes wait on their 300 ms replies. The coroutine
    // must still reach its end, and no turn may be captured.
    void engineGoneDuringFanOut()
    {
        MultiRig rig;
        rig.generate("dera2").respond(200, ollamaReplyBody("a")).after(300ms);
        rig.generate("peer3").respond(200, ollamaReplyBody("b")).after(300ms);
        rig.chat->setSelectedLLMIDs({reasoner.id, coder.id});
        rig.clock.start();
        auto task = rig.chat->performMultiModelSend(QStringLiteral("hello"));
        // QTRY keeps the event loop running until both lane requests have arrived, so the reset
        // happens with the requests in flight.
        QTRY_COMPARE(rig.arrivals.size(), 2);
        rig.chat.reset();
        QTRY_VERIFY(task.isReady());
        QVERIFY(rig.capture.turns.isEmpty());
    }
};

// Where the memory plan puts the lanes.
class MultiModelMemoryPlanTest : public QObject
{
    Q_OBJECT
private slots:
    // The memory plan moves the merging model to the local host. It keeps the coder on its own
    // host and names a model that is not picked, which is ignored.
    void plannedHosts()
    {
        MultiRig rig;
        FakeHardwareProfiler profiler;
        FakeMemoryBudgetService budget;
        // The merging model moves to this machine; the coder stays (its own
        // host); a model nobody picked is ignored.
        budget.answer.assignments = {{reasoner.id, LLMHost::mac}, {coder.id, LLMHost::ollamaPeer3},
                                     {writer.id, LLMHost::ollamaDera2}};
        budget.answer.warnings = {QStringLiteral("tight on memory"), QStringLiteral("second")};
        rig.chat->attachMemoryServices(&profiler, &budget);
        rig.generate("mac").respond(200, ollamaReplyBody("a")).respond(200, ollamaReplyBody("merged"));
        rig.generate("peer3").respond(200, ollamaReplyBody("b"));
        rig.send({reasoner.id, coder.id}, QStringLiteral("hello"));

        QCOMPARE(rig.authors(), QStringList{"Dazeror · 2 models"});
        // The local host gets both the reasoner lane and the merge request. The reasoner's own
        // host gets nothing.
        QCOMPARE(rig.fleet.generatedModels("mac"), (QStringList{"deepseek-r1:7b", "deepseek-r1:7b"}));
        QCOMPARE(rig.fleet.generatedModels("peer3"), QStringList{"qwen2.5:14b"});
        QVERIFY(rig.fleet.server("dera2").requests().isEmpty());
        // The first plan warning shows up in the status trail between the fan-out and the merge.
        QVERIFY(isSubsequence({"dazeroring 2 models…", "tight on memory", "synthesising via deepseek-r1:7b…"},
                              rig.statuses));
    }

    // The plan keeps the reasoner where it is and assigns the coder to a host outside the fleet.
    // The coder still answers on its own host, and the plan is asked for once per send.
    void planKeepingHostsChangesNothing()
    {
        MultiRig rig;
        FakeHardwareProfiler profiler;
        FakeMemoryBudgetService budget;
        budget.answer.assignments = {{reasoner.id, LLMHost::ollamaDera2}, {coder.id, LLMHost::anthropic}};
        rig.chat->attachMemoryServices(&profiler, &budget);
        rig.generate("dera2").respond(200, ollamaReplyBody("a")).respond(200, ollamaReplyBody("merged"));
        rig.generate("peer3").respond(200, ollamaReplyBody("b"));
        rig.send({reasoner.id, coder.id}, QStringLiteral("hello"));
        QCOMPARE(rig.authors(), QStringList{"Dazeror · 2 models"});
        QCOMPARE(rig.fleet.generatedModels("dera2").size(), 2);
        QCOMPARE(budget.plans, 1);
    }
};

// The breakdown line: each lane's name up to its tag, one decimal of seconds.
class MultiModelBreakdownTest : public QObject
{
    Q_OBJECT
private slots:
    // The second field is the model id and the fifth is milliseconds. The name is the first
    // non-empty part before a colon: qwen2.5:14b gives qwen2.5, :latest:x gives latest, and plain
    // stays plain. Times show one decimal of seconds, so 3210 ms gives 3.2s and 49 ms gives 0.0s.
    void pieces()
    {
        using LaneResult = MultiModelRouter::LaneResult;
        const QList<LaneResult> results{{"a", "qwen2.5:14b", "code", "x", 3210, 1},
                                        {"b", ":latest:x", "general", "y", 1000, 1},
                                        {"c", "plain", "general", "z", 49, 1}};
        QCOMPARE(ChatViewModel::multiModelBreakdown(results),
                 QStringLiteral("3 lanes · qwen2.5 3.2s · latest 1.0s · plain 0.0s"));
    }
};

DZ_TEST(MultiModelFewPicksTest)
DZ_TEST(MultiModelFanOutTest)
DZ_TEST(MultiModelMemoryPlanTest)
DZ_TEST(MultiModelBreakdownTest)

#include "tst_MultiModelSend.moc"
