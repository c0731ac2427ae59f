/*
 * Checks each tool probe on its own, with loopback fake servers, a temporary home and, where
 * needed, an injected voice provider. For Ollama and LM Studio, only the JSON body decides,
 * whatever the HTTP status; EXO is decided by its folder, or else by its server's status alone.
 * Timing cases bound how long a refused, silent, slow or oversized answer may hold a probe, around
 * the 1.5 s limit. The machine probes cover Hermes's two config places, the fixed OpenClaude
 * record, and the Messages and Personal Voice rows with and without what they look for.
 */
#include "ToolDetectorRig.h"

#include "support/TestMain.h"

#include "Platform/PersonalVoice.h"

#include <QElapsedTimer>

using namespace ToolDetection;
using namespace std::chrono_literals;

namespace {

// A machine whose speech voices include a Personal Voice.
class PersonalVoicePresent : public PersonalVoiceProvider
{
public:
    // Grants authorization at once, so the probe never waits on a user.
    QCoro::Task<Authorization> requestAuthorization() override { co_return Authorization::Authorized; }
    // Always returns a voice flagged as personal; the identifier value is arbitrary.
    std::optional<SystemVoice> personalVoice() override
    {
        SystemVoice voice;
        voice.identifier = QStringLiteral("personal");
        voice.isPersonalVoice = true;
        return voice;
    }
};

// The time a probe took, and its record.
template<typename Probe>
std::pair<DetectedTool, qint64> timed(Probe probe)
{
    QElapsedTimer clock;
    clock.start();
    // The clock covers the whole coroutine, because waitFor runs the event loop until it ends.
    const DetectedTool tool = QCoro::waitFor(probe());
    return {tool, clock.elapsed()};
}

QByteArray nestedModels(int depth)
{
    // Depth 3 yields {"models":[[[]]]}; the row at depth 10000 expects notFound rather than a
    // crash or a count.
    return "{\"models\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

// About 20 MB of models.
QByteArray hugeModels()
{
    QByteArray body = "{\"models\":[";
    // The element is 48 bytes with its comma, so about 437,000 copies pass 20 MiB (20,971,520
    // bytes).
    const QByteArray one = R"({"name":"model-with-a-rather-long-name:latest"},)";
    while (body.size() < 20 * 1024 * 1024)
        body += one;
    // Drops the trailing comma, so the body stays valid JSON and only its size can explain a
    // refusal.
    body.chop(1);
    return body + "]}";
}

} // namespace

// The HTTP probes against loopback fakes: the body decides for the model
// servers whatever the status, the status alone for EXO.
class ToolProbesOverHttpTest : public QObject
{
    Q_OBJECT
private slots:
    // Addresses the records carry, never asked.
    void initTestCase()
    {
        // The records carry these URLs; no test contacts them, and the Ollama and LM Studio tests
        // compare each record's connectActionURL against them.
        TempHome::overrideEndpoint(Endpoints::ollamaDownloadPage, QStringLiteral("https://ollama.com/download"));
        TempHome::overrideEndpoint(Endpoints::lmStudioWebsite, QStringLiteral("https://lmstudio.ai"));
    }

    void ollamaIsDecidedByItsBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("action");
        QTest::newRow("no models") << 200 << QByteArray(R"({"models":[]})") << "detected(0 models)" << "Manage Models";
        QTest::newRow("one model") << 200 << QByteArray(R"({"models":[{"name":"a"}]})") << "detected(1 model)"
                                   << "Manage Models";
        // A 500 with a valid list still counts; the two empty objects show that each element
        // counts, named or not.
        QTest::newRow("error status, good body") << 500 << QByteArray(R"({"models":[{},{}]})") << "detected(2 models)"
                                                 << "Manage Models";
        QTest::newRow("not JSON") << 200 << QByteArray("not json") << "notFound" << "Install";
        // The models member must be an array; an object with the same name is not enough.
        QTest::newRow("models an object") << 200 << QByteArray(R"({"models":{}})") << "notFound" << "Install";
        // Elements must be objects: an array of numbers counts as not found.
        QTest::newRow("models of numbers") << 200 << QByteArray(R"({"models":[1]})") << "notFound" << "Install";
        QTest::newRow("no models member") << 200 << QByteArray(R"({"data":[]})") << "notFound" << "Install";
        // A top-level array is refused even when its elements look like models.
        QTest::newRow("an array") << 200 << QByteArray(R"([{"name":"a"}])") << "notFound" << "Install";
        QTest::newRow("nested 10000 deep") << 200 << nestedModels(10000) << "notFound" << "Install";
        // Empty body with 404: nothing to parse, so not found.
        QTest::newRow("empty body") << 404 << QByteArray() << "notFound" << "Install";
    }
    void ollamaIsDecidedByItsBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, found);
        QFETCH(QString, action);
        ToolServers servers;
        ProbeHome home;
        servers.ollama.on("GET", "/api/tags").respond(status, body);

        // Each probe returns a whole record, so the name, kind and action fields are checked on
        // every row too.
        const DetectedTool tool = QCoro::waitFor(ToolProbes::probeOllama(home.surroundings()));

        QCOMPARE(tool.status.toString(), found);
        QCOMPARE(tool.connectActionTitle, action);
        QCOMPARE(tool.id, QStringLiteral("ollama"));
        QCOMPARE(tool.name, QStringLiteral("Ollama"));
        QCOMPARE(tool.kind, DetectedTool::ToolKind::runtime);
        QCOMPARE(tool.connectActionURL, QUrl("https://ollama.com/download"));
        // Exactly one GET per probe: no retry, even on the failing rows.
        QCOMPARE(servers.ollama.requestsTo("/api/tags").size(), 1);
        QCOMPARE(servers.ollama.requestsTo("/api/tags").first().method, QByteArray("GET"));
    }

    void lmStudioCountsItsData()
    {
        ToolServers servers;
        ProbeHome home;
        // LM Studio counts the elements of data; one object gives 1 model.
        servers.lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray{QJsonObject{{"id", "x"}}}}});
        const DetectedTool found = QCoro::waitFor(ToolProbes::probeLMStudio(home.surroundings()));
        QCOMPARE(summary(found), QStringLiteral("lmstudio detected(1 model)"));
        QCOMPARE(found.name, QStringLiteral("LM Studio"));
        QCOMPARE(found.connectActionTitle, QStringLiteral("Manage Models"));
        QCOMPARE(found.connectActionURL, QUrl("https://lmstudio.ai"));
        QCOMPARE(servers.lmStudio.requestsTo("/v1/models").size(), 1);

        // The second probe gets a body with models instead of data, and reports not found, so LM
        // Studio reads only data.
        servers.lmStudio.on("GET", "/v1/models").respondJson({{"models", QJsonArray{QJsonObject{}}}});
        const DetectedTool missing = QCoro::waitFor(ToolProbes::probeLMStudio(home.surroundings()));
        QCOMPARE(summary(missing), QStringLiteral("lmstudio notFound"));
        QCOMPARE(missing.connectActionTitle, QStringLiteral("Install"));
        QCOMPARE(missing.connectActionURL, QUrl("https://lmstudio.ai"));
    }

    // Refused at once; silent or half-answering servers end at the 1.5 s
    // limit; a slow answer within it counts.
    void serversThatDoNotAnswerInTime_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<qint64>("atLeast");
        QTest::addColumn<qint64>("atMost");
        // Refused rows point Ollama's address at a loopback port where nothing listens, so the
        // connection fails well before the limit.
        QTest::newRow("refused") << "refused" << qint64(0) << qint64(1400);
        QTest::newRow("silent") << "silent" << qint64(1400) << qint64(2500);
        QTest::newRow("closed without answer") << "closed" << qint64(0) << qint64(1400);
        // Garbage may end at once or only at the limit, so the bound spans both.
        QTest::newRow("not HTTP") << "garbage" << qint64(0) << qint64(2500);
        // A 500 ms delay, measured as 400 to 1500 ms, is answered within the 1.5 s limit and still
        // counts.
        QTest::newRow("slow, within the limit") << "slow" << qint64(400) << qint64(1500);
    }
    void serversThatDoNotAnswerInTime()
    {
        QFETCH(QString, server);
        QFETCH(qint64, atLeast);
        QFETCH(qint64, atMost);
        ToolServers servers;
        ProbeHome home;
        // The route is taken before the branch, so each case changes it in place; the refused case
        // leaves it as it is and moves the address instead.
        FakeHttpServer::Route &route = servers.ollama.on("GET", "/api/tags");
        if (server == QLatin1String("refused"))
            TempHome::overrideEndpoint(Endpoints::ollamaMac, QStringLiteral("http://127.0.0.1:9"));
        else if (server == QLatin1String("silent"))
            route.neverAnswer();
        else if (server == QLatin1String("closed"))
            route.closeWithoutAnswer();
        else if (server == QLatin1String("slow"))
            route.respondJson({{"models", QJsonArray()}}).after(500ms);
        else
            route.garbage("\x01\x02 nothing like HTTP\r\n\r\n");

        const auto [tool, elapsed] = timed([&] { return ToolProbes::probeOllama(home.surroundings()); });

        // Only the slow server's answer arrives in time; every other row must be notFound.
        const bool answered = server == QLatin1String("slow");
        QCOMPARE(summary(tool), answered ? QStringLiteral("ollama detected(0 models)") : QStringLiteral("ollama notFound"));
        QCOMPARE(tool.connectActionTitle, answered ? QStringLiteral("Manage Models") : QStringLiteral("Install"));
        QVERIFY2(elapsed >= atLeast && elapsed <= atMost, qPrintable(QString::number(elapsed)));
    }

    // No model server sends a list this long: refused as it starts, never
    // read in full nor parsed.
    void aTwentyMegabyteBodyIsRefusedAtOnce()
    {
        ToolServers servers;
        ProbeHome home;
        servers.ollama.on("GET", "/api/tags").respond(200, hugeModels());

        const auto [tool, elapsed] = timed([&] { return ToolProbes::probeOllama(home.surroundings()); });

        QCOMPARE(summary(tool), QStringLiteral("ollama notFound"));
        // Well above the 1.5 s limit: the bound allows for the fake pushing 20 MiB out, not for
        // the probe waiting on it.
        QVERIFY2(elapsed < 7500, qPrintable(QString::number(elapsed)));
    }

    void exoAsksItsServerOnlyWithoutItsFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("requests");
        // With the .exo folder, the probe decides without asking the server: zero requests.
        QTest::newRow("folder") << true << 200 << "detected(config found)" << "Manage" << 0;
        // Without the folder, a 200 alone means detected; the body not read is never parsed.
        QTest::newRow("server 200") << false << 200 << "detected(running on :8080)" << "Manage" << 1;
        QTest::newRow("server 404") << false << 404 << "notFound" << "Install" << 1;
        QTest::newRow("server 500") << false << 500 << "notFound" << "Install" << 1;
    }
    void exoAsksItsServerOnlyWithoutItsFolder()
    {
        QFETCH(bool, folder);
        QFETCH(int, status);
        QFETCH(QString, found);
        QFETCH(QString, action);
        QFETCH(int, requests);
        ToolServers servers;
        ProbeHome home;
        if (folder)
            home.addFolder(".exo");
        // A body that is not JSON on every row shows that the status alone decides.
        servers.exo.on("GET", "/v1/models").respond(status, "not read");

        const DetectedTool tool = QCoro::waitFor(ToolProbes::probeEXO(home.surroundings()));

        QCOMPARE(tool.status.toString(), found);
        QCOMPARE(tool.connectActionTitle, action);
        QCOMPARE(tool.name, QStringLiteral("EXO"));
        QVERIFY(tool.connectActionURL.isEmpty());
        QCOMPARE(servers.exo.requests().size(), requests);
        // Any request the fake had no route for would show up here.
        QVERIFY(servers.exo.unexpected().isEmpty());
    }
};

