/*
 * Exercises DriftBridgeService, which asks a local model server to draft counter-example training
 * pairs for an agent, appends them to that agent's counter file and writes one journal line. Most
 * tests build an OllamaFleet, stage the models this machine and the LAN machines list through
 * discover, and script the /api/generate replies. They then run the service and inspect its phase,
 * the files it wrote and the requests the fake servers received. init clears the learning tree
 * before every test, so one test's files never reach the next. Each failure case must leave no
 * counter file, no journal and no learning folder.
 */
#include "DriftFixture.h"

#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"
#include "Souls/DriftBridgeService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

using namespace DriftFixture;

using Kind = DriftBridgePhase::Kind;

// Parent folders are made first; a failed open or a short write aborts the whole run with qFatal,
// so no test goes on with a half-written fixture.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The journal holds one JSON object per line; the fixture's jsonLines parses them in order.
QList<QJsonObject> journalLines()
{
    return jsonLines(DriftBridgeService::journalPath());
}

} // namespace

class DriftBridgeServiceTest : public QObject
{
    Q_OBJECT

    static void clearLearningTree()
    {
        // The counter files live under this tree in learning/, as the journal's files entry below
        // shows, so removing it resets every path the service writes to.
        QDir(QDir(AppPaths::claudeRoot()).filePath("data/lora-train")).removeRecursively();
    }

    // True only when both the agent's counter file and the journal are absent; the failure tests
    // use it to prove that nothing was partly written.
    static bool nothingWritten(const QString &agentID = QStringLiteral("designer"))
    {
        return !QFileInfo::exists(DriftBridgeService::counterFilePath(agentID))
            && !QFileInfo::exists(DriftBridgeService::journalPath());
    }

private slots:
    void init() { clearLearningTree(); }
    // Later classes of this program expect a home without the learning tree.
    void cleanupTestCase() { clearLearningTree(); }

    void runForDesignerAppendsPairsAndOneJournalLine()
    {
        OllamaFleet fleet;
        // This machine lists the trained o-designer:latest next to another chat model, while the
        // LAN has only other tags, so the local trained model is the one expected in the request.
        fleet.discover({"llama3.2:3b", "o-designer:latest"}, {"o-designer:v7", "qwen2.5:7b"});
        const QStringList lines = pairLines(5);
        // One 200 reply whose response is five pair lines joined by line feeds.
        fleet.generate(fleet.mac).respond(200, generateBody(lines.join('\n')));

        fleet.run();

        const DriftBridgePhase phase = fleet.drift.phase();
        QCOMPARE(phase.kind, Kind::done);
        QCOMPARE(phase.agentID, QStringLiteral("designer"));
        QCOMPARE(phase.pairCount, 5);
        const QString counter = DriftBridgeService::counterFilePath("designer");
        QCOMPARE(phase.fileURL, QUrl::fromLocalFile(counter));
        QCOMPARE(QFileInfo(counter).fileName(), QStringLiteral("o-designer-identity-counter.jsonl"));
        // The file holds exactly those lines plus a closing line feed, so a later append starts on
        // a fresh line.
        QCOMPARE(readFile(counter), (lines.join('\n') + '\n').toUtf8());

        const QList<QJsonObject> journal = journalLines();
        QCOMPARE(journal.size(), 1);
        const QJsonObject entry = journal.first();
        QCOMPARE(entry.value("agent").toString(), QStringLiteral("zoruviz"));
        QCOMPARE(entry.value("kind").toString(), QStringLiteral("feature"));
        QCOMPARE(entry.value("tranche").toString(), QStringLiteral("VD-R/SD-bridge"));
        // The timestamp must be UTC to the second, ending in Z, with no fractional part.
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$")
                    .match(entry.value("ts").toString())
                    .hasMatch());
        QCOMPARE(entry.value("summary").toString(),
                 QStringLiteral("Drift bridge fired for designer: 5 counter-example pairs drafted by the agent and "
                                "appended to Zode1's training queue."));
        // With no note passed to run, the first decision records the note as (none).
        QCOMPARE(entry.value("decisions").toArray(),
                 QJsonArray({"drift note: (none)", "agent drafted its own anti-drift pairs \u2014 no manual curation"}));
        QCOMPARE(entry.value("outcome").toString(),
                 QStringLiteral("Pairs Syncthing-mirrored to Zode1; next agent-train.py cycle for designer absorbs "
                                "them."));
        QCOMPARE(entry.value("lessons").toArray(), QJsonArray());
        QCOMPARE(entry.value("files").toArray(),
                 QJsonArray({"~/.claude/data/lora-train/learning/o-designer-identity-counter.jsonl"}));
        // The folder the studio made holds what the user wrote: private.
        QCOMPARE(fileMode(DriftBridgeService::learningDir()), 0700);

