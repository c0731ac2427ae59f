/*
 * Tests a helper that phrases a time relative to now, and a service that compares a model's
 * modified time on a training host with the time on this machine and runs an ollama tool to pull
 * the model when the host is newer. Fake HTTP servers act as the primary training host, its
 * fallback and this machine, and fake tools record the command lines the service runs. Endpoint
 * overrides in init point every service built in a test at those servers. Each test scripts the
 * /api/tags answers, runs pullLatest to completion, then checks status and error text, timestamps,
 * tool calls and which servers were asked.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Adapters/BrainPullService.h"
#include "Adapters/RelativeTimePhrase.h"
#include "Core/NotificationNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The model name the service looks for when the agent is "designer". The pull target is the host's
// pullTarget plus "/" plus this name, and a name that differs only in letter case does not match
// (kind 4 below).
const QString model = QStringLiteral("o-designer:latest");

// Builds a tags reply with one model entry, in the shape from which the service reads "name" and
// "modified_at".
QJsonObject tags(const QString &name, const QString &modifiedAt)
{
    return QJsonObject{{"models", QJsonArray{QJsonObject{{"name", name}, {"modified_at", modifiedAt}}}}};
}

// Blocks until the coroutine from pullLatest finishes, so the checks that follow see the final
// state. The agent defaults to "designer".
void pull(BrainPullService &service, const QString &agent = QStringLiteral("designer"))
{
    QCoro::waitFor(service.pullLatest(agent));
}

} // namespace

class RelativeTimePhraseTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs an offset in seconds from a fixed now (negative is past) with the short
    // phrase expected. Partial units round down: 150 s reads "in 2 min.", 3 days and 5 s back
    // reads "3 days ago", and 15 days back reads "2 wk. ago".
    void phrases_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("now") << qint64(0) << "now";
        QTest::newRow("seconds ago") << qint64(-5) << "5 sec. ago";
        QTest::newRow("in minutes") << qint64(150) << "in 2 min.";
        QTest::newRow("one day") << qint64(-86400) << "1 day ago";
        QTest::newRow("days") << qint64(-3 * 86400 - 5) << "3 days ago";
        QTest::newRow("weeks") << qint64(-15 * 86400) << "2 wk. ago";
        // 1234 × 365 × 86400 seconds back must come out in years with the English grouping comma.
        QTest::newRow("years, grouped") << qint64(-1234LL * 365 * 86400) << "1,234 yr. ago";
    }
    void phrases()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, phrase);
        // A fixed UTC instant keeps the phrases independent of the real clock.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
        QCOMPARE(RelativeTimePhrase::text(now.addSecs(seconds), now, QLocale(QLocale::English)), phrase);
    }
    // The named form spells out units and uses special words. One day back (even with 30 s more)
    // reads "yesterday", exactly +86400 reads "tomorrow", and 8 days back reads "last week", while
    // 3 days back stays "3 days ago" and +3700 s reads "in 1 hour".
    void namedPhrases_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("now") << qint64(0) << "now";
        QTest::newRow("one second") << qint64(-1) << "1 second ago";
        QTest::newRow("minutes") << qint64(-150) << "2 minutes ago";
        QTest::newRow("in one hour") << qint64(3700) << "in 1 hour";
        QTest::newRow("yesterday") << qint64(-86400 - 30) << "yesterday";
        QTest::newRow("tomorrow") << qint64(86400) << "tomorrow";
        QTest::newRow("days") << qint64(-3 * 86400) << "3 days ago";
        QTest::newRow("last week") << qint64(-8 * 86400) << "last week";
        QTest::newRow("years, grouped") << qint64(-1234LL * 365 * 86400) << "1,234 years ago";
    }
    void namedPhrases()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, phrase);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
        QCOMPARE(RelativeTimePhrase::namedText(now.addSecs(seconds), now, QLocale(QLocale::English)), phrase);
    }
    // Only the digit grouping follows the German locale (a period), and the unit text stays as in
    // English.
    void numbersFollowTheLocale()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
        QCOMPARE(RelativeTimePhrase::text(now.addSecs(-1234LL * 365 * 86400), now, QLocale(QLocale::German)),
                 QStringLiteral("1.234 yr. ago"));
    }
};

class BrainPullServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Three servers on separate loopback addresses. Because pulls read the endpoint overrides set
    // here, a test can still change them after the service is built, as
    // effectiveTrainedAtWithOnlyThisMachine does.
    void init()
    {
        m_primary = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.2"));
        m_fallback = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.3"));
        m_here = std::make_unique<FakeHttpServer>(QStringLiteral("127.0.0.1"));
        TempHome::overrideEndpoint(Endpoints::trainingHost, m_primary->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::trainingHostFallback, m_fallback->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, m_here->baseUrl().toString());
        m_tools = std::make_unique<FakeTools>();
    }

    // Only the primary and local servers are checked for requests that no route scripted. The tool
    // set is dropped so the next init starts with no recorded calls.
    void cleanup()
    {
        QVERIFY(m_primary->unexpected().isEmpty());
        QVERIFY(m_here->unexpected().isEmpty());
        m_tools.reset();
    }

    // Both training endpoints point at ports where none of this test's servers listens. When
    // neither answers, the service must not ask this machine at all, and isPullingChanged must
    // fire exactly twice, once on entry and once on leaving.
    void unreachableTrainingHostLeavesThisMachineUnasked()
    {
        TempHome::overrideEndpoint(Endpoints::trainingHost, QStringLiteral("http://127.0.0.2:9"));
        TempHome::overrideEndpoint(Endpoints::trainingHostFallback, QStringLiteral("http://127.0.0.3:9"));
        BrainPullService service;
        QSignalSpy pulling(&service, &BrainPullService::isPullingChanged);
        pull(service);
        QVERIFY(!service.zode1ModifiedAt().isValid());
        // The status is the short user text, while lastError names both training addresses that
        // were tried.
        QCOMPARE(service.status(), QStringLiteral("Zode1 unreachable — Tailscale up?"));
        QCOMPARE(service.lastError(), QStringLiteral("Could not reach Zode1 Ollama on 127.0.0.2 or 127.0.0.3"));
        QVERIFY(m_here->requests().isEmpty());
        QCOMPARE(pulling.count(), 2);
        QVERIFY(!service.isPulling());
    }

    // Identical times, down to the microseconds, mean no tool run. A run that ends this way still
    // sets lastPullAt, and effectiveTrainedAt equals the host's time.
    void equalTimesNeedNoPull()
    {
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05.123456Z"));
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05.123456Z"));
        const QString tool = m_tools->add("ollama").install();
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tool);
        BrainPullService service;
        pull(service);
        // The status continues with a rendered time, so only its fixed prefix is compared.
        QVERIFY2(service.status().startsWith("This machine up to date · trained "), qPrintable(service.status()));
        QVERIFY(service.lastPullAt().isValid());
        QCOMPARE(service.effectiveTrainedAt(), service.zode1ModifiedAt());
        QVERIFY(m_tools->calls("ollama").isEmpty());
    }

    // The local server first lists only a name with an extra suffix, so the model counts as
    // missing here. After the pull, the second scripted reply lists the model, and the service
    // reads the local time again from it.
    void missingHereIsPulledAndAnnounced()
    {
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        // Responses on one route are served in the order given, one per request.
        m_here->on("GET", "/api/tags")
            .respondJson(tags("o-designer:latest-old", "2026-01-01T00:00:00Z"))
            .respondJson(tags(model, "2026-01-03T00:00:00.5+01:00"));
        TempHome::overrideEndpoint(Endpoints::ollamaTool, m_tools->add("ollama").printLine("success").install());
        BrainPullService service;
        QStringList statuses;
        connect(&service, &BrainPullService::statusChanged, this, [&] { statuses << service.status(); });
        QVariantMap posted;
        NotificationCenter::shared().addObserver(NotificationNames::dazerorTrainedAdapterUpdated, this,
                                                 [&](const QVariantMap &info) { posted = info; });
        pull(service);
        // Three status changes: one at the start, the "newer … pulling…" notice, and the result.
        QCOMPARE(statuses.size(), 3);
        QVERIFY2(statuses[1].startsWith("Zode1 newer · "), qPrintable(statuses[1]));
        QVERIFY2(statuses[1].endsWith("(not on this machine yet) — pulling…"), qPrintable(statuses[1]));
        // Exactly one tool run, with arguments "pull" and the primary host's target.
        QCOMPARE(m_tools->calls("ollama"),
                 QList<QStringList>({{"pull", BrainPullService::pullTarget(m_primary->baseUrl()) + "/" + model}}));
        QCOMPARE(service.status(), QStringLiteral("Pulled o-designer:latest from Zode1 · ready"));
        // The stamp has a +01:00 offset and is converted to UTC. Midnight plus 0.5 s at +01:00 is
        // 23:00:00.500 UTC on the day before.
        QCOMPARE(service.macModifiedAt(), QDateTime(QDate(2026, 1, 2), QTime(23, 0, 0, 500), Qt::UTC));
        // The notification carries only the agent id.
        QCOMPARE(posted, (QVariantMap{{"agentID", "designer"}}));
        QVERIFY(service.lastError().isNull());
    }

    // Each row gives a line the tool prints to stderr before exiting with 1, the expected number
    // of tool runs, the status and lastError. "Error: Dial …" leads to a second run against the
    // fallback target. Any other error stops after one run. With no output, the status says
    // "unknown error" while lastError ends with the empty output after the colon.
    void failedPulls_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("dial tries the fallback, both unreachable")
            << "Error: Dial tcp: refused" << 2 << "Pull failed · Both Zode1 endpoints unreachable"
            << "ollama pull o-designer:latest: Both Zode1 endpoints unreachable";
        QTest::newRow("other failure stays")
            << "Error: manifest unknown" << 1 << "Pull failed · Error: manifest unknown"
            << "ollama pull o-designer:latest: Error: manifest unknown";
        QTest::newRow("no output") << "" << 1 << "Pull failed · unknown error" << "ollama pull o-designer:latest: ";
    }
    void failedPulls()
    {
        QFETCH(QString, line);
        QFETCH(int, calls);
        QFETCH(QString, status);
        QFETCH(QString, error);
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2025-01-02T03:04:05Z"));
        auto &tool = m_tools->add("ollama");
        // The "no output" row must print nothing at all, so printError is skipped rather than
        // given an empty line.
        if (!line.isEmpty())
            tool.printError(line);
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tool.exitWith(1).install());
        BrainPullService service;
        pull(service);
        QCOMPARE(m_tools->calls("ollama").size(), calls);
        // In the second run, argument 1 is the pull target, and it must be built from the fallback
        // server.
        if (calls == 2)
            QCOMPARE(m_tools->calls("ollama")[1][1], BrainPullService::pullTarget(m_fallback->baseUrl()) + "/" + model);
        QCOMPARE(service.status(), status);
        QCOMPARE(service.lastError(), error);
        // A failed pull leaves lastPullAt unset, unlike the case where the times are equal.
        QVERIFY(!service.lastPullAt().isValid());
    }

    // The kinds are bytes that are not HTTP, a good body with status 500, JSON without "models", a
    // modified_at that is not a date, and a name that matches only if case is ignored. Each one
    // must be treated like no answer at all.
    void unusableTagAnswersCountAsUnreachable_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("garbage") << 0;
        QTest::newRow("500") << 1;
        QTest::newRow("no models") << 2;
        QTest::newRow("date that does not parse") << 3;
        QTest::newRow("only a similar name") << 4;
    }
    void unusableTagAnswersCountAsUnreachable()
    {
        QFETCH(int, kind);
        auto &route = m_primary->on("GET", "/api/tags");
        if (kind == 0)
            route.garbage("\x01\x02 not http");
        else if (kind == 1)
            route.respondJson(tags(model, "2026-01-02T03:04:05Z"), 500);
        else if (kind == 2)
            route.respondJson(QJsonObject{{"other", 1}});
        else if (kind == 3)
            route.respondJson(tags(model, "yesterday"));
        else
            route.respondJson(tags("o-Designer:latest", "2026-01-02T03:04:05Z"));
        BrainPullService service;
        pull(service);
        QCOMPARE(service.status(), QStringLiteral("Zode1 unreachable — Tailscale up?"));
        // Every one of these failures sends the service to the fallback, exactly once.
        QCOMPARE(m_fallback->requestsTo("/api/tags").size(), 1);
    }

    // The primary answers 404, so the host time comes from the fallback. A lower-case "dial tcp"
    // error still leads to a second pull, so that check ignores case. Here and in
    // effectiveTrainedAtWithOnlyThisMachine, effectiveTrainedAt matches whichever side has the
    // newer time.
    void fallbackAddressAnswersAndFallbackTargetPulls()
    {
        m_primary->on("GET", "/api/tags").respond(404, "{}");
        m_fallback->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2025-01-02T03:04:05Z"));
        TempHome::overrideEndpoint(Endpoints::ollamaTool,
                                   m_tools->add("ollama").printError("dial tcp: lookup zode1: no such host").exitWith(1).install());
        BrainPullService service;
        pull(service);
        QCOMPARE(service.zode1ModifiedAt(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QVERIFY2(service.status().startsWith("Pull failed · Both"), qPrintable(service.status()));
        QCOMPARE(m_tools->calls("ollama").size(), 2);
        QCOMPARE(service.effectiveTrainedAt(), service.zode1ModifiedAt());
    }

    // The primary's reply is delayed 300 ms, so after 50 ms the first run is still going. A second
    // pullLatest in that window must emit no signals and send no request, which leaves one request
    // to the primary in total.
    void secondPullDuringARunChangesNothing()
    {
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z")).after(300ms);
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        BrainPullService service;
        auto first = service.pullLatest(QStringLiteral("designer"));
        QTest::qWait(50);
        QVERIFY(service.isPulling());
        SignalRecorder recorder(&service);
        QCoro::waitFor(service.pullLatest(QStringLiteral("designer")));
        QVERIFY(recorder.names().isEmpty());
        QCoro::waitFor(first);
        QVERIFY(!service.isPulling());
        QCOMPARE(m_primary->requests().size(), 1);
    }

    // Before any pull, effectiveTrainedAt is invalid. After a pull where this machine is newer, it
    // equals macModifiedAt.
    void effectiveTrainedAtWithOnlyThisMachine()
    {
        BrainPullService service;
        QVERIFY(!service.effectiveTrainedAt().isValid());
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2026-02-02T03:04:05Z"));
        pull(service);
        QCOMPARE(service.effectiveTrainedAt(), service.macModifiedAt());
        // The training host now unreachable: only this machine's time is left.
        TempHome::overrideEndpoint(Endpoints::trainingHost, QStringLiteral("http://127.0.0.2:9"));
        TempHome::overrideEndpoint(Endpoints::trainingHostFallback, QStringLiteral("http://127.0.0.3:9"));
        pull(service);
        // With the host unreachable on the second pull, the local time from the first pull is
        // still the effective one.
        QCOMPARE(service.effectiveTrainedAt(), QDateTime(QDate(2026, 2, 2), QTime(3, 4, 5), Qt::UTC));
    }

    // An agent id holding a path and option-like text is rejected before any request is sent or
    // tool is run.
    void unsafeAgentIdRunsNothing()
    {
        BrainPullService service;
        pull(service, QStringLiteral("../x --insecure"));
        QCOMPARE(service.status(), QStringLiteral("Pull failed · invalid agent id"));
        QCOMPARE(service.lastError(), QStringLiteral("invalid agent id"));
        QVERIFY(m_primary->requests().isEmpty());
    }

    // The tool never exits by itself, and the limit is 1 s. Finishing well inside 5 s shows the
    // run is ended, not waited out.
    void slowPullIsTerminated()
    {
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        // An empty model list here makes the host's model count as missing, so a pull starts.
        m_here->on("GET", "/api/tags").respondJson(QJsonObject{{"models", QJsonArray()}});
        TempHome::overrideEndpoint(Endpoints::ollamaTool, m_tools->add("ollama").sleepUntilTerminated().install());
        BrainPullService service;
        service.setPullTimeLimit(1s);
        QElapsedTimer clock;
        clock.start();
        auto run = service.pullLatest(QStringLiteral("designer"));
        QTest::qWait(100);
        QVERIFY(service.isPulling());
        QCoro::waitFor(run);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(service.status(), QStringLiteral("Pull failed · timed out after 15 min"));
    }

    // Waits until the local server has seen two tag requests, which means at least two completed
    // runs. After stopAutoPull, no further request may arrive within 1.5 s.
    void autoPullRepeatsUntilStopped()
    {
        m_primary->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        m_here->on("GET", "/api/tags").respondJson(tags(model, "2026-01-02T03:04:05Z"));
        BrainPullService service;
        service.startAutoPull(QStringLiteral("designer"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_here->requests().size(), 2, 10000);
        service.stopAutoPull();
        QTest::qWait(1500);
        QCOMPARE(m_here->requests().size(), 2);
    }

private:
    // Servers for the primary training host, its fallback and this machine, remade for each test
    // in init.
    std::unique_ptr<FakeHttpServer> m_primary, m_fallback, m_here;
    std::unique_ptr<FakeTools> m_tools;
};

DZ_TEST(RelativeTimePhraseTest)
DZ_TEST(BrainPullServiceTest)
#include "tst_BrainPullService.moc"
