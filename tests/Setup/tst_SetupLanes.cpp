/*
 * Tests the setup page's cloud and local lanes against fake HTTP servers and fake command-line
 * tools. The free-lane class covers the cloud probe: picking the probe model, classifying each
 * kind of daemon reply, skipping under Local only, polling until ready or past a deadline, signing
 * in through the address the tool prints, and work that outlives its page. The local-lane class
 * covers the Ollama and LM Studio rows, refresh, the LM Studio locator and the stored Local only
 * flag. Most tests attach a SetupViewModel to a SetupServices, and set seams to shorten time-outs
 * or to swap clocks and tool paths.
 */
#include "support/TestMain.h"

#include "SetupRig.h"

#include "support/FakeTools.h"

#include "Core/LaneIds.h"
#include "Core/NotificationNames.h"
#include "Platform/LMStudioLocator.h"
#include "Platform/NotificationCenter.h"
#include "Setup/CloudProbe.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace SetupTesting;
using namespace std::chrono_literals;

// What the fake Ollama answers to a generate request.
using ReplyScript = std::function<void(FakeHttpServer::Route &)>;
// Registering the script type lets it be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(ReplyScript)

namespace {

// Catches the web pages the studio hands to the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the desktop for http or https while this object lives, in the order
    // handed over.
    QList<QUrl> opened;
    OpenedUrls()
    {
        // Takes over both web schemes, so no test page reaches a real browser; QDesktopServices
        // calls the slot named "open".
        for (const char *scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedUrls() override
    {
        // Removes the handlers so later tests' URLs go back to Qt's default handling.
        for (const char *scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
public slots:
    void open(const QUrl &url) { opened << url; }
};

// A free-lane catalog entry where only the name and the host vary between test rows.
LLM entry(const QString &name, LLMHost host)
{
    return LLM(name, name, LLMLane::free, host, QStringLiteral("ollama"));
}

// A clock that moves by the given steps, one per reading.
std::function<double()> steppingClock(QList<double> readings)
{
    // The list is shared, so copies of the function advance together. Each call takes the next
    // reading until one is left, and that last one is then returned every time. For {1000.0,
    // 1123.9} the first call gives 1000.0 and all later calls give 1123.9.
    auto state = std::make_shared<QList<double>>(std::move(readings));
    return [state] { return state->size() > 1 ? state->takeFirst() : state->first(); };
}

bool probeFinished(const SetupViewModel &page)
{
    // Gives up after 30 s and returns false if the probe never leaves the probing state.
    return QTest::qWaitFor([&] { return page.cloudProbeState().kind != CloudProbeState::Kind::probing; }, 30000);
}

// Writes the script to dir/name, adds owner execute permission and returns the path; by default
// the script only exits with 0.
QString executable(const QDir &dir, const QString &name, const QByteArray &script = "#!/bin/sh\nexit 0\n")
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(script);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return file.fileName();
}

} // namespace

class SetupFreeLaneTest : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts with no saved profile file.
    void init() { QFile::remove(ProfileStore::profilePath()); }

    // Only ollamaCloud entries with a preferred name are chosen. Deepseek beats gemma although
    // listed second, so the order of preference decides, not the catalog's. A cloud entry that
    // isn't preferred, a preferred name on the mac host, or an empty catalog all give the
    // kimi-k2:1t-cloud fallback.
    void choosesTheProbeModelByPreferenceOnTheCloudHostOnly_data()
    {
        QTest::addColumn<QList<LLM>>("catalog");
        QTest::addColumn<QString>("model");
        QTest::newRow("preferred order") << QList<LLM>{entry("gemma3:27b-cloud", LLMHost::ollamaCloud),
                                                       entry("deepseek-v3.1:671b-cloud", LLMHost::ollamaCloud)}
                                         << "deepseek-v3.1:671b-cloud";
        QTest::newRow("other cloud names") << QList<LLM>{entry("gpt-oss:120b-cloud", LLMHost::ollamaCloud)}
                                           << "kimi-k2:1t-cloud";
        QTest::newRow("preferred name on this machine")
            << QList<LLM>{entry("deepseek-v3.1:671b-cloud", LLMHost::mac)} << "kimi-k2:1t-cloud";
        QTest::newRow("empty") << QList<LLM>{} << "kimi-k2:1t-cloud";
    }
    void choosesTheProbeModelByPreferenceOnTheCloudHostOnly()
    {
        QFETCH(QList<LLM>, catalog);
        QFETCH(QString, model);
        QCOMPARE(CloudProbe::chooseModel(catalog), model);
    }

    // Before any probe, the dot and label depend only on whether the catalog shows a signed-in
    // cloud and how many cloud models it has. While probing, the dot is a spinner whatever the
    // catalog says.
    void readsTheCatalogBeforeAnyProbe()
    {
        const CloudProbeState unknown;
        QCOMPARE(CloudProbe::statusDot(unknown, false), QStringLiteral("orange"));
        QCOMPARE(CloudProbe::statusLabel(unknown, false, 0),
                 QStringLiteral("Ollama Cloud sign-in not detected — click Test to verify"));
        QCOMPARE(CloudProbe::statusDot(unknown, true), QStringLiteral("green"));
        QCOMPARE(CloudProbe::statusLabel(unknown, true, 3), QStringLiteral("Ollama Cloud signed in — 3 cloud models"));
        // Braced in field order with the kind first and the other fields empty or zero.
        const CloudProbeState probing{CloudProbeState::Kind::probing, {}, 0, {}};
        QCOMPARE(CloudProbe::statusDot(probing, true), QStringLiteral("spinner"));
        QCOMPARE(CloudProbe::statusLabel(probing, true, 3), QStringLiteral("Probing kimi-k2 via Ollama daemon…"));
    }

    // Each row scripts the fake daemon's reply to /api/generate, then gives the state, detail, dot
    // and label the page should end in. A 200 counts as ok only with a string response; any other
    // 200 body, the 10 MB one included, is authBroken. A 401 whose body reads as an internal
    // server error gets the 500 text, while other 401 and 403 replies get a sign-in hint. A 404
    // and any transport failure are unreachable.
    void classifiesEveryKindOfReply_data()
    {
        const QString authText = "Cloud daemon up but auth broken — Sign in with ollama signin";
        const QString unreachableText = "Cloud daemon unreachable on :11434";
        const QString emptyDetail = "Daemon returned 200 but no content — model unavailable or auth incomplete.";
        const QString serverDetail = "Daemon got HTTP 500 — run ollama signout, then ollama signin, then retry.";
        // 300 bytes, so the detail shows only the first 120 of them after "HTTP 404 — ".
        const QByteArray long404 = QByteArray("a").repeated(300);
        QTest::addColumn<ReplyScript>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // "*" for any non-empty text
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("label");

        auto add = [&](const char *name, ReplyScript reply, CloudProbeState::Kind kind, const QString &detail,
                       const QString &dot, const QString &label) {
            QTest::newRow(name) << reply << int(kind) << detail << dot << label;
        };
        using K = CloudProbeState::Kind;
        add("ok", [](auto &r) { r.respond(200, R"({"response":"x"})"); }, K::ok, "", "green",
            "✓ Cloud lane working · kimi-k2:1t-cloud responded in 123ms");
        for (const char *body : {R"({"response":""})", "no json", "[]", R"({"response":5})"})
            add(body, [body](auto &r) { r.respond(200, body); }, K::authBroken, emptyDetail, "red", authText);
        add("500", [](auto &r) { r.respond(500, "whatever"); }, K::authBroken, serverDetail, "red", authText);
        add("401 internal", [](auto &r) { r.respond(401, "Internal Server Error"); }, K::authBroken, serverDetail,
            "red", authText);
        add("401", [](auto &r) { r.respond(401, R"({"error":"unauthorized"})"); }, K::authBroken,
            "Daemon got HTTP 401 — not signed in to Ollama; press Sign in, then retry.", "red", authText);
        add("403", [](auto &r) { r.respond(403, "forbidden"); }, K::authBroken,
            "Daemon got HTTP 403 — not signed in to Ollama; press Sign in, then retry.", "red", authText);
        add("404 long", [long404](auto &r) { r.respond(404, long404, "text/plain"); }, K::unreachable,
            "HTTP 404 — " + QString(long404.left(120)), "orange", unreachableText);
        // For this body the row expects nothing after the dash.
        add("404 bad utf-8", [](auto &r) { r.respond(404, "\xff\xfe\xfd", "text/plain"); }, K::unreachable,
            "HTTP 404 — ", "orange", unreachableText);
        add("10 MB at 200", [](auto &r) { r.respond(200, QByteArray(10 * 1024 * 1024, 'z')); }, K::authBroken,
            emptyDetail, "red", authText);
        // These failures must carry some detail, but its wording isn't fixed, hence "*".
        add("no answer in time", [](auto &r) { r.neverAnswer(); }, K::unreachable, "*", "orange", unreachableText);
        add("closed", [](auto &r) { r.closeWithoutAnswer(); }, K::unreachable, "*", "orange", unreachableText);
        add("not http", [](auto &r) { r.garbage("\x01\x02 not http at all\r\n\r\n"); }, K::unreachable, "*",
            "orange", unreachableText);
    }
    // Runs one probe with the row's reply. It checks the final state, dot, label and detail line,
    // that probedFreeCloud stays true only on ok, and the request body sent.
    void classifiesEveryKindOfReply()
    {
        QFETCH(ReplyScript, reply);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QFETCH(QString, dot);
        QFETCH(QString, label);
        SeamsScope seams;
        // 5 s for the 20 s time-out: a busy machine can take seconds to carry the 10 MB reply.
        seams->cloudTimeScale = 0.25;
        // The readings are 123.9 ms apart, and the ok label says 123ms, so the latency is cut to
        // whole milliseconds rather than rounded.
        seams->latencyClock = steppingClock({1000.0, 1123.9});
        writeProfileFile(profileWithLanes({{"local", true}}));
        SetupServices services;
        reply(services.ollama.on("POST", "/api/generate"));
        SetupViewModel page;
        services.attach(page);
        // Starts true, so the last checks show that a failure clears it and ok keeps it.
        page.setProbedFreeCloud(true);

        page.testConnection();
        // testConnection enters probing before any reply comes back; the result arrives later on
        // the event loop.
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::probing);
        QVERIFY(page.cloudProbing());
        QVERIFY(probeFinished(page));

        const CloudProbeState state = page.cloudProbeState();
        QCOMPARE(int(state.kind), kind);
        if (detail == "*")
            QVERIFY(!state.detail.isEmpty());
        else
            QCOMPARE(state.detail, detail);
        QCOMPARE(page.cloudStatusDot(), dot);
        QCOMPARE(page.cloudStatusLabel(), label);
        // Only authBroken shows a detail line, and it is the detail with a warning sign in front.
        QCOMPARE(page.cloudDetailLine(), state.kind == CloudProbeState::Kind::authBroken ? "⚠ " + detail : QString());
        QCOMPARE(page.probedFreeCloud(), state.kind == CloudProbeState::Kind::ok);
        // No outcome touches a lane flag.
        QCOMPARE(page.connectedLanes(), (QVariantMap{{"local", true}}));

        // Qt sends a request again once when the connection drops unanswered.
        const QList<FakeHttpServer::Request> sent = services.ollama.requestsTo("/api/generate");
        QVERIFY(!sent.isEmpty());
        // Only the first request is checked: it must be JSON asking the chosen model for one token
        // of "hi", without streaming.
        QCOMPARE(sent.first().headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.first().json(), (QJsonObject{{"model", "kimi-k2:1t-cloud"}, {"prompt", "hi"}, {"stream", false},
                                                   {"options", QJsonObject{{"num_predict", 1}}}}));
    }

