/*
 * Tests the brain console's data store and model. The decoding cases feed JSON objects to
 * decodeSavings and decodeSkills. They show that a non-object element empties the whole list while
 * a bad field drops only its row, that tokens are truncated toward zero and clamped to the qint64
 * range, and that text is never read as a number. They also check the BrainConsoleFormat helpers
 * and the cap on live thoughts. The polling cases run BrainConsoleData against a fresh
 * FakeHttpServer set as the router daemon endpoint, checking which answers replace the values
 * seeded with apply(), when requests go out, and that stop or deletion ends the loop. The ask
 * cases wire BrainConsoleModel to a chat object and a store and follow a question posted to /route
 * through to the thoughts and the answer fields.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "BrainViews/BrainConsoleData.h"
#include "BrainViews/BrainConsoleModel.h"
#include "BrainViews/BrainConsoleTexts.h"
#include "Lanes/DazerorRouterClient.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {

// A JSON array or unparsable text yields an empty object, so the decoders see no keys at all.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Numeric fields default to zero, matching what the decoders leave when a field is missing or
// unreadable.
SavingsRow row(const QString &agent, const QString &service, qint64 tokens = 0, double spent = 0, double saved = 0)
{
    return SavingsRow{agent, service, tokens, spent, saved};
}

// What the store held before the answer under test.
const SavingsDetail previous{{row("old", "local", 7, 1, 2)}, 9, 8};
// Seeded with apply() before polling: where an answer must not count, the store still shows the
// "old"/"local" row, totals 9 spent and 8 saved, and this skill.
const QList<SkillRow> previousSkills{{"old", "kept"}};

} // namespace

// The two answers read alone, by the lenient rules.
class BrainConsoleDecodingTest : public QObject
{
    Q_OBJECT

private slots:
    void savings_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<SavingsRow>>("rows");
        QTest::addColumn<double>("spent");
        QTest::addColumn<double>("saved");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // 12.9 tokens becomes 12; with no "totals" object both totals stay 0 even though a row is
        // present.
        QTest::newRow("fraction truncated, no totals")
            << QByteArray(R"({"rows":[{"agent":"designer","service":"local","tokens":12.9}]})")
            << QList<SavingsRow>{row("designer", "local", 12)} << 0.0 << 0.0;
        // Truncation goes toward zero, so −3.7 becomes −3, not −4.
        QTest::newRow("negative fraction toward zero")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","tokens":-3.7}]})")
            << QList<SavingsRow>{row("a", "b", -3)} << 0.0 << 0.0;
        // A single non-object element discards every row, including the valid one before it.
        QTest::newRow("one element not an object: no rows")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b"},5]})") << QList<SavingsRow>{} << 0.0 << 0.0;
        // The row whose agent is a number is dropped alone; the usd_spent of 2 on the kept row is
        // its own field, while the totals come only from "totals", where the text "3" counts as 0.
        QTest::newRow("agent not a string dropped; totals as sent, text is no number")
            << QByteArray(R"({"rows":[{"agent":1,"service":"b"},{"agent":"x","service":"y","usd_spent":2}],)"
                          R"("totals":{"usd_spent":1.5,"usd_saved":"3"}})")
            << QList<SavingsRow>{row("x", "y", 0, 2)} << 1.5 << 0.0;
        // Text "2" leaves spent at 0, while the integral 4 is read as saved.
        QTest::newRow("spent as text, saved integral")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","usd_spent":"2","usd_saved":4}]})")
            << QList<SavingsRow>{row("a", "b", 0, 0, 4)} << 0.0 << 0.0;
        QTest::newRow("rows an object") << QByteArray(R"({"rows":{"agent":"a","service":"b"}})")
                                        << QList<SavingsRow>{} << 0.0 << 0.0;
        QTest::newRow("no rows") << QByteArray(R"({"detail":"busy"})") << QList<SavingsRow>{} << 0.0 << 0.0;
        QTest::newRow("totals not an object") << QByteArray(R"({"totals":[1,2]})") << QList<SavingsRow>{} << 0.0 << 0.0;
        // 1e30 does not fit a qint64 and is clamped to the largest value rather than wrapping.
        QTest::newRow("tokens far above the range clamp")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","tokens":1e30}]})")
            << QList<SavingsRow>{row("a", "b", max)} << 0.0 << 0.0;
        QTest::newRow("tokens far below the range clamp")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","tokens":-1e30}]})")
            << QList<SavingsRow>{row("a", "b", min)} << 0.0 << 0.0;
        // The largest qint64 written out must decode to that same value.
        QTest::newRow("largest integer exact")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","tokens":9223372036854775807}]})")
            << QList<SavingsRow>{row("a", "b", max)} << 0.0 << 0.0;
        // Tokens given as text read as 0 while the row itself is kept.
        QTest::newRow("tokens as text")
            << QByteArray(R"({"rows":[{"agent":"a","service":"b","tokens":"12"}]})")
            << QList<SavingsRow>{row("a", "b")} << 0.0 << 0.0;
    }
    void savings()
    {
        QFETCH(QByteArray, json);
        const SavingsDetail detail = decodeSavings(objectOf(json));
        QTEST(detail.rows, "rows");
        QTEST(detail.totalSpent, "spent");
        QTEST(detail.totalSaved, "saved");
    }

    void skills_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<SkillRow>>("skills");
        // An empty agent is allowed, an empty skill drops the row, and several rows for one agent
        // are all kept in order.
        QTest::newRow("empty agent kept, empty skill dropped, one agent twice")
            << QByteArray(R"({"skills":[{"agent":"","skill":"s"},{"agent":"a","skill":""},)"
                          R"({"agent":"a","skill":"t"},{"agent":"a","skill":"u"}]})")
            << QList<SkillRow>{{"", "s"}, {"a", "t"}, {"a", "u"}};
        // Only the row with a numeric skill goes; the other row survives.
        QTest::newRow("skill not a string") << QByteArray(R"({"skills":[{"agent":"a","skill":3},{"agent":"b","skill":"x"}]})")
                                            << QList<SkillRow>{{"b", "x"}};
        // As with savings, one non-object element empties the whole list.
        QTest::newRow("an element not an object") << QByteArray(R"({"skills":[{"agent":"a","skill":"x"},"y"]})")
                                                  << QList<SkillRow>{};
        QTest::newRow("skills an object") << QByteArray(R"({"skills":{"agent":"a","skill":"x"}})") << QList<SkillRow>{};
    }
    void skills()
    {
        QFETCH(QByteArray, json);
        QTEST(decodeSkills(objectOf(json)), "skills");
    }

    void tableTexts()
    {
        using namespace BrainConsoleFormat;
        // Zero and negative zero both show a dash, but 0.004 is not zero and shows "$0.00".
        QCOMPARE(money(0), QStringLiteral("—"));
        QCOMPARE(money(-0.0), QStringLiteral("—"));
        QCOMPARE(money(0.004), QStringLiteral("$0.00"));
        QCOMPARE(money(12.5), QStringLiteral("$12.50"));
        // The minus sign follows the dollar sign, there are always two decimals, and no thousands
        // separator is added; 1e15 prints in full rather than in exponent form.
        QCOMPARE(money(-2), QStringLiteral("$-2.00"));
        QCOMPARE(money(1234.5), QStringLiteral("$1234.50"));
        QCOMPARE(money(1e15), QStringLiteral("$1000000000000000.00"));

        // Service names match case-sensitively: "Claude" gets an invalid colour and falls back to
        // the "textSecondary" role, as does an empty name.
        QCOMPARE(serviceColour("claude"), QColor::fromRgbF(1.0f, 0.78f, 0.42f));
        QCOMPARE(serviceColour("local"), QColor::fromRgbF(0.55f, 0.92f, 0.72f));
        QVERIFY(!serviceColour("Claude").isValid());
        QCOMPARE(serviceTextRole("claude"), QStringLiteral("yellow"));
        QCOMPARE(serviceTextRole("local"), QStringLiteral("success"));
        QCOMPARE(serviceTextRole("Claude"), QStringLiteral("textSecondary"));
        QCOMPARE(serviceTextRole(""), QStringLiteral("textSecondary"));

        // The first letter of each word is capitalised, so "o brain" becomes "O Brain".
        QCOMPARE(titleCased("designer"), QStringLiteral("Designer"));
        QCOMPARE(titleCased("o brain"), QStringLiteral("O Brain"));
        QCOMPARE(footnote(3), QStringLiteral("3 (agent, service) cell(s) · saved valued at the Claude rate"));
    }

    void thoughts()
    {
        using namespace BrainConsoleFormat;
        // 40 + 60 = 100 characters, of which the thought keeps the first 60 after the "asked: "
        // prefix.
        const QString hundred = QString(40, QLatin1Char('q')) + QString(60, QLatin1Char('r'));
        QCOMPARE(questionThought(hundred), QStringLiteral("asked: ") + hundred.left(60));
        // Sixty user-perceived characters, however many code units each holds.
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        QString families;
        for (int i = 0; i < 61; ++i)
            families += family;
        // 61 copies of a multi-code-unit cluster are cut to 60 whole copies, so the limit counts
        // clusters rather than code units.
        QCOMPARE(questionThought(families), QStringLiteral("asked: ") + families.left(60 * family.size()));

        DazerorRouterClient::RouteReply reply;
        reply.agent = QStringLiteral("designer");
        reply.tierPath = QStringList{"local", "codex"};
        // A "codex" tier adds the "secure cloud" segment, and the path is joined with arrows; a
        // path through "claude" has no such segment.
        QCOMPARE(replyThought(reply), QStringLiteral("→ designer · secure cloud · local→codex"));
        reply.tierPath = QStringList{"local", "claude"};
        QCOMPARE(replyThought(reply), QStringLiteral("→ designer · local→claude"));
        reply.agent = QStringLiteral("a");
        reply.tierPath.reset();
        // With tierPath reset the text ends after "→ a · ", and a backstop on its own brings the
        // "secure cloud" segment back.
        QCOMPARE(replyThought(reply), QStringLiteral("→ a · "));
        reply.backstop = QStringLiteral("overlord");
        QCOMPARE(replyThought(reply), QStringLiteral("→ a · secure cloud · "));
    }

    void thoughtsKeepTheNewest24()
    {
        // Pushing 1 to 25 keeps 2 to 25: the oldest thought is dropped, and the rest stay oldest
        // first.
        BrainConsoleData store;
        for (int i = 1; i <= 25; ++i)
            store.push(QString::number(i));
        QStringList expected;
        for (int i = 2; i <= 25; ++i)
            expected << QString::number(i);
        QCOMPARE(store.liveThoughts(), expected);
    }
};

DZ_TEST(BrainConsoleDecodingTest)

// The store against a loopback routing daemon: what each answer does to what
// the console shows, and when the requests go out.
class BrainConsolePollingTest : public QObject
{
    Q_OBJECT

    // A fresh daemon for each case, so its request log is the case's own.
    std::unique_ptr<FakeHttpServer> m_fake;
    FakeHttpServer &daemon() { return *m_fake; }

    // Every store created after this call sends its requests to the given address.
    void useDaemon(const QUrl &address)
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, address.toString());
    }

private slots:
    // A fresh daemon for each case, so request counts and routes never carry over between cases.
    void init()
    {
        m_fake = std::make_unique<FakeHttpServer>();
        useDaemon(m_fake->baseUrl());
    }
    void cleanup() { m_fake.reset(); }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // "huge" is also handled below: a 50 MB body on /savings-detail.
        QTest::addColumn<QString>("kind"); // "respond", "garbage", "silent", "close", "refused"
        QTest::addColumn<QList<SavingsRow>>("rows");
        QTest::addColumn<double>("spent");
        QTest::addColumn<double>("saved");
        QTest::addColumn<QList<SkillRow>>("skills");

        const QList<SavingsRow> kept = previous.rows;
        QTest::newRow("one row") << 200 << QByteArray(R"({"rows":[{"agent":"designer","service":"local","tokens":12.9}]})")
                                 << QStringLiteral("respond") << QList<SavingsRow>{row("designer", "local", 12)} << 0.0 << 0.0
                                 << QList<SkillRow>{};
        // A 500 status still counts when the body is an object: with no "rows" or "totals" the
        // store is cleared.
        QTest::newRow("500 with an object clears") << 500 << QByteArray(R"({"detail":"busy"})") << QStringLiteral("respond")
                                                   << QList<SavingsRow>{} << 0.0 << 0.0 << QList<SkillRow>{};
        // An array is not an object, so the previous values and skills stay.
        QTest::newRow("a JSON array is no answer") << 200 << QByteArray("[1,2]") << QStringLiteral("respond") << kept << 9.0 << 8.0
                                                   << previousSkills;
        QTest::newRow("garbage") << 200 << QByteArray("garbage") << QStringLiteral("garbage") << kept << 9.0 << 8.0 << previousSkills;
        QTest::newRow("closed without answer") << 200 << QByteArray() << QStringLiteral("close") << kept << 9.0 << 8.0 << previousSkills;
        QTest::newRow("silent past the limit") << 200 << QByteArray() << QStringLiteral("silent") << kept << 9.0 << 8.0
                                               << previousSkills;
        QTest::newRow("refused") << 200 << QByteArray() << QStringLiteral("refused") << kept << 9.0 << 8.0 << previousSkills;
        // 10 000 levels of nesting must leave the previous values in place rather than being
        // decoded.
        QByteArray deep = QByteArray(10000, '[') + QByteArray(10000, ']');
        QTest::newRow("nested 10000 deep") << 200 << "{\"rows\":" + deep + "}" << QStringLiteral("respond") << kept << 9.0 << 8.0
                                           << previousSkills;
        QTest::newRow("50 MB body dropped") << 200 << QByteArray() << QStringLiteral("huge") << kept << 9.0 << 8.0 << previousSkills;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        // Both endpoints are set up the same way, so a kept value means neither answer was taken.
        for (const char *path : {"/savings-detail", "/skills-today"}) {
            FakeHttpServer::Route &route = m_fake->on("GET", path);
            if (kind == "respond")
                route.respond(status, body);
            else if (kind == "garbage")
                route.garbage(body);
            else if (kind == "close")
                route.closeWithoutAnswer();
            else if (kind == "silent")
                route.neverAnswer();
            else if (kind == "huge" && QLatin1String(path) == QLatin1String("/savings-detail"))
                route.respond(200, "{\"rows\":[\"" + QByteArray(50 * 1024 * 1024, 'x') + "\"]}");
            else if (kind == "huge")
                route.garbage("not json");
        }
        // The server is destroyed at the end of the block, so its address becomes a closed port.
        if (kind == "refused") {
            FakeHttpServer closed;
            const QUrl address = closed.baseUrl();
            useDaemon(address);
        }
        BrainConsoleData store;
        // A 50 ms pause and a 300 ms limit let a "silent" daemon time out well within the wait
        // below.
        store.setIntervalMs(50);
        store.setRequestLimitMs(300);
        store.apply(previous, previousSkills);
        store.start();
        // A refused connection leaves no request log, so this kind waits a fixed time; the others
        // wait for a second savings request, proving one full poll has finished.
        if (kind == "refused")
            QTest::qWait(800);
        else
            QVERIFY(QTest::qWaitFor([&] { return m_fake->requestsTo("/savings-detail").size() >= 2; }, 20000));
        QTEST(store.savings(), "rows");
        QTEST(store.totalSpent(), "spent");
        QTEST(store.totalSaved(), "saved");
        QTEST(store.skills(), "skills");
        store.stop();
    }

    // A later good answer replaces what an earlier failure left in place.
    void goodAfterBadReplaces()
    {
        // The answers come in order: good, garbage, good. The end state must be the third answer,
        // so the garbage between the two neither kept nor mixed in the first.
        m_fake->on("GET", "/savings-detail")
            .respond(200, R"({"rows":[{"agent":"a","service":"b","tokens":1}],"totals":{"usd_spent":1,"usd_saved":2}})")
            .garbage("nope")
            .respond(200, R"({"rows":[{"agent":"c","service":"d","tokens":2}],"totals":{"usd_spent":3,"usd_saved":4}})");
        m_fake->on("GET", "/skills-today").respond(200, R"({"skills":[{"agent":"a","skill":"x"}]})");
        BrainConsoleData store;
        store.setIntervalMs(50);
        store.setRequestLimitMs(1000);
        store.start();
        QTRY_COMPARE_WITH_TIMEOUT(store.savings(), (QList<SavingsRow>{row("c", "d", 2)}), 20000);
        QCOMPARE(store.totalSpent(), 3.0);
        QCOMPARE(store.totalSaved(), 4.0);
        QCOMPARE(store.skills(), (QList<SkillRow>{{"a", "x"}}));
        store.stop();
    }

    // The real pause: both requests at once, the next pair 4 s after the
    // previous one finished; after stop nothing more.
    void cadenceAtTheRealInterval()
    {
        m_fake->on("GET", "/savings-detail").respond(200, R"({"rows":[]})");
        m_fake->on("GET", "/skills-today").respond(200, R"({"skills":[]})");
        QElapsedTimer clock;
        QList<QPair<QString, qint64>> arrivals;
        connect(m_fake.get(), &FakeHttpServer::requestReceived, this,
                [&](const FakeHttpServer::Request &request) { arrivals.append({request.path, clock.elapsed()}); });
        BrainConsoleData store;
        // The defaults are a 4 s pause and a 4 s request limit.
        QCOMPARE(store.intervalMs(), 4000);
        QCOMPARE(store.requestLimitMs(), 4000);
        clock.start();
        store.start();
        QVERIFY(QTest::qWaitFor([&] { return arrivals.size() >= 4; }, 40000));
        store.stop();
        const int seen = int(m_fake->requests().size());
        // The order of the two requests within a pair is not fixed, so only the set of paths is
        // compared.
        QCOMPARE(QSet<QString>({arrivals[0].first, arrivals[1].first}),
                 QSet<QString>({"/savings-detail", "/skills-today"}));
        QCOMPARE(QSet<QString>({arrivals[2].first, arrivals[3].first}),
                 QSet<QString>({"/savings-detail", "/skills-today"}));
        QVERIFY2(arrivals[1].second - arrivals[0].second < 1000, "the two requests of a poll go out together");
        // The gap is measured from the last request of the first pair; a quick answer means the
        // next pair waits out the full 4 s pause.
        QVERIFY2(arrivals[2].second - arrivals[1].second >= 4000,
                 qPrintable(QString::number(arrivals[2].second - arrivals[1].second)));
        // After stop, 1.5 s with no new request shows that the loop has ended.
        QTest::qWait(1500);
        QCOMPARE(m_fake->requests().size(), seen);
        // The lambda holds references to local variables, so it is disconnected before they go out
        // of scope.
        disconnect(m_fake.get(), &FakeHttpServer::requestReceived, this, nullptr);
    }

    // With a silent daemon each poll waits out its limit, so pairs come a
    // limit plus a pause apart; stopping aborts the requests in flight.
    void silentDaemonStretchesThePolls()
    {
        m_fake->on("GET", "/savings-detail").neverAnswer();
        m_fake->on("GET", "/skills-today").neverAnswer();
        QElapsedTimer clock;
        QList<qint64> arrivals;
        connect(m_fake.get(), &FakeHttpServer::requestReceived, this,
                [&](const FakeHttpServer::Request &request) {
                    // Only savings arrivals are timed, one for each pair.
                    if (request.path == "/savings-detail")
                        arrivals.append(clock.elapsed());
                });
        BrainConsoleData store;
        store.setIntervalMs(400);
        store.setRequestLimitMs(400);
        clock.start();
        store.start();
        QVERIFY(QTest::qWaitFor([&] { return arrivals.size() >= 3; }, 30000));
        // A pair waits the limit and the pause, 800 ms; a coarse timer may end
        // each 5 % early and a busy machine delays one arrival more than the
        // next, so the bound only needs to tell that from the pause alone.
        for (int i = 1; i < 3; ++i) {
            const qint64 gap = arrivals[i] - arrivals[i - 1];
            // 400 ms limit + 400 ms pause gives 800; a lower bound of 600 can only be met if the
            // limit was waited out, not the pause alone.
            QVERIFY2(gap >= 600 && gap < 4000, qPrintable(QString::number(gap)));
        }
        // A pair in flight: stop aborts both, and nothing follows.
        QVERIFY(QTest::qWaitFor([&] { return m_fake->openRequests() == 2; }, 20000));
        const int seen = int(m_fake->requests().size());
        store.stop();
        // The open count drops to zero only once stop has aborted both requests.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->openRequests(), 0, 20000);
        QTest::qWait(1500);
        QCOMPARE(m_fake->requests().size(), seen);
        disconnect(m_fake.get(), &FakeHttpServer::requestReceived, this, nullptr);
    }

    // A store deleted mid-poll ends its loop: no crash, no further request.
    void manyStoresComeAndGo()
    {
        // The 30 ms delay keeps savings requests open while stores are created and destroyed.
        m_fake->on("GET", "/savings-detail").respond(200, R"({"rows":[]})").after(30ms);
        m_fake->on("GET", "/skills-today").respond(200, R"({"skills":[]})");
        for (int i = 0; i < 50; ++i) {
            auto store = std::make_unique<BrainConsoleData>();
            store->setIntervalMs(10);
            store->start();
            if (i % 2)
                store->start(); // a second start replaces the running loop
            // Each store lives 0 to 4 ms, so most are destroyed with requests in flight.
            QTest::qWait(i % 5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->openRequests(), 0, 20000);
        // Requests already handed to the network thread may still land once
        // their abort is on its way; after that, a live loop would go on asking.
        QTest::qWait(1000);
        // The count is taken only after the late landings have settled, so any later growth would
        // come from a loop still running.
        const int seen = int(m_fake->requests().size());
        QTest::qWait(1500);
        QCOMPARE(m_fake->requests().size(), seen);
    }
};

DZ_TEST(BrainConsolePollingTest)

// Questions to the router from the console's ask box, against the same
// loopback daemon (its fallback servers stay the closed ports of the test home).
class BrainConsoleAskTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_fake;

    // Members are destroyed in reverse order, so the model goes before the chat object and store
    // it points to.
    struct Rig
    {
        QObject chat;
        BrainConsoleData store;
        BrainConsoleModel model;
        explicit Rig(const QString &target)
        {
            chat.setProperty("targetAgent", target);
            model.setChat(&chat);
            model.setData(&store);
        }
    };

private slots:
    void init()
    {
        m_fake = std::make_unique<FakeHttpServer>();
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_fake->baseUrl().toString());
    }
    void cleanup() { m_fake.reset(); }

    void blankQuestionsSendNothing()
    {
        Rig rig("designer");
        // Spaces only: the button stays off. Line feeds enable it, yet ask does nothing.
        rig.model.setQuestion("   \t ");
        QVERIFY(!rig.model.sendEnabled());
        rig.model.setQuestion("\n\n");
        QVERIFY(rig.model.sendEnabled());
        rig.model.ask();
        rig.model.setQuestion("  \n ");
        rig.model.ask();
        QVERIFY(!rig.model.asking());
        QTest::qWait(300);
        // A blank ask sends no request, pushes no thought and sets no answer.
        QVERIFY(m_fake->requests().isEmpty());
        QVERIFY(rig.store.liveThoughts().isEmpty());
        QCOMPARE(rig.model.lastAnswer(), QString());
    }

    void failureKeepsTheQuestion()
    {
        m_fake->on("POST", "/route").respond(500, R"({"detail":"down"})");
        // With an empty target agent the request goes out with "current" set to "companion".
        Rig rig("");
        rig.model.setQuestion(" why? ");
        rig.model.ask();
        QVERIFY(rig.model.asking());
        QVERIFY(!rig.model.sendEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model.asking(), 30000);
        QCOMPARE(m_fake->requestsTo("/route").size(), 1);
        const QJsonObject body = m_fake->requestsTo("/route").first().json();
        QCOMPARE(body.value("current").toString(), QStringLiteral("companion"));
        // The text sent is trimmed, while the field keeps the question as typed.
        QCOMPARE(body.value("text").toString(), QStringLiteral("why?"));
        QCOMPARE(rig.store.liveThoughts(), QStringList{"asked: why?"});
        // On failure a fixed notice stands in for the answer, credited to "companion", and send is
        // enabled again.
        QCOMPARE(rig.model.lastAnswer(), QStringLiteral("(router unreachable)"));
        QCOMPARE(rig.model.lastAnsweringAgent(), QStringLiteral("companion"));
        QCOMPARE(rig.model.question(), QStringLiteral(" why? "));
        QVERIFY(rig.model.sendEnabled());
    }

    void answerEmptiesTheField()
    {
        // The first answer is delayed by 300 ms so the second ask arrives while it waits; the
        // second answer serves the later "again" question.
        m_fake->on("POST", "/route")
            .respond(200, R"({"text":"Here it is.","agent":"designer","tier_path":["local","codex"]})")
            .after(300ms)
            .respond(200, R"({"text":"Second.","agent":"a"})");
        Rig rig("lex");
        const QString question = QString(50, QLatin1Char('x')) + QString(50, QLatin1Char('y'));
        rig.model.setQuestion(question);
        rig.model.ask();
        // A second ask while the first waits is ignored.
        rig.model.setQuestion(question + "!");
        rig.model.ask();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model.asking(), 30000);
        // Only one request went out, carrying the first question, so the ask made while waiting
        // was dropped.
        QCOMPARE(m_fake->requestsTo("/route").size(), 1);
        QCOMPARE(m_fake->requestsTo("/route").first().json().value("text").toString(), question);
        QCOMPARE(m_fake->requestsTo("/route").first().json().value("current").toString(), QStringLiteral("lex"));
        QCOMPARE(rig.store.liveThoughts(),
                 (QStringList{"asked: " + question.left(60), "→ designer · secure cloud · local→codex"}));
        QCOMPARE(rig.model.lastAnswer(), QStringLiteral("Here it is."));
        QCOMPARE(rig.model.lastAnsweringAgent(), QStringLiteral("designer"));
        // A successful answer empties the question field, unlike a failure.
        QCOMPARE(rig.model.question(), QString());

        rig.model.setQuestion("again");
        rig.model.ask();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model.asking(), 30000);
        // The second answer has no tier_path, so its thought ends after the agent.
        QCOMPARE(rig.store.liveThoughts().last(), QStringLiteral("→ a · "));
    }

    // The console closes while the router thinks: the late answer touches nothing.
    void closingWhileAskingChangesNothing()
    {
        m_fake->on("POST", "/route").respond(200, R"({"text":"late","agent":"a"})").after(1500ms);
        BrainConsoleData store;
        QObject chat;
        // Allocated on the heap so it can be deleted mid-request; the QPointer confirms the
        // deletion.
        auto *model = new BrainConsoleModel;
        QPointer<BrainConsoleModel> alive(model);
        model->setChat(&chat);
        model->setData(&store);
        model->setQuestion("slow one");
        model->ask();
        QVERIFY(m_fake->waitForRequests(1));
        delete model;
        // 2.5 s covers the 1.5 s delay, so the late answer has arrived by now.
        QTest::qWait(2500);
        QVERIFY(!alive);
        // Only the question's thought exists; the late answer pushed nothing into the store.
        QCOMPARE(store.liveThoughts(), QStringList{"asked: slow one"});
    }
};

DZ_TEST(BrainConsoleAskTest)

#include "tst_BrainConsoleData.moc"
