/*
 * Drives DazerorRouterClient against local FakeHttpServer instances that stand in for the router
 * daemon and the two MLX servers. TempHome endpoint overrides point each address either at a fake
 * or at closedPort. The first class covers the daemon: request bodies, the many reply shapes the
 * reader tolerates, the hand-over to the secondary server when the daemon fails, classify,
 * meditate, daily refresh, per-request time-outs and hostile payloads. The second covers that
 * fallback alone: which server an agent reaches, the soul-based system prompt, model choice from
 * the listing and trained brains, and answers that must be skipped. Each test's cleanup closes
 * every address again, so no server leaks into the next test.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "WireFixtures.h"

#include "Adapters/TrainedBrainRegistry.h"
#include "Core/ProfileStore.h"
#include "Lanes/DazerorRouterClient.h"
#include "Platform/Endpoints.h"
#include "Platform/ResourceBundle.h"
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

using namespace std::chrono_literals;
namespace Router = DazerorRouterClient;
using Router::RouteReply;

// Needed for addColumn<RouteReply> and QFETCH in readsTheDaemonReply.
Q_DECLARE_METATYPE(DazerorRouterClient::RouteReply)

namespace {

// The override lasts until cleanup puts closedPort back for that endpoint.
void pointAt(const QString &endpoint, const FakeHttpServer &server)
{
    TempHome::overrideEndpoint(endpoint, server.baseUrl().toString());
}

// Blocks on the coroutine with QCoro::waitFor, so each test reads a finished result; nullopt means
// neither the daemon nor any fallback produced a reply.
std::optional<RouteReply> routeNow(const QString &text, const QString &current)
{
    return QCoro::waitFor(Router::route(text, current));
}

// Used only for failure messages: text is cut to 40 characters and absent optional fields print as
// a dash.
QString describe(const std::optional<RouteReply> &reply)
{
    if (!reply)
        return QStringLiteral("nothing");
    return QStringLiteral("text=%1 agent=%2 voice=%3 source=%4 tiers=%5 backstop=%6")
        .arg(reply->text.left(40), reply->agent, reply->voiceURL ? reply->voiceURL->toString() : "-",
             reply->source, reply->tierPath ? reply->tierPath->join(',') : "-", reply->backstop.value_or("-"));
}

// Fields in order: text, agent, voiceURL, source, tierPath, backstop. A daemon answer carries the
// contextual router source and, unless a row adds them, no voice, tiers or backstop.
RouteReply daemonReply(const QString &text, const QString &agent)
{
    return RouteReply{text, agent, std::nullopt, Router::contextualRouterSource, std::nullopt, std::nullopt};
}

// mlx:8090 marks the primary server and mlx:8091 the secondary, as portsFollowTheAgent checks.
RouteReply mlxReply(const QString &text, const QString &agent, int port)
{
    return RouteReply{text, agent, std::nullopt, QStringLiteral("mlx:%1").arg(port), std::nullopt, std::nullopt};
}

RouteReply withVoice(RouteReply reply, const QUrl &voice)
{
    reply.voiceURL = voice;
    return reply;
}

RouteReply withTiers(RouteReply reply, const QStringList &tiers, const QString &backstop)
{
    reply.tierPath = tiers;
    reply.backstop = backstop;
    return reply;
}

// A minimal completion body with one choice at index 0, read back through
// choices[0].message.content.
QByteArray chatAnswer(const QString &content)
{
    QJsonObject message{{"role", "assistant"}, {"content", content}};
    QJsonObject choice{{"index", 0}, {"message", message}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson();
}

// Builds a model listing whose data array holds one object per id, in the given order, which
// matters when the first id wins.
QByteArray listing(const QStringList &ids)
{
    QJsonArray data;
    for (const QString &id : ids)
        data.append(QJsonObject{{"id", id}, {"object", "model"}});
    return QJsonDocument(QJsonObject{{"object", "list"}, {"data", data}}).toJson();
}

// Promises 200 bytes, sends a few, then hangs up.
const QByteArray cutShortAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 200\r\n\r\n{\"text\": \"cut sh";

// moc reads a raw string's "//" as a comment, so these stay out of the classes.
const QByteArray audioURLAnswer =
    "{\"text\": \"ok\", \"voice_url\": \"\", \"audio_url\": \"http://127.0.0.1:8767/a.wav\"}";
// A file: voice URL must be dropped, leaving the reply without a voiceURL.
const QByteArray fileURLAnswer = "{\"text\": \"ok\", \"voice_url\": \"file:///etc/passwd\"}";

} // namespace

// The daemon on port 8997: requests, replies and the hand-over to the fallback.
class DazerorRouterClientTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

private slots:
    // The soul bundle lives in a temporary directory; ResourceBundle reads from this root until
    // cleanupTestCase clears it.
    void initTestCase()
    {
        writeFile(m_bundle.filePath("Souls/designer.md"), "---\nid: designer\n---\n# Designer\nDesigner makes things.\n");
        ResourceBundle::setRoot(m_bundle.path());
    }

    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    // Besides closing every address, this removes the profile so that a saved local-only choice
    // cannot carry into the next test.
    void cleanup()
    {
        for (const QString &endpoint :
             {Endpoints::routerDaemon, Endpoints::mlxServerPrimary, Endpoints::mlxServerSecondary})
            TempHome::overrideEndpoint(endpoint, closedPort);
        QFile::remove(ProfileStore::profilePath());
    }

    // Surrounding whitespace is trimmed before sending. The current agent is sent both as agent
    // and as current, and local_only is false when no profile exists.
    void sendsTheTrimmedTextWithTheCurrentAgent()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, R"({"text": "ok"})");
        pointAt(Endpoints::routerDaemon, daemon);

        const auto reply = routeNow("  hi \n", "designer");

        QCOMPARE(reply, daemonReply("ok", "designer"));
        QCOMPARE(daemon.requests().size(), 1);
        const auto request = daemon.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/route"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.json(),
                 object(R"({"text": "hi", "agent": "designer", "current": "designer", "local_only": false})"));
        QVERIFY(daemon.unexpected().isEmpty());
    }

    // Whitespace-only text returns nullopt from both route and classify without touching any
    // server, the fallback included.
    void blankTextSendsNothing()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, R"({"text": "ok"})");
        daemon.on("POST", "/classify").respond(200, R"({"agent": "o"})");
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respond(200, listing({"m"}));
        pointAt(Endpoints::routerDaemon, daemon);
        pointAt(Endpoints::mlxServerPrimary, mlx);
        pointAt(Endpoints::mlxServerSecondary, mlx);

        for (const QString blank : {"", "  \n\t \r\n"}) {
            QCOMPARE(routeNow(blank, "o"), std::nullopt);
            QCOMPARE(QCoro::waitFor(Router::classify(blank, "o")), std::nullopt);
        }
        // The 50 ms wait gives any stray request time to arrive before the request lists are
        // checked.
        QTest::qWait(50);
        QVERIFY(daemon.requests().isEmpty());
        QVERIFY(mlx.requests().isEmpty());
    }

    void localOnlyFollowsTheSavedProfile()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, R"({"text": "ok"})");
        pointAt(Endpoints::routerDaemon, daemon);
        // Sends once and reads local_only from the latest request the daemon received.
        const auto sentLocalOnly = [&] {
            routeNow("hi", "o");
            return daemon.requests().last().json().value("local_only");
        };

        QCOMPARE(sentLocalOnly(), QJsonValue(false)); // no profile file
        {
            ProfileStore store;
            store.createProfile("ada@example.com", QString());
            QCOMPARE(sentLocalOnly(), QJsonValue(false));
            store.setLocalOnly(true);
        }
        QCOMPARE(sentLocalOnly(), QJsonValue(true));

        // A damaged profile may hide a local-only choice: it must not open the cloud.
        QFile file(ProfileStore::profilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting the file to half its length leaves it unreadable. The client must still send
        // true and must leave the file in place.
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        QCOMPARE(sentLocalOnly(), QJsonValue(true));
        QVERIFY(QFile::exists(ProfileStore::profilePath())); // only read, never replaced
    }

    // Rows that expect the daemon's source show where text and agent are found. Rows that expect
    // the mlx reply carry no usable text, so the client moves on to the secondary server. An empty
    // nested text falls through to top-level text, but a whitespace-only reply string stops the
    // search. Text is kept untrimmed. Without a routed agent key, the current agent is used.
    void readsTheDaemonReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<RouteReply>("expected");
        const RouteReply ok = daemonReply("ok", "designer");
        const RouteReply fallback = mlxReply("from mlx", "designer", 8091);

        QTest::newRow("nested content, routed agent")
            << QByteArray(R"({"message": {"content": "Hello"}, "routed_agent": "builder"})")
            << daemonReply("Hello", "builder");
        QTest::newRow("empty nested text, top-level text")
            << QByteArray(R"({"reply": {"text": ""}, "text": "hi"})") << daemonReply("hi", "designer");
        QTest::newRow("blank reply stops the search")
            << QByteArray(R"({"reply": "   ", "text": "real answer"})") << fallback;
        QTest::newRow("no text at all") << QByteArray(R"({"agent": "o"})") << fallback;
        QTest::newRow("reply of numbers and arrays")
            << QByteArray(R"({"reply": 5, "text": [1, "a"], "content": {"x": 1}})") << fallback;
        QTest::newRow("text kept untrimmed, agent from a nested object")
            << QByteArray(R"({"text": " spaced \n", "cast": {"target": "lex"}})") << daemonReply(" spaced \n", "lex");
        QTest::newRow("no agent key") << QByteArray(R"({"text": "ok"})") << ok;
        // An empty voice_url is skipped in favour of audio_url. A file: URL or text that is not a
        // URL gives no voiceURL.
        QTest::newRow("empty voice_url, audio_url used")
            << audioURLAnswer
            << withVoice(ok, QUrl("http://127.0.0.1:8767/a.wav"));
        QTest::newRow("file voice URL") << fileURLAnswer << ok;
        QTest::newRow("voice text no URL") << QByteArray(R"({"text": "ok", "voice_url": "not a url"})") << ok;
        // One non-text element discards the whole tier path, and a backstop that is not text is
        // dropped as well.
        QTest::newRow("tier path with a number") << QByteArray(R"({"text": "ok", "tier_path": ["a", 3]})") << ok;
        QTest::newRow("tier path and backstop")
            << QByteArray(R"({"text": "ok", "tier_path": ["local", "Overlord"], "backstop": "codex"})")
            << withTiers(ok, {"local", "Overlord"}, "codex");
        QTest::newRow("backstop not text") << QByteArray(R"({"text": "ok", "backstop": {"x": "y"}})") << ok;
    }
    void readsTheDaemonReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(RouteReply, expected);
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, body);
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respond(200, listing({"m"}));
        mlx.on("POST", "/v1/chat/completions").respond(200, chatAnswer("from mlx"));
        pointAt(Endpoints::routerDaemon, daemon);
        pointAt(Endpoints::mlxServerSecondary, mlx);

        const auto reply = routeNow("hi", "designer");

        QVERIFY2(reply == expected, qPrintable(describe(reply) + " != " + describe(expected)));
        // The mlx server is contacted only when the expected reply comes from the fallback.
        QCOMPARE(mlx.requests().isEmpty(), expected.source == Router::contextualRouterSource);
    }

    void fallsBackWhenTheDaemonFails_data()
    {
        QTest::addColumn<int>("kind"); // 0 respond, 1 garbage, 2 close, 3 refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A 201 or 500 status, a body that is not a JSON object, malformed HTTP, a body shorter
        // than its Content-Length, a dropped connection and a refused one must all hand over to
        // the secondary server.
        const QByteArray good = R"({"message": {"content": "Hello"}, "routed_agent": "builder"})";
        QTest::newRow("201") << 0 << 201 << good;
        QTest::newRow("500") << 0 << 500 << good;
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("Hello");
        QTest::newRow("JSON array") << 0 << 200 << QByteArray(R"([{"text": "ok"}])");
        QTest::newRow("garbage bytes") << 1 << 0 << QByteArray("\x01\x02 not http\r\n\r\n");
        QTest::newRow("closed mid-body")
            << 1 << 0
            << cutShortAnswer;
        QTest::newRow("closed without answer") << 2 << 0 << QByteArray();
        QTest::newRow("refused") << 3 << 0 << QByteArray();
    }
    void fallsBackWhenTheDaemonFails()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeHttpServer daemon;
        auto &route = daemon.on("POST", "/route");
        if (kind == 0)
            route.respond(status, body);
        else if (kind == 1)
            route.garbage(body);
        else
            route.closeWithoutAnswer();
        // Kind 3 leaves the daemon at the closedPort set by cleanup, so the connection is refused
        // and the fake sees no request.
        if (kind != 3)
            pointAt(Endpoints::routerDaemon, daemon);
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respondFile(wire + "openai-models.json");
        mlx.on("POST", "/v1/chat/completions").respondFile(wire + "openai-chat-completion.json");
        pointAt(Endpoints::mlxServerSecondary, mlx);

        const auto reply = routeNow("hi", "designer");

        // The expected text is the content of the recorded completion fixture, and the agent stays
        // the current one.
        QVERIFY2(reply == mlxReply("\n\nStart with the empty state, then the first-run card.", "designer", 8091),
                 qPrintable(describe(reply)));
        // Qt's HTTP layer itself resends a request whose connection broke before an answer.
        QCOMPARE(daemon.requests().isEmpty(), kind == 3);
    }

    // Refused connections must fail fast: the daemon and both fallbacks together take well under
    // five seconds.
    void nothingAnswersNothingComesBack()
    {
        // Every address points at a closed port.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(routeNow("hi", "o"), std::nullopt);
        QVERIFY(timer.elapsed() < 5000);
    }

    // A tier named Overlord or codex, matched without regard to case but only as the whole name,
    // marks the secure cloud, as does any backstop that is not blank. overlord-mini does not
    // count, and a whitespace-only backstop is ignored.
    void secureCloud_data()
    {
        QTest::addColumn<QVariant>("tierPath");
        QTest::addColumn<QVariant>("backstop");
        QTest::addColumn<bool>("secure");
        const QVariant none;
        QTest::newRow("Overlord tier") << QVariant(QStringList{"a", "Overlord"}) << none << true;
        QTest::newRow("codex tier") << QVariant(QStringList{"CODEX"}) << none << true;
        QTest::newRow("overlord inside a name") << QVariant(QStringList{"overlord-mini"}) << none << false;
        QTest::newRow("blank backstop") << none << QVariant("  \n") << false;
        QTest::newRow("any backstop") << QVariant(QStringList{"local"}) << QVariant("frontier") << true;
        QTest::newRow("neither") << QVariant(QStringList{}) << none << false;
    }
    void secureCloud()
    {
        QFETCH(QVariant, tierPath);
        QFETCH(QVariant, backstop);
        QFETCH(bool, secure);
        RouteReply reply = daemonReply("ok", "o");
        if (tierPath.isValid())
            reply.tierPath = tierPath.toStringList();
        if (backstop.isValid())
            reply.backstop = backstop.toString();
        QCOMPARE(reply.usedSecureCloud(), secure);
    }

    void classifies()
    {
        FakeHttpServer daemon;
        // The four calls get these answers in order: a named agent, an empty agent, a numeric
        // agent and a 201 status; only the first yields a value.
        daemon.on("POST", "/classify")
            .respond(200, R"({"agent": "designer", "confidence": 0.9})")
            .respond(200, R"({"agent": ""})")
            .respond(200, R"({"agent": 5})")
            .respond(201, R"({"agent": "designer"})");
        pointAt(Endpoints::routerDaemon, daemon);
        const auto classify = [] { return QCoro::waitFor(Router::classify(" make it blue\n", "o")); };

        QCOMPARE(classify(), std::optional<QString>("designer"));
        // The classify body holds only the trimmed text and the current agent, with no agent key.
        QCOMPARE(daemon.requests().first().json(), object(R"({"text": "make it blue", "current": "o"})"));
        QCOMPARE(daemon.requests().first().headers.value("content-type"), QByteArray("application/json"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(classify(), std::nullopt);
    }

    void classifyGivesUpOnASilentDaemon()
    {
        FakeHttpServer daemon;
        // neverAnswer keeps the connection open, so only the client's own time-out ends the call;
        // requestsCarryTheirLimits sets it at 3800 ms.
        daemon.on("POST", "/classify").neverAnswer();
        pointAt(Endpoints::routerDaemon, daemon);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QCoro::waitFor(Router::classify("who?", "o")), std::nullopt);
        QVERIFY(timer.elapsed() >= 3000);
        // Five times the daemon's time-out: a loaded machine is slow, a missing one endless.
        QVERIFY2(timer.elapsed() < 5 * 3800, qPrintable(QString::number(timer.elapsed())));
    }

    void startsMeditationsAndTheDailyRefresh()
    {
        FakeHttpServer daemon;
        // Only a boolean true in started counts: the text yes, a missing key and a top-level array
        // all give false.
        daemon.on("POST", "/meditate")
            .respond(200, R"({"started": true})")
            .respond(200, R"({"started": "yes"})")
            .respond(200, "{}")
            .respond(200, "[true]");
        daemon.on("POST", "/daily-refresh").respond(200, R"({"started": true})").respond(500, R"({"started": true})");
        pointAt(Endpoints::routerDaemon, daemon);
        const auto meditate = [] { return QCoro::waitFor(Router::meditate("designer", " colour ", 3)); };

        QVERIFY(meditate());
        const auto sent = daemon.requests().first();
        // topic is sent untrimmed, rounds as given, and slow as true.
        QCOMPARE(sent.json(), object(R"({"agent": "designer", "topic": " colour ", "rounds": 3, "slow": true})"));
        // The raw bytes are checked because a parsed comparison would treat 3 and 3.0 as equal;
        // either a following key or the closing brace may come next.
        QVERIFY2(sent.body.contains(R"("rounds":3,)") || sent.body.contains(R"("rounds":3})"), sent.body);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!meditate());

        QVERIFY(QCoro::waitFor(Router::dailyRefresh(17.18)));
        QCOMPARE(daemon.requestsTo("/daily-refresh").first().json(), object(R"({"ram_gb": 17.18})"));
        // The second daily-refresh answer is a 500, which gives false even though its body says
        // started.
        QVERIFY(!QCoro::waitFor(Router::dailyRefresh(17.18)));
        // With the daemon closed, both daily refresh and meditate return false rather than
        // hanging.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, closedPort);
        QVERIFY(!QCoro::waitFor(Router::dailyRefresh(8)));
        QVERIFY(!QCoro::waitFor(Router::meditate("o", "t", 1)));
    }

    void requestsCarryTheirLimits()
    {
        // The two OpenAI-style builders append to the base path /v1, giving /v1/models and
        // /v1/chat/completions.
        const QUrl base("http://127.0.0.1:8091/v1");
        const struct
        {
            Router::Request request;
            QByteArray method;
            QString path;
            std::chrono::milliseconds timeout;
        } cases[] = {
            {Router::routeRequest("hi", "o", false), "POST", "/route", 30s},
            {Router::classifyRequest("hi", "o"), "POST", "/classify", 3800ms},
            {Router::meditateRequest("o", "t", 3), "POST", "/meditate", 8s},
            {Router::dailyRefreshRequest(16), "POST", "/daily-refresh", 8s},
            {Router::modelsRequest(base), "GET", "/v1/models", 60s},
            {Router::chatRequest(base, "m", "hi", "sys"), "POST", "/v1/chat/completions", 120s},
        };
        // Checked without sending. Time-outs run from 3800 ms for classify to 120 s for a chat
        // turn.
        for (const auto &c : cases) {
            QCOMPARE(c.request.method, c.method);
            QCOMPARE(c.request.url.path(), c.path);
            QCOMPARE(c.request.timeout.count(), c.timeout.count());
        }
        // The documented addresses, before any test override.
        QCOMPARE(QUrl(Endpoints::defaults().value(Endpoints::routerDaemon)), QUrl("http://127.0.0.1:8997"));
    }

    void survivesHostileReplies()
    {
        FakeHttpServer daemon;
        pointAt(Endpoints::routerDaemon, daemon);
        auto &route = daemon.on("POST", "/route");

        // Nested up to and beyond the JSON reader's depth, with the text at the bottom.
        for (const int depth : {1000, 5000}) {
            QByteArray deep = R"({"text": "deep"})";
            // Each level wraps the previous body in a reply object, so depth 1000 puts 1000 reply
            // keys above the text. The client may refuse the body or dig out deep, but must not
            // crash or return other text.
            for (int level = 0; level < depth; ++level)
                deep = R"({"reply": )" + deep + "}";
            route.respond(200, deep);
            const auto deepReply = routeNow("hi", "o");
            QVERIFY(!deepReply || deepReply->text == QStringLiteral("deep"));
        }

        // A 4 Mi-character text must come back whole, without being cut or refused.
        const QString large(4 * 1024 * 1024, QLatin1Char('w'));
        route.respond(200, QJsonDocument(QJsonObject{{"text", large}}).toJson());
        QCOMPARE(routeNow("hi", "o")->text, large);

        // A 1 Mi-character prompt with the control characters 0x01 and 0x1b must survive JSON
        // escaping. The daemon receives it exactly, with only the outer newline, space and tab
        // trimmed.
        QString sent(1024 * 1024, QLatin1Char('u'));
        sent[10] = QChar(0x01);
        sent[20] = QChar(0x1b);
        route.respond(200, R"({"text": "ok"})");
        QCOMPARE(routeNow("\n " + sent + "\t", "o")->text, QStringLiteral("ok"));
        QCOMPARE(daemon.requests().last().json().value("text").toString(), sent);
    }
};

DZ_TEST(DazerorRouterClientTest)

// The OpenAI-compatible servers behind the daemon (8090, 8091).
class DazerorRouterFallbackTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

    // An empty argument removes the registry file; otherwise the given array becomes the brains
    // field of a fresh file.
    static void writeBrains(const QByteArray &brains)
    {
        if (brains.isEmpty())
            QFile::remove(TrainedBrainRegistry::filePath());
        else
            writeFile(TrainedBrainRegistry::filePath(), R"({"brains": )" + brains + "}");
    }

private slots:
    void initTestCase()
    {
        // Longer than the prompt limit, so the limit shows in what is sent.
        writeFile(m_bundle.filePath("Souls/designer.md"),
                  "---\nid: designer\n---\n# Designer\n" + QByteArray(20000, 'd') + "\n");
        // A short soul for o, so its prompt is not cut.
        writeFile(m_bundle.filePath("Souls/o.md"), "---\nid: o\n---\n# O\nO keeps watch.\n");
        ResourceBundle::setRoot(m_bundle.path());
    }

    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    // Each test's brains and fallback addresses start empty and closed, whatever the previous test
    // wrote.
    void cleanup()
    {
        for (const QString &endpoint : {Endpoints::mlxServerPrimary, Endpoints::mlxServerSecondary})
            TempHome::overrideEndpoint(endpoint, closedPort);
        writeBrains({});
    }

    // Only the agent o, in exactly that case, tries the primary server first, listing its models
    // once. A listing without data counts as down, so the client moves to the secondary. O and
    // designer go straight to the secondary and never list the primary.
    void portsFollowTheAgent_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<bool>("primaryAnswers");
        QTest::addColumn<int>("primaryListings");
        QTest::addColumn<QString>("source");
        QTest::newRow("o, primary down") << "o" << false << 1 << "mlx:8091";
        QTest::newRow("o, primary up") << "o" << true << 1 << "mlx:8090";
        QTest::newRow("O") << "O" << true << 0 << "mlx:8091";
        QTest::newRow("designer") << "designer" << true << 0 << "mlx:8091";
    }
    void portsFollowTheAgent()
    {
        QFETCH(QString, agent);
        QFETCH(bool, primaryAnswers);
        QFETCH(int, primaryListings);
        QFETCH(QString, source);
        FakeHttpServer primary;
        if (primaryAnswers)
            primary.on("GET", "/v1/models").respond(200, listing({"p"}));
        else
            primary.on("GET", "/v1/models").respond(200, R"({"object": "list"})");
        primary.on("POST", "/v1/chat/completions").respond(200, chatAnswer("from primary"));
        FakeHttpServer secondary;
        secondary.on("GET", "/v1/models").respond(200, listing({"s"}));
        secondary.on("POST", "/v1/chat/completions").respond(200, chatAnswer("from secondary"));
        pointAt(Endpoints::mlxServerPrimary, primary);
        pointAt(Endpoints::mlxServerSecondary, secondary);

        const auto reply = routeNow("hi", agent);

        QVERIFY2(reply, "no reply");
        QCOMPARE(reply->source, source);
        QCOMPARE(reply->agent, agent);
        QCOMPARE(reply->text, source == "mlx:8090" ? QStringLiteral("from primary") : QStringLiteral("from secondary"));
        // Fallback replies never carry a voice, tiers or backstop.
        QVERIFY(!reply->voiceURL && !reply->tierPath && !reply->backstop);
        QCOMPARE(primary.requestsTo("/v1/models").size(), primaryListings);
        // When the primary answers, the secondary receives no request at all, not even a listing.
        QCOMPARE(secondary.requests().isEmpty(), source == "mlx:8090");
        QVERIFY(primary.unexpected().isEmpty() && secondary.unexpected().isEmpty());
    }

    void sendsTheChatTurn_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("system");
        // The designer's expected system prompt is its soul cut at 12000, the limit the client
        // applies. An agent without a soul gets a one-line prompt built from its name.
        QTest::newRow("soul") << "designer" << *SoulLoader::shared().fullSystemPrompt("designer", 12000);
        QTest::newRow("no soul") << "videdi" << "Reply as videdi.";
    }
    void sendsTheChatTurn()
    {
        QFETCH(QString, agent);
        QFETCH(QString, system);
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respondFile(wire + "openai-models.json");
        mlx.on("POST", "/v1/chat/completions").respondFile(wire + "openai-chat-completion.json");
        pointAt(Endpoints::mlxServerSecondary, mlx);

        if (agent == "designer") // the soul is longer than the limit, so the limit shows
            QVERIFY(system != *SoulLoader::shared().fullSystemPrompt(agent, 30000));

        QVERIFY(routeNow(" hi\n", agent));

        const auto chat = mlx.requestsTo("/v1/chat/completions");
        QCOMPARE(chat.size(), 1);
        QCOMPARE(chat.first().headers.value("content-type"), QByteArray("application/json"));
        // stream false and temperature 0.7 are expected as fixed values; the model is the one
        // picked from the recorded listing.
        QJsonObject expected = object(R"({"model": "qwen2.5-7b-instruct", "stream": false, "temperature": 0.7})");
        expected.insert("messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", system}},
                                               QJsonObject{{"role", "user"}, {"content", "hi"}}});
        QCOMPARE(chat.first().json(), expected);
        // The listing request has no body, so it carries no content-type header.
        QVERIFY(!mlx.requestsTo("/v1/models").first().headers.contains("content-type"));
    }

    void picksThePreferredModel_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QByteArray>("brains");
        QTest::addColumn<QByteArray>("models");
        QTest::addColumn<QString>("picked");
        // Rows show the choice. o wants an id containing hermes-4-70b in any case, and designer
        // wants qwen2.5-7b-instruct in any case. companion switches to the Hermes model only when
        // a brain registered for exactly companion has hermes in its id. Without a match the first
        // listed id wins. Entries without a text id are skipped, but an empty id stays listed and
        // can be picked.
        const QByteArray hermesAndQwen = listing({"qwen2.5-7b-instruct", "mlx-community/Hermes-4-70B-4bit"});
        QTest::newRow("o, no brain, lower-case match")
            << "o" << QByteArray() << listing({"another-model", "x-hermes-4-70b-q4"}) << "x-hermes-4-70b-q4";
        QTest::newRow("O has no preference")
            << "O" << QByteArray() << listing({"another-model", "x-hermes-4-70b-q4"}) << "another-model";
        QTest::newRow("companion default") << "companion" << QByteArray() << hermesAndQwen << "qwen2.5-7b-instruct";
        QTest::newRow("companion with a Hermes brain")
            << "companion" << QByteArray(R"([{"id": "companion-HERMES-r3", "agent": "companion"}])") << hermesAndQwen
            << "mlx-community/Hermes-4-70B-4bit";
        QTest::newRow("brain spelled otherwise is not the agent's")
            << "companion" << QByteArray(R"([{"id": "hermes-r3", "agent": "Companion"}])") << hermesAndQwen
            << "qwen2.5-7b-instruct";
        QTest::newRow("designer with a companion brain")
            << "designer" << QByteArray(R"([{"id": "designer-from-companion", "agent": "designer"}])")
            << listing({"a", "Qwen2.5-7B-Instruct"}) << "Qwen2.5-7B-Instruct";
        QTest::newRow("designer takes the first") << "designer" << QByteArray() << hermesAndQwen
                                                  << "qwen2.5-7b-instruct";
        QTest::newRow("preferred missing: the first") << "o" << QByteArray() << listing({"b", "c"}) << "b";
        QTest::newRow("element without id skipped")
            << "designer" << QByteArray() << QByteArray(R"({"data": [{"object": "model"}, {"id": 7}, {"id": "m1"}]})")
            << "m1";
        QTest::newRow("empty id stays listed") << "designer" << QByteArray() << listing({"", "m1"}) << "";
    }
    void picksThePreferredModel()
    {
        QFETCH(QString, agent);
        QFETCH(QByteArray, brains);
        QFETCH(QByteArray, models);
        QFETCH(QString, picked);
        writeBrains(brains);
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respond(200, models);
        mlx.on("POST", "/v1/chat/completions").respond(200, chatAnswer("ok"));
        // One fake serves both ports, so the pick is seen whichever server the agent reaches
        // first.
        pointAt(Endpoints::mlxServerPrimary, mlx);
        pointAt(Endpoints::mlxServerSecondary, mlx);

        QVERIFY(routeNow("hi", agent));

        QCOMPARE(mlx.requestsTo("/v1/chat/completions").first().json().value("model"), QJsonValue(picked));
    }

    void unusableAnswersMoveOn_data()
    {
        QTest::addColumn<int>("listingStatus");
        QTest::addColumn<QByteArray>("listingBody");
        QTest::addColumn<int>("chatStatus");
        QTest::addColumn<QByteArray>("chatBody");
        // Each row breaks either the listing or the chat turn, at the status, shape or content
        // level.
        const QByteArray models = listing({"m"});
        const QByteArray answer = chatAnswer("ok");
        QTest::newRow("no data") << 200 << QByteArray(R"({"object": "list"})") << 200 << answer;
        QTest::newRow("non-object element") << 200 << QByteArray(R"({"data": [{"id": "m"}, "n"]})") << 200 << answer;
        QTest::newRow("no models") << 200 << QByteArray(R"({"data": []})") << 200 << answer;
        QTest::newRow("listing 503") << 503 << models << 200 << answer;
        QTest::newRow("listing not JSON") << 200 << QByteArray("<html>") << 200 << answer;
        QTest::newRow("no choices") << 200 << models << 200 << QByteArray(R"({"choices": []})");
        QTest::newRow("blank content") << 200 << models << 200 << chatAnswer(" \n ");
        QTest::newRow("content not text")
            << 200 << models << 200 << QByteArray(R"({"choices": [{"message": {"content": 5}}]})");
        QTest::newRow("message not object")
            << 200 << models << 200 << QByteArray(R"({"choices": [{"message": "ok"}]})");
        QTest::newRow("later choice not object")
            << 200 << models << 200 << QByteArray(R"({"choices": [{"message": {"content": "ok"}}, 1]})");
        QTest::newRow("204 without body") << 200 << models << 204 << QByteArray();
        QTest::newRow("chat 500") << 200 << models << 500 << answer;
    }
    void unusableAnswersMoveOn()
    {
        QFETCH(int, listingStatus);
        QFETCH(QByteArray, listingBody);
        QFETCH(int, chatStatus);
        QFETCH(QByteArray, chatBody);
        // One fake behind both ports: each failure must move on, and the last gives nothing.
        FakeHttpServer mlx;
        mlx.on("GET", "/v1/models").respond(listingStatus, listingBody);
        mlx.on("POST", "/v1/chat/completions").respond(chatStatus, chatBody);
        pointAt(Endpoints::mlxServerPrimary, mlx);
        pointAt(Endpoints::mlxServerSecondary, mlx);

        QCOMPARE(routeNow("hi", "o"), std::nullopt);
        // Two listings show that the client moved past the failed primary to the secondary before
        // giving up, rather than stopping at the first failure.
        QCOMPARE(mlx.requestsTo("/v1/models").size(), 2);
    }
};

DZ_TEST(DazerorRouterFallbackTest)

#include "tst_DazerorRouterClient.moc"
