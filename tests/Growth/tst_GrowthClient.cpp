/*
 * Tests `AgentGrowthAPI` against `FakeGrowthDaemon` and against bodies decoded without any
 * network. The tests map each HTTP status and body to one remote state, and transport failures to
 * their messages. They also check what a cancelled fetch yields and that requests are bodiless
 * GETs on fixed paths. Agent ids must travel as one percent-encoded path component. The decoding
 * tests fix how strictly progress, toolkit, learning and feed records are read: wrong types and
 * fractional integers fail, extra keys are ignored, and messages stay on one line and quote the
 * offending key.
 */
#include "GrowthRig.h"

#include "support/TestMain.h"

#include "Growth/AgentGrowthAPI.h"
#include "Growth/GrowthRecords.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

// The state a body decodes to, as if a daemon had answered 200 with it.
template <typename T>
AgentRemoteState<T> decodedBody(const QByteArray &body)
{
    // Builds a finished 200 response in memory so `stateFrom` can be tried on a body alone. No
    // daemon or socket is involved.
    Net::Response response;
    response.outcome = Outcome::Finished;
    response.status = 200;
    response.body = body;
    return *AgentGrowthAPI::stateFrom<T>(response);
}

} // namespace

// The growth daemon client against a fake daemon: how each answer maps to a
// state, what travels on the wire, and how strictly the records are read.
class GrowthClientTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls `cleanup` after every test function. This restores the request deadline that
    // `transportFailuresFailWithTheirText` shortens to 400 ms.
    void cleanup() { AgentGrowthAPI::setRequestDeadline(AgentGrowthAPI::defaultRequestDeadline); }

    // A valid body loads under 200 or 201. A 404 means "hidden" even with a valid body. Other
    // error statuses fail as "HTTP <code>" whatever the body says. A 200 whose body is not a
    // usable object fails with some message, marked "*".
    void eachAnswerEndsInOneState_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QByteArray valid = QJsonDocument(GrowthBodies::progress()).toJson();
        QTest::newRow("200 valid") << 200 << valid << "loaded" << "";
        QTest::newRow("201 valid") << 201 << valid << "loaded" << "";
        QTest::newRow("404 with a valid body") << 404 << valid << "hidden" << "";
        QTest::newRow("401") << 401 << valid << "failed" << "HTTP 401";
        QTest::newRow("500") << 500 << QByteArray("oops") << "failed" << "HTTP 500";
        QTest::newRow("200 empty") << 200 << QByteArray() << "failed" << "*";
        QTest::newRow("200 html") << 200 << QByteArray("<html>") << "failed" << "*";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << "failed" << "*";
    }
    void eachAnswerEndsInOneState()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        FakeGrowthDaemon daemon;
        daemon.progress().respond(status, body);
        const auto state = fetchNow<AgentProgress>("/api/agent/designer/progress");
        QCOMPARE(remoteKindName(state.kind), kind);
        // "*" accepts any message as long as it is non-empty and a single line.
        if (message == "*") {
            QVERIFY(!state.message.isEmpty());
            QVERIFY(!state.message.contains('\n'));
        } else {
            QCOMPARE(state.message, message);
        }
        // A loaded state must equal decoding the same fixture directly, so the client adds nothing
        // to the value.
        if (kind == "loaded")
            QCOMPARE(state.value, *AgentProgress::fromJson(GrowthBodies::progress()));
    }

    void transportFailuresFailWithTheirText()
    {
        // With no daemon listening, the connection is refused, and that text must appear in the
        // failure message.
        pointGrowthDaemonNowhere();
        const auto refused = fetchNow<AgentProgress>("/api/agent/designer/progress");
        QCOMPARE(refused.kind, RemoteKind::Failed);
        QVERIFY2(refused.message.contains("refused", Qt::CaseInsensitive), qPrintable(refused.message));

        FakeGrowthDaemon daemon;
        daemon.progress().neverAnswer();
        // Shortens the wait so the unanswered request times out quickly; `cleanup` restores the
        // default.
        AgentGrowthAPI::setRequestDeadline(400ms);
        const auto silent = fetchNow<AgentProgress>("/api/agent/designer/progress");
        QCOMPARE(silent.kind, RemoteKind::Failed);
        QCOMPARE(silent.message, QStringLiteral("timed out"));

        // Headers promise more body than comes before the connection closes.
        daemon.toolkit().garbage("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"items\": [");
        const auto cut = fetchNow<AgentToolkitPayload>("/api/agent/designer/toolkit");
        QCOMPARE(cut.kind, RemoteKind::Failed);
        QVERIFY(!cut.message.isEmpty());
    }

    void aCancelledFetchGivesNoState()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().neverAnswer();
        CancelToken cancel;
        auto task = AgentGrowthAPI::get<AgentProgress>("/api/agent/designer/progress", cancel);
        // Cancelling only after the server has seen the request proves the in-flight connection is
        // dropped, not merely never sent.
        QVERIFY(daemon.server.waitForRequests(1, 20s));
        cancel.cancel();
        // A cancelled fetch resolves to an empty optional, not to a Failed state.
        QVERIFY(!QCoro::waitFor(std::move(task)).has_value());
        // `QTRY` because the server notices the dropped connection asynchronously.
        QTRY_COMPARE(daemon.server.abandoned().size(), 1);
    }

    void requestsArePlainGetsOnTheDocumentedPaths()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        daemon.toolkit().respondJson(GrowthBodies::toolkit());
        daemon.learning().respondJson(GrowthBodies::learning());
        daemon.feed().respondJson({{"feed", QJsonArray()}});
        // Each path comes from `agentPath` or `feedPath`, so the comparison below pins those
        // builders to fixed strings.
        QCOMPARE(fetchNow<AgentProgress>(AgentGrowthAPI::agentPath("designer", "progress")).kind, RemoteKind::Loaded);
        QCOMPARE(fetchNow<AgentToolkitPayload>(AgentGrowthAPI::agentPath("designer", "toolkit")).kind,
                 RemoteKind::Loaded);
        QCOMPARE(fetchNow<AgentLearningPayload>(AgentGrowthAPI::agentPath("designer", "learning")).kind,
                 RemoteKind::Loaded);
        QCOMPARE(fetchNow<GrowthFeedEnvelope>(AgentGrowthAPI::feedPath).kind, RemoteKind::Loaded);
        QStringList targets;
        for (const FakeHttpServer::Request &request : daemon.server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QVERIFY(request.body.isEmpty());
            targets << request.target;
        }
        QCOMPARE(targets, QStringList({"/api/agent/designer/progress", "/api/agent/designer/toolkit",
                                       "/api/agent/designer/learning", "/api/growth/feed"}));
        // `unexpected()` must be empty after these four fetches.
        QVERIFY(daemon.server.unexpected().isEmpty());
    }

    // Each id holds characters that would split or end a path if sent raw. The ids are a slash
    // plus query, a fragment, a percent sign, dots, spaces, an emoji, and 1024 slashes. The empty
    // id must still produce exactly one request.
    void anAgentIdTravelsAsOneEncodedComponent_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::newRow("slash and query") << "a/b?c";
        QTest::newRow("empty") << "";
        QTest::newRow("fragment") << "x#y";
        QTest::newRow("percent") << "100%";
        QTest::newRow("dots") << "...";
        QTest::newRow("blanks") << " a b ";
        QTest::newRow("emoji") << QString::fromUtf8("agent-\xF0\x9F\x98\x80");
        QTest::newRow("1 KB") << QString(1024, QLatin1Char('/'));
    }
    void anAgentIdTravelsAsOneEncodedComponent()
    {
        QFETCH(QString, agentID);
        FakeGrowthDaemon daemon;
        fetchNow<AgentProgress>(AgentGrowthAPI::agentPath(agentID, "progress"));
        QCOMPARE(daemon.server.requests().size(), 1);
        const QString target = daemon.server.requests().constFirst().target;
        // The prefix check fails first for a malformed target, and the failure message prints the
        // whole target.
        QVERIFY2(target.startsWith("/api/agent/") && target.endsWith("/progress"), qPrintable(target));
        // 11 is the length of "/api/agent/" and 9 the length of "/progress", so what remains is
        // the encoded id.
        const QString component = target.mid(11, target.size() - 11 - 9);
        QVERIFY2(!component.contains('/') && !component.contains('?') && !component.contains('#'),
                 qPrintable(target));
        // The encoded component is ASCII, so `toLatin1` loses nothing; decoding it must give back
        // the exact id, emoji included.
        QCOMPARE(QUrl::fromPercentEncoding(component.toLatin1()), agentID);
        // A worked case: '/' becomes %2F and '?' becomes %3F.
        if (agentID == "a/b?c")
            QCOMPARE(target, QStringLiteral("/api/agent/a%2Fb%3Fc/progress"));
    }

    void aDotSegmentIdIsNeverSent()
    {
        FakeGrowthDaemon daemon;
        // "." and ".." would be path segments a server could collapse. They are rejected locally
        // with a fixed message.
        for (const QString id : {".", ".."}) {
            const auto state = fetchNow<AgentProgress>(AgentGrowthAPI::agentPath(id, "progress"));
            QCOMPARE(state.kind, RemoteKind::Failed);
            QCOMPARE(state.message, QStringLiteral("Not a growth daemon path"));
        }
        // Gives any stray request 200 ms to reach the server before asserting none arrived.
        QTest::qWait(200);
        QVERIFY(daemon.server.requests().isEmpty());
    }

    void twoCallsMakeTwoRequests()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        fetchNow<AgentProgress>("/api/agent/designer/progress");
        fetchNow<AgentProgress>("/api/agent/designer/progress");
        // Two calls must make two requests.
        QCOMPARE(daemon.requestsTo("/api/agent/designer/progress"), 2);
    }

    void progressDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<qint64>("level");
        QTest::addColumn<QString>("key");
        // `level` defaults to 3 and `key` to empty. `level` matters only for rows that load; `key`
        // only for rows that fail and must name a field.
        const auto row = [](const char *name, const char *body, bool loads, qint64 level = 3, const char *key = "") {
            QTest::newRow(name) << QByteArray(body) << loads << level << QString::fromLatin1(key);
        };
        row("plain", R"({"level": 3, "xp": 120, "xp_to_next": 80, "unlocks": []})", true);
        // `unlocks` is required, and every element must be text.
        row("no unlocks", R"({"level": 3, "xp": 120, "xp_to_next": 80})", false, 0, "unlocks");
        row("unlocks not all text", R"({"level": 3, "xp": 120, "xp_to_next": 80, "unlocks": ["a", 1]})", false, 0,
            "unlocks");
        row("xp_into_level null", R"({"level": 3, "xp": 1, "xp_to_next": 8, "unlocks": [], "xp_into_level": null})",
            true);
        // 3.0 is accepted as the integer 3, while 3.5 and the string "3" are rejected, both naming
        // 'level'.
        row("level 3.0", R"({"level": 3.0, "xp": 1, "xp_to_next": 8, "unlocks": []})", true);
        row("level 3.5", R"({"level": 3.5, "xp": 1, "xp_to_next": 8, "unlocks": []})", false, 0, "level");
        row("level text", R"({"level": "3", "xp": 1, "xp_to_next": 8, "unlocks": []})", false, 0, "level");
        // 2^63 is one past `qint64`'s maximum and is rejected; 2^63 − 1 just fits and loads as
        // `numeric_limits<qint64>::max()`.
        row("level past int64", R"({"level": 9223372036854775808, "xp": 1, "xp_to_next": 8, "unlocks": []})", false,
            0, "level");
        row("level int64 max", R"({"level": 9223372036854775807, "xp": 1, "xp_to_next": 8, "unlocks": []})", true,
            std::numeric_limits<qint64>::max());
        row("level null", R"({"level": null, "xp": 1, "xp_to_next": 8, "unlocks": []})", false, 0, "level");
        // 1e400 overflows a double. It must fail, but no key is demanded in the message.
        row("1e400", R"({"level": 1e400, "xp": 1, "xp_to_next": 8, "unlocks": []})", false);
        row("extra keys", R"({"level": 3, "xp": 1, "xp_to_next": 8, "unlocks": [], "more": {"x": [1]}})", true);
        // With duplicate keys the expected level is the default 3, so the later value wins.
        row("duplicate keys", R"({"level": 2, "level": 3, "xp": 1, "xp_to_next": 8, "unlocks": []})", true);
        row("top-level array", R"([{"level": 3}])", false);
    }
    void progressDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, loads);
        QFETCH(qint64, level);
        QFETCH(QString, key);
        const auto state = decodedBody<AgentProgress>(body);
        QCOMPARE(state.isLoaded(), loads);
        if (loads) {
            QCOMPARE(state.value.level, level);
            // None of the loading rows gives `xp_into_level` a value or includes an agent, so both
            // optionals must stay empty. An explicit null counts as absent.
            QVERIFY(!state.value.xpIntoLevel.has_value());
            QVERIFY(!state.value.agent.has_value());
            return;
        }
        // A failure message must be one non-empty line. Where a key is listed, it must appear in
        // single quotes, for example 'level'.
        QVERIFY(!state.message.isEmpty() && !state.message.contains('\n'));
        if (!key.isEmpty())
            QVERIFY2(state.message.contains("'" + key + "'"), qPrintable(state.message));
    }

    // A single bad element anywhere fails the whole toolkit. The cases are a missing `items` list,
    // the second item lacking `name`, and a skill whose `confidence` is text.
    void oneBadElementFailsTheWholeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::newRow("toolkit without items") << QByteArray(R"({"skills": []})") << "items";
        QTest::newRow("item without name")
            << QByteArray(R"({"items": [{"name": "a"}, {"kind": "x"}], "skills": []})") << "name";
        QTest::newRow("skill confidence text")
            << QByteArray(R"({"items": [], "skills": [{"name": "s", "confidence": "high"}]})") << "confidence";
    }
    void oneBadElementFailsTheWholeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        const auto state = decodedBody<AgentToolkitPayload>(body);
        QCOMPARE(state.kind, RemoteKind::Failed);
        QVERIFY2(state.message.contains("'" + key + "'"), qPrintable(state.message));
    }

    void toolkitAndLearningRecords()
    {
        const auto toolkit = decodedBody<AgentToolkitPayload>(
            R"({"items": [{"name": "a", "x": 1}], "skills": [{"name": "s", "confidence": 1, "uses": []}]})");
        QVERIFY(toolkit.isLoaded());
        QCOMPARE(toolkit.value.skills.constFirst().confidence, std::optional<double>(1.0));
        // An empty `uses` array is present-but-empty, which differs from `nullopt`. The item has
        // no `id`, so that field is `nullopt`.
        QCOMPARE(toolkit.value.skills.constFirst().uses, std::optional<QStringList>(QStringList()));
        QCOMPARE(toolkit.value.items.constFirst().id, std::nullopt);

        const auto learning = decodedBody<AgentLearningPayload>(QJsonDocument(GrowthBodies::learning()).toJson());
        QVERIFY(learning.isLoaded());
        // The fixture's second competition entry decodes with no `whereTheyLead`.
        QCOMPARE(learning.value.competitionAnalysis.at(1).whereTheyLead, std::nullopt);
        QCOMPARE(learning.value.dailyStatus.size(), 2);
        // This body has only two of the learning keys and must fail.
        QCOMPARE(decodedBody<AgentLearningPayload>(R"({"aspirational_targets": [], "daily_status": []})").kind,
                 RemoteKind::Failed);
    }

    // Each row splices an optional xp field into the second feed event. Absent and null both give
    // `nullopt`, and 12.0 gives 12. A fractional 12.5 fails the whole feed.
    void feedEvents_data()
    {
        QTest::addColumn<QByteArray>("xp");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("no xp") << QByteArray() << true << std::optional<qint64>();
        QTest::newRow("xp null") << QByteArray(", \"xp\": null") << true << std::optional<qint64>();
        QTest::newRow("xp 12.0") << QByteArray(", \"xp\": 12.0") << true << std::optional<qint64>(12);
        QTest::newRow("xp 12.5") << QByteArray(", \"xp\": 12.5") << false << std::optional<qint64>();
    }
    void feedEvents()
    {
        QFETCH(QByteArray, xp);
        QFETCH(bool, loads);
        QFETCH(std::optional<qint64>, expected);
        // The first event is minimal. The second carries an extra key, and the xp fragment is
        // spliced in just before its closing brace.
        const QByteArray body = R"({"feed": [{"agent": "o", "kind": "k", "what": "w", "ts": "1"},
                                              {"agent": "designer", "kind": "skill", "what": "Grid layouts",
                                               "ts": "2026-01-05T10:00:00Z", "extra": true)"
                                + xp + "}]}";
        const auto state = decodedBody<GrowthFeedEnvelope>(body);
        QCOMPARE(state.isLoaded(), loads);
        if (!loads)
            return;
        QCOMPARE(state.value.feed.size(), 2);
        const GrowthEvent &event = state.value.feed.at(1);
        QCOMPARE(event.xp, expected);
        // `id()` joins agent, kind, ts and what with hyphens, keeping the space inside what.
        QCOMPARE(event.id(), QStringLiteral("designer-skill-2026-01-05T10:00:00Z-Grid layouts"));
    }

    void hostileBodiesFailInOneLineOrDecode()
    {
        // Tries 1000-deep array nesting, a 10 MiB string, invalid UTF-8 bytes in a field, and an
        // overflowing number where the feed array should be.
        QByteArray deep = QByteArray(1000, '[') + QByteArray(1000, ']');
        QByteArray nested = "{\"feed\": " + deep + "}";
        QByteArray huge = "{\"feed\": [{\"agent\": \"o\", \"kind\": \"k\", \"ts\": \"1\", \"what\": \""
                          + QByteArray(10 * 1024 * 1024, 'x') + "\"}]}";
        const QByteArray badUtf8 = "{\"feed\": [{\"agent\": \"\xff\xfe\", \"kind\": \"k\", \"ts\": \"1\", \"what\": \"w\"}]}";
        for (const QByteArray &body : {nested, huge, badUtf8, QByteArray("{\"feed\": 1e400}")}) {
            const auto state = decodedBody<GrowthFeedEnvelope>(body);
            // Each hostile body must either load or fail with a one-line message; it must not hang
            // or crash.
            QVERIFY(state.isLoaded() || (!state.message.isEmpty() && !state.message.contains('\n')));
        }
        // The 10 MiB body must actually load with its full string length, so large values are not
        // truncated.
        QCOMPARE(decodedBody<GrowthFeedEnvelope>(huge).value.feed.constFirst().what.size(), 10 * 1024 * 1024);
    }
};

DZ_TEST(GrowthClientTest)

#include "tst_GrowthClient.moc"