    // The test expects the connection to the Mac endpoint at loopback port 9 to fail. That ends as
    // unreachable with some detail, but with no detail line on the card.
    void refusedConnectionIsUnreachable()
    {
        SetupServices services;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, "http://127.0.0.1:9");
        SetupViewModel page;
        services.attach(page);
        page.testConnection();
        QVERIFY(probeFinished(page));
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::unreachable);
        QVERIFY(!page.cloudProbeState().detail.isEmpty());
        QCOMPARE(page.cloudDetailLine(), QString());
    }

    // While "Local only" is on the probe's "hi" would go to a cloud model:
    // neither the test nor the sign-in poll sends it, and the card says so.
    // What the lane was last seen to do is left as it was.
    void localOnlySkipsTheCloudTest()
    {
        SeamsScope seams;
        seams->cloudTimeScale = 0.2;
        QJsonObject profile = profileWithLanes({{"local", true}});
        profile.insert("localOnly", true);
        writeProfileFile(profile);
        SetupServices services;
        services.ollama.on("POST", "/api/generate").respond(200, R"({"response":"hi"})");
        SetupViewModel page;
        services.attach(page);
        page.setProbedFreeCloud(true);

        page.testConnection();
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::skipped);
        QCOMPARE(page.cloudStatusLabel(), QStringLiteral("Local only is on — cloud test skipped"));
        QCOMPARE(page.cloudStatusDot(), QStringLiteral("orange"));
        QCOMPARE(page.cloudDetailLine(), QString());
        QVERIFY(!page.cloudProbing());
        QVERIFY(page.probedFreeCloud());

        bool done = false;
        // With Local only on, the poll ends without probing; the pause after it gives any stray
        // request time to reach the server before the check.
        QCoro::connect(page.pollUntilCloudReady(60), &page, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QTest::qWait(300);
        QVERIFY(services.ollama.requestsTo("/api/generate").isEmpty());

        // Switched off, the same press sends its one token again.
        profile.insert("localOnly", false);
        // The page picks up the rewritten file on the next press, with no call to it in between.
        writeProfileFile(profile);
        page.testConnection();
        QVERIFY(probeFinished(page));
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::ok);
        QCOMPARE(services.ollama.requestsTo("/api/generate").size(), 1);
    }

    // The deadline is looked at only before a probe: instant failures probe
    // every pause until it passes (fewer times when a busy machine slows each
    // probe, never more), slow ones fewer times, success once.
    void pollsUntilReadyOrPastTheDeadline_data()
    {
        QTest::addColumn<ReplyScript>("reply");
        QTest::addColumn<int>("fewestProbes");
        QTest::addColumn<int>("probes");
        QTest::addColumn<double>("minimumSeconds");
        // At scale 0.2, pollUntilCloudReady(60) gets a 12 s deadline, and the 20 s time-out
        // becomes 4 s. Instant failures probe at 0, 1, …, 11 s, twelve at most. Time-outs start
        // probes at 0, 5 and 10 s, and the third ends near 14 s, past the deadline, hence 3 probes
        // and the 13.5 s floor. An ok reply stops after its first probe.
        QTest::newRow("instant failures") << ReplyScript(
            [](auto &r) { r.respond(404, "no"); }) << 6 << 12 << 10.0;
        QTest::newRow("ok at once") << ReplyScript(
            [](auto &r) { r.respond(200, R"({"response":"hi"})"); }) << 1 << 1 << 0.0;
        QTest::newRow("time-outs") << ReplyScript(
            [](auto &r) { r.neverAnswer(); }) << 3 << 3 << 13.5;
    }
    void pollsUntilReadyOrPastTheDeadline()
    {
        QFETCH(ReplyScript, reply);
        QFETCH(int, fewestProbes);
        QFETCH(int, probes);
        QFETCH(double, minimumSeconds);
        SeamsScope seams;
        // Deadline 12 s, pause 1 s, time-out 4 s; the lower bounds allow for
        // coarse timers firing a little early.
        seams->cloudTimeScale = 0.2;
        SetupServices services;
        reply(services.ollama.on("POST", "/api/generate"));
        SetupViewModel page;
        services.attach(page);

        QElapsedTimer clock;
        clock.start();
        bool done = false;
        // The poll runs as a coroutine; the lambda marks the end, and the test waits up to 60 s
        // for it.
        QCoro::connect(page.pollUntilCloudReady(60), &page, [&] { done = true; });
        QVERIFY(QTest::qWaitFor([&] { return done; }, 60000));
        const qsizetype made = services.ollama.requestsTo("/api/generate").size();
        QVERIFY2(made >= fewestProbes && made <= probes, qPrintable(QString::number(made)));
        QVERIFY(clock.elapsed() >= minimumSeconds * 1000);
    }

    // Only an https address on the ollama.com host is taken from the tool's output. Another host,
    // plain http, no output at all, or a tool that isn't installed all open the fallback sign-in
    // page.
    void signInOpensTheAddressTheToolPrints_data()
    {
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QUrl>("opened");
        const QUrl fallback("https://ollama.com/signin");
        QTest::newRow("connect address") << QStringList{"You need to be signed in.",
                                                        "  https://ollama.com/connect?name=x&key=y"}
                                         << true << QUrl("https://ollama.com/connect?name=x&key=y");
        QTest::newRow("other host") << QStringList{"https://example.invalid/x"} << true << fallback;
        QTest::newRow("plain http") << QStringList{"http://ollama.com/x"} << true << fallback;
        QTest::newRow("nothing printed") << QStringList{} << true << fallback;
        QTest::newRow("no tool") << QStringList{} << false << fallback;
    }
    void signInOpensTheAddressTheToolPrints()
    {
        QFETCH(QStringList, printed);
        QFETCH(bool, installed);
        QFETCH(QUrl, opened);
        SeamsScope seams;
        // 5 s for the probe's 20 s time-out: every row expects the first probe
        // to pass, and a busy machine can take longer than a tenth of a second.
        seams->cloudTimeScale = 0.25;
        FakeTools tools;
        FakeTools::Tool &tool = tools.add("ollama");
        for (const QString &line : printed)
            tool.printLine(line);
        const QString path = tool.install();
        // The only candidate is the fake tool's path, or a path in its bin folder that doesn't
        // exist, so "not installed" is tested without a real tool.
        seams->ollamaToolCandidates = QStringList{installed ? path : tools.binDir() + "/missing"};
        OpenedUrls urls;
        SetupServices services;
        services.ollama.on("POST", "/api/generate").respond(200, R"({"response":"hi"})");
        SetupViewModel page;
        services.attach(page);

        page.signIn();
        QTRY_COMPARE_WITH_TIMEOUT(urls.opened.size(), 1, 20000);
        // Exactly one page opens in every row, either the printed address or the fallback.
        QCOMPARE(urls.opened.first(), opened);
        // The tool runs once, with the single argument signin, and only when it is installed.
        QCOMPARE(tools.calls("ollama"), installed ? QList<QStringList>{QStringList{"signin"}} : QList<QStringList>{});
        // The poll started alongside and stopped at its first success.
        QTRY_COMPARE_WITH_TIMEOUT(page.cloudProbeState().kind, CloudProbeState::Kind::ok, 20000);
        QCOMPARE(services.ollama.requestsTo("/api/generate").size(), 1);
    }

    // The first https address on the exact host wins. The ftp address and a longer host that only
    // begins with ollama.com are passed over, and a 1 MB run with no space in it doesn't stop the
    // search. Input holding no address gives nullopt.
    void signInTakesOnlyAnHttpsAddressOnOllamasHost()
    {
        QCOMPARE(CloudProbe::signInAddress(QByteArray("x").repeated(1024 * 1024) + " ftp://ollama.com/a "
                                               "https://ollama.com.evil.invalid/b\nhttps://ollama.com/c",
                                           "ollama.com"),
                 std::optional<QUrl>(QUrl("https://ollama.com/c")));
        QCOMPARE(CloudProbe::signInAddress("\xff\xfe garbage", "ollama.com"), std::nullopt);
    }

    // Work outlives the page that started it and drops its result.
    void probesAndPollsOutliveThePage()
    {
        SeamsScope seams;
        seams->cloudTimeScale = 0.05;
        SetupServices services;
        // Every generate reply is a 500 held back 200 ms, so work is still pending when the page
        // is destroyed.
        services.ollama.on("POST", "/api/generate").respond(500, "x").after(200ms);
        auto page = std::make_unique<SetupViewModel>();
        services.attach(*page);
        // Five rounds of test, sign-in and refresh start overlapping probes and polls.
        for (int i = 0; i < 5; ++i) {
            page->testConnection();
            page->signIn();
            page->pressRefresh();
        }
        // After the page is gone, at least five generate requests must still reach the server. The
        // 1.5 s wait then lets their results arrive with no page left to take them.
        page.reset();
        QVERIFY(services.ollama.waitForRequests(5, 10s));
        QTest::qWait(1500);
    }

    void browseFreeModelsPostsOnlyTheNotification()
    {
        SetupServices services;
        SetupViewModel page;
        services.attach(page);
        // The spy shows exactly one posted notification, with an empty payload, and the page
        // starts no probe.
        QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
        page.browseFreeModels();
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().at(0).toString(), NotificationNames::dazerorOpenModelBrowser);
        QCOMPARE(posted.first().at(1).toMap(), QVariantMap());
        QCOMPARE(page.cloudProbeState().kind, CloudProbeState::Kind::unknown);
    }
};

class SetupLocalLaneTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { QFile::remove(ProfileStore::profilePath()); }

    void ollamaRowFollowsTheSnapshotAndCountsLive()
    {
        // The tags route answers the first request with four names, one of them a cloud name, and
        // the next request with a single name.
        SetupServices services(std::make_shared<EventLog>(), [](FakeHttpServer::Route &tags) {
            tags.respond(200, ollamaTags({"a:1b", "b:1b", "c:1b", "gpt-oss:120b-cloud"}))
                .respond(200, ollamaTags({"a:1b"}));
        });
        SetupViewModel page;
        services.attach(page);
        // Before any refresh the row shows that nothing was found.
        QCOMPARE(page.localOllamaDot(), QStringLiteral("orange"));
        QCOMPARE(page.localOllamaText(), QStringLiteral("No local Ollama detected"));

        QCoro::waitFor(page.refreshLocal());
        // The snapshot counts every entry, the daemon's cloud names and the
        // catalog's known ones included; the row names the installed models.
        const int knownCloud = int(OllamaCatalogService::knownCloudModels().size());
        // 4 daemon names plus the catalog's known cloud models; the row's "3" leaves out the
        // daemon's cloud name.
        QCOMPARE(page.probedLocal(), 4 + knownCloud);
        QCOMPARE(page.localOllamaDot(), QStringLiteral("green"));
        QCOMPARE(page.localOllamaText(), QStringLiteral("3 Ollama models found"));

        // The studio's own refresh shrinks the list; the snapshot stays.
        QCoro::waitFor(services.ollamaCatalog->refresh());
        QCOMPARE(page.probedLocal(), 4 + knownCloud);
        QCOMPARE(page.localOllamaText(), QStringLiteral("1 Ollama model found"));
        QCOMPARE(page.localOllamaDot(), QStringLiteral("green"));
    }

    void aLanHostAloneTurnsTheRowGreen()
    {
        SetupServices services(std::make_shared<EventLog>(),
                               [](FakeHttpServer::Route &tags) { tags.closeWithoutAnswer(); });
        // A second loopback address stands in for a host on the network. Where it can't be bound,
        // the test skips instead of failing.
        FakeHttpServer peer(QStringLiteral("127.0.0.2"));
        if (!peer.isListening())
            QSKIP("127.0.0.2 is not usable here");
        peer.on("GET", "/api/tags").respond(200, ollamaTags({"a:1b", "b:1b", "c:1b"}));
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, peer.baseUrl().toString());
        SetupViewModel page;
        services.attach(page);
        QCoro::waitFor(page.refreshLocal());
        // The endpoint is reset after the refresh, so later tests can't reach the peer.
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, "http://127.0.0.1:9");
        QCOMPARE(page.localOllamaDot(), QStringLiteral("green"));
        QCOMPARE(page.localOllamaText(), QStringLiteral("3 Ollama models found"));
        // A reachable local host alone doesn't mark the cloud lane as probed.
        QVERIFY(!page.probedFreeCloud());
    }

    void refreshRunsBothCatalogsInTurnEachTime()
    {
        auto log = std::make_shared<EventLog>();
        SetupServices services(log);
        SetupViewModel page;
        services.attach(page);
        // Two presses must give exactly two tags requests in the log and at least two LM Studio
        // events, so each press runs both catalogs.
        page.pressRefresh();
        page.pressRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(log->events().filter("lmstudio").size() >= 2, 30000);
        QCOMPARE(log->events().filter("ollama /api/tags").size(), 2);
        QTRY_VERIFY(page.probedLocal() > 0);
    }

    void lmStudioRowFollowsServerAndInstall_data()
    {
        // A model count of -1 makes the fake server close the connection instead of serving a
        // list.
        QTest::addColumn<int>("models"); // -1: not serving
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("two, elsewhere") << 2 << false << "green" << "LM Studio: running · 2 models" << "Get LM Studio";
        QTest::newRow("one, installed") << 1 << true << "green" << "LM Studio: running · 1 model" << "Open";
        QTest::newRow("none loaded") << 0 << true << "green"
                                     << "LM Studio: running (no models loaded — load one in LM Studio)" << "Open";
        QTest::newRow("installed, stopped")
            << -1 << true << "orange" << "LM Studio installed — start the server (Developer tab → Start Server, port 1234)"
            << "Open LM Studio";
        QTest::newRow("absent") << -1 << false << "grey"
                                << "LM Studio not installed (download from lmstudio.ai for local frontier models)"
                                << "Get LM Studio";
    }
    void lmStudioRowFollowsServerAndInstall()
    {
        QFETCH(int, models);
        QFETCH(bool, installed);
        QFETCH(QString, dot);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QTemporaryDir dir;
        const QString marker = dir.filePath("ran");
        // The fake program writes its argument count into the marker, so the test sees both that
        // it ran and that it got no arguments.
        const QString program =
            executable(QDir(dir.path()), "lm-studio", "#!/bin/sh\necho \"args:$#\" > '" + marker.toUtf8() + "'\n");
        SeamsScope seams;
        seams->lmStudioCandidates = QStringList{installed ? program : dir.filePath("absent")};
        // The page is caught before it leaves the machine.
        TempHome::overrideEndpoint(Endpoints::lmStudioWebsite, "https://lmstudio.ai");
        // Puts the website endpoint back to its loopback address when the test leaves, even after
        // a failed check.
        const auto restore = qScopeGuard([] { TempHome::overrideEndpoint(Endpoints::lmStudioWebsite, "http://127.0.0.1:9"); });
        OpenedUrls urls;
        SetupServices services;
        QJsonArray data;
        for (int i = 0; i < models; ++i)
            data.append(QJsonObject{{"id", QString("m%1").arg(i)}});
        // A count of 0 still serves an empty list, which the row reads as running with no models
        // loaded.
        if (models >= 0)
            services.lmStudio.on("GET", "/v1/models").respondJson({{"object", "list"}, {"data", data}});
        else
            services.lmStudio.on("GET", "/v1/models").closeWithoutAnswer();
        SetupViewModel page;
        services.attach(page);
        QCoro::waitFor(page.refreshLocal());

        QCOMPARE(page.lmStudioDot(), dot);
        QCOMPARE(page.lmStudioText(), text);
        QCOMPARE(page.lmStudioButtonLabel(), button);
        // When installed, the button starts the program and opens no page; otherwise it opens the
        // website.
        page.pressLMStudioButton();
        if (installed) {
            // The shell creates the file before it writes the line: wait for the line itself.
            const auto markerText = [&marker] {
                QFile ran(marker);
                return ran.open(QIODevice::ReadOnly) ? ran.readAll().trimmed() : QByteArray();
            };
            QTRY_COMPARE_WITH_TIMEOUT(markerText(), QByteArray("args:0"), 10000);
            QVERIFY(urls.opened.isEmpty());
        } else {
            QCOMPARE(urls.opened, QList<QUrl>{QUrl("https://lmstudio.ai")});
        }
    }

    // A folder, a file without execute permission and a dangling link are all rejected by
    // installed and launch. The first real program after them is the one chosen.
    void locatorSkipsWhatIsNoProgram()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        folder.mkdir("a-folder");
        QFile plain(folder.filePath("not-executable"));
        plain.open(QIODevice::WriteOnly);
        plain.close();
        QFile::link(folder.filePath("gone"), folder.filePath("dangling"));
        const QStringList bad{folder.filePath("a-folder"), folder.filePath("not-executable"), folder.filePath("dangling")};
        QVERIFY(!LMStudioLocator(bad).installed());
        QVERIFY(!LMStudioLocator(bad).launch());
        const QString program = executable(folder, "lm-studio");
        QCOMPARE(LMStudioLocator(bad + QStringList{program}).program(), program);
    }

    // Each change to Local only is written to the profile file at once.
    void localOnlyIsStoredInTheProfile()
    {
        writeProfileFile(profileWithLanes({{"local", true}}));
        SetupServices services;
        SetupViewModel page;
        services.attach(page);
        QVERIFY(!page.localOnly());
        page.setLocalOnly(true);
        QVERIFY(page.localOnly());
        QCOMPARE(profileFile().value("localOnly"), QJsonValue(true));
        page.setLocalOnly(false);
        QCOMPARE(profileFile().value("localOnly"), QJsonValue(false));
    }

    // With no profile, Local only can't be stored. It stays off, one change signal still fires so
    // the switch can fall back, and no profile file is created.
    void localOnlyStaysOffWithoutAProfile()
    {
        SetupServices services;
        SetupViewModel page;
        services.attach(page);
        QSignalSpy changed(&page, &SetupViewModel::localOnlyChanged);
        page.setLocalOnly(true);
        QVERIFY(!page.localOnly());
        QCOMPARE(changed.size(), 1); // the switch falls back
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }
};

DZ_TEST(SetupFreeLaneTest)
DZ_TEST(SetupLocalLaneTest)
#include "tst_SetupLanes.moc"