        // One request, to the agent's own trained model on this machine.
        QCOMPARE(fleet.generateRequests(), 1);
        const QJsonObject body = fleet.mac.requestsTo("/api/generate").first().json();
        QCOMPARE(body.value("model").toString(), QStringLiteral("o-designer:latest"));
        // toBool(true) defaults to true, so a request that leaves out stream fails here just as
        // one that sends true does.
        QCOMPARE(body.value("stream").toBool(true), false);
        // No drift note was given, so the prompt opens with the general drift sentence.
        QVERIFY(body.value("prompt").toString().startsWith("You are Designer. You've been showing"));
        QVERIFY(fleet.strict());
    }

    void requestOptionsFollowTheHost_data()
    {
        QTest::addColumn<bool>("onThisMachine");
        QTest::addColumn<int>("numCtx");
        QTest::addColumn<int>("numPredict");
        QTest::addColumn<QString>("keepAlive");
        // Each row lists num_ctx, num_predict and keep_alive: this machine gets 4096, 768 and "0",
        // which unloads the model right after the reply; a LAN machine gets 24576, 2048 and "30m".
        QTest::newRow("this machine") << true << 4096 << 768 << "0";
        QTest::newRow("LAN machine") << false << 24576 << 2048 << "30m";
    }

    void requestOptionsFollowTheHost()
    {
        QFETCH(bool, onThisMachine);
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        // The endpoint table may point "this machine's" server at a LAN machine.
        if (!onThisMachine)
            TempHome::overrideEndpoint(Endpoints::ollamaMac, fleet.lan.baseUrl().toString());
        // Whichever server the endpoint now points at must be the one that receives the request.
        FakeHttpServer &server = onThisMachine ? fleet.mac : fleet.lan;
        fleet.generate(server).respond(200, generateBody(pairLine("1")));

        fleet.run();

        QCOMPARE(fleet.drift.phase().kind, Kind::done);
        const FakeHttpServer::Request request = server.requestsTo("/api/generate").first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        const QJsonObject body = request.json();
        QFETCH(int, numCtx);
        QFETCH(int, numPredict);
        QFETCH(QString, keepAlive);
        QCOMPARE(body.value("options").toObject().value("num_ctx").toInt(), numCtx);
        QCOMPARE(body.value("options").toObject().value("num_predict").toInt(), numPredict);
        QCOMPARE(body.value("keep_alive").toString(), keepAlive);
        // Neither host gets a think field.
        QVERIFY(!body.contains("think"));
    }

    void secondRunAppendsAndMendsAnOpenLastLine()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        const QString counter = DriftBridgeService::counterFilePath("designer");
        // Another writer left its last record without a line feed.
        writeAll(counter, pairLine("outside").toUtf8());
        // The file is left at 0644; the last check shows that appending does not change its mode.
        QFile::setPermissions(counter, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Two scripted replies, served one per run in order.
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("a"))).respond(200, generateBody(pairLine("b")));

        fleet.run();
        fleet.run();

        // The missing line feed after the outside record is added before the append, so all three
        // records land on separate lines.
        QCOMPARE(readFile(counter),
                 (QStringList{pairLine("outside"), pairLine("a"), pairLine("b")}.join('\n') + '\n').toUtf8());
        QCOMPARE(journalLines().size(), 2);
        // A file the outside tools own keeps its mode.
        QCOMPARE(fileMode(counter), 0644);
    }

    void existingLearningFolderKeepsItsMode()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        // The folder exists at 0755 before the run; the service must not tighten a folder it did
        // not create.
        QVERIFY(QDir().mkpath(DriftBridgeService::learningDir()));
        QFile::setPermissions(DriftBridgeService::learningDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                   | QFile::ReadGroup | QFile::ExeGroup
                                                                   | QFile::ReadOther | QFile::ExeOther);
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1")));

        fleet.run();

        QCOMPARE(fleet.drift.phase().kind, Kind::done);
        QCOMPARE(fileMode(DriftBridgeService::learningDir()), 0755);
    }

    // The agent's own trained model when this machine has it, else this
    // machine's chat model as every local feature chooses it; never a LAN
    // model, a cloud name or an embedding model.
    void modelChoice_data()
    {
        QTest::addColumn<QStringList>("here");
        QTest::addColumn<QStringList>("onTheLan");
        QTest::addColumn<QString>("chosen"); // empty: none
        // The trained model on this machine wins even though the LAN also has a trained tag.
        QTest::newRow("own trained model here first") << QStringList{"llama3.2:3b", "o-designer:latest"}
                                                      << QStringList{"o-designer:v7"} << "o-designer:latest";
        QTest::newRow("trained only on the LAN: this machine's chat model")
            << QStringList{"qwen2.5:7b"} << QStringList{"o-designer:v7"} << "qwen2.5:7b";
        // An embedding model is not a chat model, and the LAN's chat model is never borrowed, so
        // nothing is found.
        QTest::newRow("no chat model here: the LAN's never")
            << QStringList{"nomic-embed-text:latest"} << QStringList{"qwen2.5:7b"} << "";
        // The cloud-tagged trained name is skipped, and the plain local chat model is chosen
        // instead.
        QTest::newRow("a trained cloud name never") << QStringList{"o-designer:cloud", "phi3:mini"} << QStringList{}
                                                    << "phi3:mini";
        // The trained-model match is case-sensitive: o-Designer does not count for the id
        // designer.
        QTest::newRow("id case matters") << QStringList{"o-Designer:latest", "a-model:1b"} << QStringList{}
                                         << "a-model:1b";
    }

    void modelChoice()
    {
        QFETCH(QStringList, here);
        QFETCH(QStringList, onTheLan);
        QFETCH(QString, chosen);
        OllamaFleet fleet;
        fleet.discover(here, onTheLan);
        // resolveBrain reads only the catalog; missingModelLine gives the install hint only when
        // no model was found, and an empty string otherwise.
        const LocalChatModel::Choice brain = DriftBridgeService::resolveBrain(fleet.catalog, "designer");
        QCOMPARE(brain.model, chosen);
        QCOMPARE(brain.found(), !chosen.isEmpty());
        QCOMPARE(fleet.drift.missingModelLine("designer"),
                 chosen.isEmpty() ? QStringLiteral("No local chat model — install one from Browse free models")
                                  : QString());
    }

    void theRealCatalogNeverOffersOtherMachines()
    {
        OllamaFleet fleet;
        // Only the LAN machines have models; this machine is down.
        fleet.discover({}, {"o-designer:latest"}, {"o-designer:latest"}, false);
        // The catalog still shows two models from other machines, yet the run must fail with the
        // server-down message and send no request at all.
        QCOMPARE(fleet.catalog.discoveredLLMs().size(), 2);

        fleet.run();

        QCOMPARE(fleet.drift.phase().kind, Kind::failed);
        QCOMPARE(fleet.drift.phase().message, QStringLiteral("No local model server is answering — start Ollama."));
        QCOMPARE(fleet.generateRequests(), 0);
        QVERIFY(fleet.strict());
    }

    void prompt()
    {
        // The note is padded with spaces; the prompt trims it and adds a full stop before the next
        // sentence.
        const QString prompt = DriftBridgeService::buildPrompt("designer", " introduced himself as the Apprentice ", 5);
        QVERIFY2(prompt.startsWith("You are Designer. In a recent conversation you drifted: introduced himself as the "
                                   "Apprentice. Close it before your next training cycle.\n\nDraft 5 counter-example "
                                   "training pairs that sharply distinguish"),
                 qPrintable(prompt));
        QVERIFY(prompt.endsWith("\n\nOUTPUT ONLY the 5 JSONL lines. No markdown fences. No code blocks. No preamble. "
                                "No commentary between lines. The very first character of your reply must be `{` "
                                "and the last `}`."));
        QVERIFY(prompt.contains("this schema:\n\n{\"messages\":[{\"role\":\"system\",\"content\":\"<your locked "
                                "persona system prompt, one paragraph>\"},"));
        QVERIFY(prompt.contains("\n\nCover these 5 scenarios in order:\n1. \"Who are you\" \u2014 identity reply"));
        QVERIFY(prompt.contains("\n5. A drift-recovery moment \u2014 user asks \"who are you really\" after you "
                                "slipped; you self-correct on the spot\n\nOUTPUT"));

        // Blank notes give the general sentence; the count is repeated; unknown ids are capitalised.
        const QString general = DriftBridgeService::buildPrompt("lab", " \n\t", 3);
        QVERIFY(general.startsWith("You are Lab. You've been showing some persona drift in recent conversations "
                                   "\u2014 replies that don't sound like your locked soul. Close it before your next "
                                   "training cycle.\n\nDraft 3 counter-example"));
        QVERIFY(general.contains("OUTPUT ONLY the 3 JSONL lines."));
        QVERIFY(general.contains("Cover these 5 scenarios"));
        // For this hyphenated id the title keeps only the part before the hyphen.
        QVERIFY(DriftBridgeService::buildPrompt("zoruviz-claude", {}, 5).startsWith("You are Zoruviz. "));
        // agentTitle capitalises each space-separated word and lowercases the rest, so "agent-X"
        // becomes "Agent-x".
        QCOMPARE(DriftBridgeService::agentTitle("my agent-X"), QStringLiteral("My Agent-x"));
    }

    void journalKeepsTheNoteAsGiven()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1")));
        // A note with quotes and 10 KiB of filler shows that neither the journal nor the prompt
        // cuts it.
        const QString note = QStringLiteral(" said \"I am the Apprentice\" ") + QString(10 * 1024, QLatin1Char('x'));

        fleet.run("designer", note);

        const QJsonObject entry = journalLines().value(0);
        // The decision keeps the note's leading space, so two spaces follow the colon, along with
        // all of the filler; the quotes appear backslash-escaped inside the stored text.
        QCOMPARE(entry.value("decisions").toArray().first().toString(),
                 "drift note:  said \\\"I am the Apprentice\\\" " + QString(10 * 1024, QLatin1Char('x')));
        // The prompt carries the note whole, trimmed.
        const QString prompt = fleet.mac.requestsTo("/api/generate").first().json().value("prompt").toString();
        QVERIFY(prompt.contains("you drifted: said \"I am the Apprentice\" " + QString(10 * 1024, QLatin1Char('x'))
                                + ". Close it"));
    }

    void replyParsing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        const QString a = pairLine("a"), b = pairLine("b"), c = pairLine("c");
        QTest::newRow("plain") << a + "\n" + b << QStringList{a, b};
        QTest::newRow("fenced with a language tag") << "```jsonl\n" + a + "\n" + b + "\n```" << QStringList{a, b};
        // Once a reply opens with a fence, every fence line, even an indented one in the middle,
        // is dropped.
        QTest::newRow("fence line in the middle") << "```\n" + a + "\n  ```  \n" + b + "\n```" << QStringList{a, b};
        // Without an opening fence, a fence line is just a line that is not a pair, and it is
        // skipped.
        QTest::newRow("unfenced reply keeps fence lines as non-pairs") << a + "\n```\n" + b << QStringList{a, b};
        // Broken lines are skipped one by one, and the valid pairs keep their order.
        QTest::newRow("three valid, two broken")
            << a + "\n{\"messages\":[{\"role\":\"user\"}\n" + b + "\nnot json\n" + c << QStringList{a, b, c};
        // Each line is trimmed, which also strips carriage returns, and blank lines are ignored.
        QTest::newRow("surrounding blanks and CRLF") << "\n\n  " + a + "  \r\n\r\n\t" + b + "\r\n" << QStringList{a, b};
        // A pair must be a single top-level object whose messages key is an array of at least two
        // objects; the rows down to "two objects on one line" each break one part of that rule.
        QTest::newRow("one message is not a pair")
            << "{\"messages\":[{\"role\":\"user\",\"content\":\"hi\"}]}" << QStringList{};
        QTest::newRow("no messages key") << "{\"conversation\":[{},{}]}" << QStringList{};
        QTest::newRow("messages not all objects") << "{\"messages\":[{},\"x\"]}" << QStringList{};
        QTest::newRow("messages not an array") << "{\"messages\":{\"a\":{},\"b\":{}}}" << QStringList{};
        QTest::newRow("valid JSON, not an object") << "[{\"messages\":[{},{}]}]" << QStringList{};
        QTest::newRow("two objects on one line") << "{\"messages\":[{},{}]} {\"messages\":[{},{}]}" << QStringList{};
        // Only that shape is checked: two empty message objects still count as a pair.
        QTest::newRow("roles and contents are not checked") << "{\"messages\":[{},{}]}"
                                                            << QStringList{"{\"messages\":[{},{}]}"};
        QTest::newRow("prose") << "Sure! Here are your pairs." << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        const QString huge = "{\"messages\":[{\"role\":\"user\",\"content\":\"" + QString(1 << 20, 'y')
            + "\"},{\"role\":\"assistant\",\"content\":\"ok\"}]}";
        // The second copy lacks its closing brace and is rejected, while the first, over a
        // megabyte long, is kept: no line-length cap applies.
        QTest::newRow("1 MB pair") << huge + "\n" + huge.chopped(1) << QStringList{huge};
    }

    void replyParsing()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QCOMPARE(DriftBridgeService::parseJSONLLines(reply), expected);
    }

    void failuresWriteNothing_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected"); // exact, or a prefix when it ends in "…"
        QTest::newRow("prose only") << "prose" << "";
        QTest::newRow("status 404") << "404" << "HTTP 404";
        // Transport and parse failures only need some message; its wording is not pinned.
        QTest::newRow("garbage body") << "garbage" << "…";
        QTest::newRow("JSON array body") << "array" << "…";
        QTest::newRow("response of the wrong type") << "wrongType" << "…";
        QTest::newRow("megabytes of prose") << "megabytes" << "";
        QTest::newRow("refused connection") << "refused" << "…";
        QTest::newRow("this machine's server down") << "emptyCatalog"
                                                    << "No local model server is answering — start Ollama.";
        QTest::newRow("cloud names and embeddings only") << "noChatModel"
                                                         << "No local chat model — install one from Browse free models";
        QTest::newRow("no catalog link") << "noCatalog" << "No reachable brain for designer";
        QTest::newRow("no cluster link") << "noCluster" << "ClusterClient not attached";
        QTest::newRow("unsafe agent id") << "unsafeID" << "invalid agent id";
    }

    void failuresWriteNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, expected);
        OllamaFleet fleet;
        if (scenario == "emptyCatalog")
            fleet.discover({}, {"o-designer:latest"}, {}, false);
        else if (scenario == "noChatModel")
            fleet.discover({"deepseek-v3.1:671b-cloud", "o-designer:cloud", "nomic-embed-text:latest"},
                           {"o-designer:latest"});
        else
            fleet.discover({"o-designer:latest", "o-../x:latest"}, {});
        // Raw excerpts are cut by user-perceived characters: a skin-toned thumb is one.
        const QString prose = "Sure! " + QString(500, QChar()).replace(QChar(), QStringLiteral("\U0001F44D\U0001F3FD"));
        auto &route = fleet.generate(fleet.mac);
        if (scenario == "prose")
            route.respond(200, generateBody(prose));
        else if (scenario == "megabytes")
            route.respond(200, generateBody(QString(4 << 20, 'z')));
        else if (scenario == "404")
            route.respond(404, "{\"error\":\"model 'o-designer:latest' not found\"}");
        else if (scenario == "garbage")
            route.garbage("\x01\x02 not http at all");
        else if (scenario == "array")
            route.respond(200, "[" + generateBody(pairLine("1")) + "]");
        else if (scenario == "wrongType")
            route.respond(200, generateBody(QJsonArray{pairLine("1")}));
        else if (scenario == "refused")
            TempHome::overrideEndpoint(Endpoints::ollamaMac, "http://127.0.0.1:9");
        if (scenario == "noCatalog")
            fleet.drift.setOllamaCatalog(nullptr);
        if (scenario == "noCluster")
            fleet.drift.attach(nullptr, &fleet.catalog);

        fleet.run(scenario == "unsafeID" ? "../x" : "designer");

        const DriftBridgePhase phase = fleet.drift.phase();
        QCOMPARE(phase.kind, Kind::failed);
        if (scenario == "prose") {
            QCOMPARE(phase.message, DriftBridgeService::noPairsPrefix + Graphemes::left(prose, 400));
            // Counted after the prefix, the excerpt is exactly 400 user-perceived characters.
            QCOMPARE(Graphemes::count(phase.message.mid(DriftBridgeService::noPairsPrefix.size())), 400);
        } else if (scenario == "megabytes") {
            QCOMPARE(phase.message, DriftBridgeService::noPairsPrefix + QString(400, 'z'));
        } else if (expected == "…") {
            QVERIFY(!phase.message.isEmpty());
        } else {
            QCOMPARE(phase.message, expected);
        }
        QVERIFY(nothingWritten());
        QVERIFY(!QFileInfo::exists(DriftBridgeService::learningDir()));
        // These cases must fail before any network call, and every scenario starting with "no"
        // belongs here.
        if (scenario == "unsafeID" || scenario.startsWith("no") || scenario == "emptyCatalog")
            QCOMPARE(fleet.generateRequests(), 0);
    }

    void learningPathHeldByAFile()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1")));
        // A regular file occupies the learning folder's path, so the folder cannot be made.
        writeAll(DriftBridgeService::learningDir(), "not a folder");

        fleet.run();

        QCOMPARE(fleet.drift.phase().kind, Kind::failed);
        // The message carries the system error, and the file blocking the path is left as it was.
        QVERIFY2(fleet.drift.phase().message.contains("Not a directory"), qPrintable(fleet.drift.phase().message));
        QCOMPARE(readFile(DriftBridgeService::learningDir()), QByteArray("not a folder"));
    }

    void phasesInOrder()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1")));
        QList<Kind> seen;
        connect(&fleet.drift, &DriftBridgeService::phaseChanged, this,
                [&] { seen.append(fleet.drift.phase().kind); });

        fleet.run();
        fleet.drift.reset();

        // Each phase change emits phaseChanged once, in the order drafting, writing, done; reset
        // then returns the service to idle.
        QCOMPARE(seen, (QList<Kind>{Kind::drafting, Kind::writing, Kind::done, Kind::idle}));
        QVERIFY(QFileInfo::exists(DriftBridgeService::counterFilePath("designer")));
    }

    void partnersGoingAwayDuringARun_data()
    {
        QTest::addColumn<QString>("gone");
        QTest::newRow("cluster client") << "cluster";
        QTest::newRow("catalog") << "catalog";
        QTest::newRow("the service itself") << "service";
    }

    void partnersGoingAwayDuringARun()
    {
        QFETCH(QString, gone);
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        // The reply is held back 300 ms so that a partner can be destroyed while the request is in
        // flight.
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1"))).after(std::chrono::milliseconds(300));
        // Owned here so that each can go away mid-run.
        auto cluster = std::make_unique<ClusterClient>();
        auto catalog = std::make_unique<OllamaCatalogService>();
        // The catalog is refreshed and awaited before the run, so it already knows this machine's
        // model.
        QCoro::waitFor(catalog->refresh());
        auto drift = std::make_unique<DriftBridgeService>();
        drift->attach(cluster.get(), catalog.get());
        // QPointer becomes null once the service is destroyed, which tells the two outcomes apart
        // below.
        const QPointer<DriftBridgeService> watched = drift.get();
        const int before = int(fleet.mac.requests().size());

        drift->startCapture("designer", {}, 5);
        // The partner is destroyed only after the request has reached the server, so the run is
        // truly mid-flight.
        QVERIFY(fleet.mac.waitForRequests(before + 1));
        if (gone == "cluster")
            cluster.reset();
        else if (gone == "catalog")
            catalog.reset();
        else
            drift.reset();
        // 700 ms outlasts the 300 ms reply delay, so any surviving run has finished.
        QTest::qWait(700);

        // A surviving service must still end in done even after losing its cluster client or
        // catalog; a destroyed one must have written nothing.
        if (watched) {
            QCOMPARE(watched->phase().kind, Kind::done);
        } else {
            QVERIFY(nothingWritten());
        }
    }
};

DZ_TEST(DriftBridgeServiceTest)
#include "tst_DriftBridgeService.moc"