// The probes that look at this machine's files and voices.
class ToolProbesOnThisMachineTest : public QObject
{
    Q_OBJECT
private slots:
    void hermesHasTwoPlacesForItsConfiguration_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("action");
        QTest::newRow("neither") << QStringList() << "notFound" << "Install";
        // Either .hermes/config.json or hermes/config.json counts as configuration found.
        QTest::newRow("dot folder") << QStringList{".hermes/config.json"} << "detected(config found)" << "Configure";
        QTest::newRow("plain folder only") << QStringList{"hermes/config.json"} << "detected(config found)"
                                           << "Configure";
        // Only config.json counts; another file in the same folder does not.
        QTest::newRow("other file") << QStringList{"hermes/settings.json"} << "notFound" << "Install";
    }
    void hermesHasTwoPlacesForItsConfiguration()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QFETCH(QString, action);
        ProbeHome home;
        // Each listed path is created as a file under the temporary home.
        for (const QString &file : files)
            home.add(file);
        const DetectedTool tool = QCoro::waitFor(ToolProbes::probeHermesAgent(home.surroundings()));
        QCOMPARE(summary(tool), QStringLiteral("hermes ") + found);
        QCOMPARE(tool.name, QStringLiteral("Hermes Agent"));
        QCOMPARE(tool.kind, DetectedTool::ToolKind::agent);
        QCOMPARE(tool.connectActionTitle, action);
        QVERIFY(tool.connectActionURL.isEmpty());
    }

    void openClaudeAlwaysNeedsDocumentsAccess()
    {
        // Needs no surroundings and no waiting: the record is the same on every call.
        const DetectedTool tool = ToolProbes::openClaude();
        QCOMPARE(summary(tool), QStringLiteral("openclaude needsAuth(Documents access required)"));
        QCOMPARE(tool.name, QStringLiteral("OpenClaude"));
        QCOMPARE(tool.connectActionTitle, QStringLiteral("Install"));
        QVERIFY(tool.connectActionURL.isEmpty());
    }

    // Linux has no Messages application and no Personal Voice: both rows are
    // never found here, and would be where the platform had them.
    void messagesAndPersonalVoice()
    {
        ProbeHome home;
        const DetectedTool messages = QCoro::waitFor(ToolProbes::probeIMessage(home.surroundings()));
        QCOMPARE(summary(messages), QStringLiteral("imessage notFound"));
        QCOMPARE(messages.connectActionTitle, QStringLiteral("Install macOS"));
        QVERIFY(messages.connectActionURL.isEmpty());
        QCOMPARE(messages.kind, DetectedTool::ToolKind::messaging);

        // The surroundings are copied before the folder is added, and only messagesApp is changed,
        // so the probe checks that path.
        ToolProbes::Surroundings withMessages = home.surroundings();
        home.addFolder("Messages.app");
        withMessages.messagesApp = home.dir.filePath("Messages.app");
        const DetectedTool installed = QCoro::waitFor(ToolProbes::probeIMessage(withMessages));
        QCOMPARE(summary(installed), QStringLiteral("imessage detected(Messages.app installed)"));
        QCOMPARE(installed.connectActionTitle, QStringLiteral("Open Settings"));
        QCOMPARE(installed.connectActionURL, QUrl("x-apple.systempreferences:com.apple.preferences.notifications"));

        const QUrl speechSettings("x-apple.systempreferences:com.apple.preference.speech");
        // Plain surroundings have no voice provider that reports a voice, so the row is not found
        // but keeps the speech settings link.
        const DetectedTool voice = QCoro::waitFor(ToolProbes::probeApplePersonalVoice(home.surroundings()));
        QCOMPARE(summary(voice), QStringLiteral("personalvoice notFound"));
        QCOMPARE(voice.name, QStringLiteral("Apple Personal Voice"));
        QCOMPARE(voice.kind, DetectedTool::ToolKind::voice);
        QCOMPARE(voice.connectActionTitle, QStringLiteral("Create Voice"));
        QCOMPARE(voice.connectActionURL, speechSettings);

        ToolProbes::Surroundings withVoice = home.surroundings();
        // The injected provider grants access and returns a personal voice, which makes the row
        // detected.
        withVoice.personalVoice = std::make_shared<PersonalVoicePresent>();
        const DetectedTool own = QCoro::waitFor(ToolProbes::probeApplePersonalVoice(withVoice));
        QCOMPARE(summary(own), QStringLiteral("personalvoice detected(voice available)"));
        QCOMPARE(own.connectActionTitle, QStringLiteral("Manage Voices"));
        QCOMPARE(own.connectActionURL, speechSettings);
    }
};

// Both test classes are registered with the shared test main.
DZ_TEST(ToolProbesOverHttpTest)
DZ_TEST(ToolProbesOnThisMachineTest)
#include "tst_ToolProbes.moc"
