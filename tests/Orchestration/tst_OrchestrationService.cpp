/*
 * Tests OrchestrationService, which runs a SmartRouter::Plan through execute as a coroutine task
 * and returns one LaneResult per tier it ran, with adapters registered by app tier on its
 * Dazeror::LaneCoordinator. Fake adapters either record their call in a shared Calls object and
 * answer after a cancellable sleep, or fail, throw, or answer while ignoring cancellation. The Rig
 * registers recording fakes on bundled, free and local, leaving frontier without one, and records
 * every inFlightChanged emission with the flag's value at that moment. run blocks on the task with
 * QCoro::waitFor.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Orchestration/OrchestrationService.h"

#include "DazerorRuntime/CancelToken.h"
#include "DazerorRuntime/WithTimeout.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <climits>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using AppTier = SmartRouter::Tier;
using LaneResult = OrchestrationService::LaneResult;
using Dazeror::CancelToken;
using Dazeror::Expected;
using Dazeror::LaneError;

namespace {

// What the fake adapters were asked, in the order they were called.
struct Calls
{
    // The name each fake was registered under, not the tier the service resolved.
    QStringList tiers;
    QStringList prompts;
    QList<std::optional<QString>> systems;
};

// A fake adapter registered for the app tier `name`: it records its call and
// answers "<name> reply" after `delay`, or stops when told to.
Dazeror::Adapter answering(std::shared_ptr<Calls> calls, QString name, std::chrono::milliseconds delay = 5ms)
{
    // Captured by copy, so the shared Calls outlives the adapter; the call is recorded before the
    // sleep, so a stopped call still counts, and a false result from the sleep ends it with error
    // code 1.
    return [=](QString prompt, std::optional<QString> system, CancelToken cancel) -> QCoro::Task<Expected<QString>> {
        calls->tiers.append(name);
        calls->prompts.append(prompt);
        calls->systems.append(system);
        auto sleep = Dazeror::cancellableSleep(delay, cancel);
        if (!co_await sleep)
            co_return LaneError{"Fake", 1, "stopped"};
        co_return name + " reply";
    };
}

// Whatever the sleep gives, it ends with error code 2 and this description, which the service
// reports as the tier's error text.
Dazeror::Adapter failing(QString description, std::chrono::milliseconds delay = 5ms)
{
    return [=](QString, std::optional<QString>, CancelToken cancel) -> QCoro::Task<Expected<QString>> {
        auto sleep = Dazeror::cancellableSleep(delay, cancel);
        co_await sleep;
        co_return LaneError{"Fake", 2, description};
    };
}

// Having no co_await or co_return, this lambda is a plain function, so it throws from the adapter
// call itself; the service reports the message as that tier's error.
Dazeror::Adapter throwing(const char *what)
{
    return [=](QString, std::optional<QString>, CancelToken) -> QCoro::Task<Expected<QString>> {
        throw std::runtime_error(what);
    };
}

// Answers after `delay` whatever happens meanwhile, its token unread.
Dazeror::Adapter ignoringCancel(std::chrono::milliseconds delay, QString reply)
{
    // The sleep gets a fresh token instead of the one passed in, so cancelling cannot shorten it.
    return [=](QString, std::optional<QString>, CancelToken) -> QCoro::Task<Expected<QString>> {
        auto sleep = Dazeror::sleepAtLeast(delay, CancelToken());
        co_await sleep;
        co_return reply;
    };
}

// Empty parts are skipped, so "" gives no tiers; each part must be a known tier name, since the
// optional is dereferenced unchecked.
QList<AppTier> tiersFrom(const QString &text)
{
    QList<AppTier> tiers;
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts))
        tiers.append(*SmartRouter::tierFromRaw(raw));
    return tiers;
}

// Sorted so comparisons ignore the order in which tiers finished.
QStringList sortedTierNames(const QList<LaneResult> &results)
{
    QStringList names;
    for (const LaneResult &result : results)
        names.append(SmartRouter::rawValue(result.tier));
    names.sort();
    return names;
}

// Always freshDesign with reasoning "reason " plus the tier text, so two plans made from the same
// arguments compare equal.
SmartRouter::Plan planOf(const QString &tiers, int parallelism)
{
    return {SmartRouter::TaskClass::freshDesign, tiersFrom(tiers), parallelism, QStringLiteral("reason ") + tiers};
}

// The service with recording fakes on the three app tiers the studio serves.
struct Rig
{
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    OrchestrationService service;
    // Each emission with the flag's value at that moment.
    QList<bool> inFlightSeen;

    Rig()
    {
        for (const AppTier tier : {AppTier::bundled, AppTier::free, AppTier::local})
            service.registerAdapter(tier, answering(calls, SmartRouter::rawValue(tier)));
        // The service is the connection's context, so the connection ends with it; the flag is
        // read at each emission.
        QObject::connect(&service, &OrchestrationService::inFlightChanged, &service,
                         [this] { inFlightSeen.append(service.inFlight()); });
    }

    QList<LaneResult> run(const SmartRouter::Plan &plan, const QString &prompt = QStringLiteral("p"),
                          const std::optional<QString> &system = std::nullopt)
    {
        return QCoro::waitFor(service.execute(plan, prompt, system));
    }
};

} // namespace

class OrchestrationServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // A default service makes its own coordinator with no adapter on any tier and has no last
    // plan; a coordinator handed in is used as that same object.
    void startsIdleWithItsOwnCoordinator()
    {
        OrchestrationService service;
        QVERIFY(service.coordinator());
        QVERIFY(!service.inFlight());
        QVERIFY(!service.lastPlan());
        QVERIFY(!service.property("lastPlan").isValid());
        for (const Dazeror::Tier tier : Dazeror::allTiers)
            QVERIFY(!service.coordinator()->hasAdapter(tier));

        auto given = std::make_unique<Dazeror::LaneCoordinator>();
        Dazeror::LaneCoordinator *raw = given.get();
        OrchestrationService wrapping(std::move(given));
        QCOMPARE(wrapping.coordinator(), raw);
        QCOMPARE(wrapping.property("coordinator").value<Dazeror::LaneCoordinator *>(), raw);
    }

    // The tiers the plan takes, by name in both vocabularies.
    void runsThePlansLeadingTiers_data()
    {
        QTest::addColumn<QString>("tiers");
        QTest::addColumn<int>("parallelism");
        QTest::addColumn<QStringList>("called");
        // From these rows: the first parallelism entries of the tier list run, tiers without an
        // adapter are skipped, repeats run again and a parallelism of zero or less runs nothing;
        // "bundled,local,free" with 2 runs bundled and local, while INT_MAX runs all four entries
        // once.
        QTest::newRow("free and local, never swapped") << "free,local" << 2 << QStringList{"free", "local"};
        QTest::newRow("frontier has no adapter") << "frontier" << 1 << QStringList{};
        QTest::newRow("bundled and frontier") << "bundled,frontier" << 2 << QStringList{"bundled"};
        QTest::newRow("third tier left out") << "bundled,local,free" << 2 << QStringList{"bundled", "local"};
        QTest::newRow("a tier twice") << "free,free" << 2 << QStringList{"free", "free"};
        QTest::newRow("no tiers") << "" << 3 << QStringList{};
        QTest::newRow("parallelism 0") << "bundled" << 0 << QStringList{};
        QTest::newRow("negative parallelism") << "bundled" << -1 << QStringList{};
        QTest::newRow("most negative parallelism") << "bundled,free" << INT_MIN << QStringList{};
        QTest::newRow("huge parallelism runs each entry once")
            << "free,local,free,bundled" << INT_MAX << QStringList{"bundled", "free", "free", "local"};
    }
    void runsThePlansLeadingTiers()
    {
        QFETCH(QString, tiers);
        QFETCH(int, parallelism);
        QFETCH(QStringList, called);
        Rig rig;
        const SmartRouter::Plan plan = planOf(tiers, parallelism);

        // inFlight is read right after execute returns, before waiting, and must already be true
        // whenever some tier gets called.
        auto task = rig.service.execute(plan, QStringLiteral("p"), std::nullopt);
        const bool waitedAtOnce = rig.service.inFlight();
        const QList<LaneResult> results = QCoro::waitFor(task);

        QStringList calledTiers = rig.calls->tiers;
        calledTiers.sort();
        QCOMPARE(calledTiers, called);
        QCOMPARE(sortedTierNames(results), called);
        for (const LaneResult &result : results) {
            QVERIFY(result.ok());
            QCOMPARE(result.content, SmartRouter::rawValue(result.tier) + " reply");
            QVERIFY(!result.error);
        }
        QVERIFY(waitedAtOnce || called.isEmpty());
        // Exactly one rise and one fall per run, even when no tier is called.
        QCOMPARE(rig.inFlightSeen, (QList<bool>{true, false}));
        QVERIFY(!rig.service.inFlight());
        // The plan is kept as lastPlan even when nothing ran.
        QVERIFY(rig.service.lastPlan() == plan);
        QVERIFY(rig.service.property("lastPlan").value<SmartRouter::Plan>() == plan);
    }

    void resultsComeInTheOrderTheTiersFinish()
    {
        Rig rig;
        // Bundled takes 50 ms and local 10 ms, so local finishes first and its elapsed time is the
        // smaller.
        rig.service.registerAdapter(AppTier::bundled, answering(rig.calls, "bundled", 50ms));
        rig.service.registerAdapter(AppTier::local, answering(rig.calls, "local", 10ms));
        const QList<LaneResult> results = rig.run(planOf("bundled,local", 2));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].tier, AppTier::local);
        QCOMPARE(results[1].tier, AppTier::bundled);
        QVERIFY(results[0].elapsedSec > 0);
        QVERIFY(results[1].elapsedSec > results[0].elapsedSec);
    }

    // ok needs non-empty content and no error: blanks count as content, and an empty error text
    // still counts as an error.
    void okNeedsContentAndNoError_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty, no error") << "" << std::optional<QString>() << false;
        QTest::newRow("content and an error") << "x" << std::optional<QString>("boom") << false;
        QTest::newRow("blanks only") << "   " << std::optional<QString>() << true;
        QTest::newRow("empty error text") << "x" << std::optional<QString>("") << false;
    }
    void okNeedsContentAndNoError()
    {
        QFETCH(QString, content);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, ok);
        // Fields in order: tier, content, elapsed seconds, error.
        QCOMPARE((LaneResult{AppTier::free, content, 0.1, error}.ok()), ok);
    }

    void aFailingTierGivesItsErrorAndNoContent()
    {
        Rig rig;
        rig.service.registerAdapter(AppTier::bundled, failing("model gone"));
        rig.service.registerAdapter(AppTier::free, throwing("no model"));
        // Both a returned error and an exception become an error with empty content, while local
        // still answers.
        const QList<LaneResult> results = rig.run(planOf("bundled,free,local", 3));
        QCOMPARE(sortedTierNames(results), (QStringList{"bundled", "free", "local"}));
        for (const LaneResult &result : results) {
            if (result.tier == AppTier::local)
                continue;
            QVERIFY(!result.ok());
            QCOMPARE(result.content, QString());
            QCOMPARE(result.error, result.tier == AppTier::bundled ? QString("model gone") : QString("no model"));
        }
    }

    // The critic loop's revision: its values reach the bundled adapter untouched.
    void theDesignLoopsRevisionPassesThrough()
    {
        Rig rig;
        const SmartRouter::Plan plan{
            SmartRouter::TaskClass::deepRedesign,
            {AppTier::bundled},
            1,
            QStringLiteral("AK3 critic-loop revision — bundled-tier prefer-chain, iteration with critic feedback")};
        const QString system = QStringLiteral(
            "You are Designer. Critic feedback is the source of truth — address every flagged issue.");
        // Newlines, a code fence, non-ASCII text and trailing blanks must all reach the adapter
        // unchanged.
        const QString prompt = QStringLiteral("Revise this:\n```html\n<p>é</p>\n```\n  ");

        const QList<LaneResult> results = rig.run(plan, prompt, system);
        QCOMPARE(results.size(), 1);
        QVERIFY(results[0].ok());
        QCOMPARE(rig.calls->tiers, QStringList{"bundled"});
        QCOMPARE(rig.calls->prompts, QStringList{prompt});
        QCOMPARE(rig.calls->systems.value(0), std::optional(system));
        QVERIFY(rig.service.lastPlan() == plan);
        QCOMPARE(rig.service.lastPlan()->reasoning, plan.reasoning);

        // Registering again on a tier replaces its adapter.
        rig.service.registerAdapter(AppTier::bundled, failing("HTTP 500"));
        const QList<LaneResult> failed = rig.run(plan, prompt, system);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed[0].ok());
        QCOMPARE(failed[0].error, QString("HTTP 500"));
    }

    void adaptersAreManagedByTheTiersName()
    {
        OrchestrationService service;
        auto calls = std::make_shared<Calls>();
        service.registerAdapter(AppTier::free, answering(calls, "registered as free"));
        QVERIFY(service.coordinator()->hasAdapter(Dazeror::Tier::free));
        QVERIFY(!service.coordinator()->hasAdapter(Dazeror::Tier::local));
        // The coordinator runs directly with its own plan form, one free entry and parallelism 1,
        // reaching the adapter registered under the app tier.
        const auto runtime = QCoro::waitFor(service.coordinator()->execute({{Dazeror::Tier::free}, 1}, "p"));
        QCOMPARE(runtime.size(), 1);
        QCOMPARE(runtime[0].content, QString("registered as free reply"));

        for (const AppTier tier : {AppTier::bundled, AppTier::local})
            service.registerAdapter(tier, answering(calls, SmartRouter::rawValue(tier)));
        service.clearAdapter(AppTier::local);
        QVERIFY(service.coordinator()->hasAdapter(Dazeror::Tier::bundled));
        QVERIFY(service.coordinator()->hasAdapter(Dazeror::Tier::free));
        QVERIFY(!service.coordinator()->hasAdapter(Dazeror::Tier::local));
        service.clearAdapter(AppTier::frontier); // had none: nothing changes
        QVERIFY(service.coordinator()->hasAdapter(Dazeror::Tier::bundled));
    }

    void aMegabytePromptArrivesWhole()
    {
        Rig rig;
        // 1 << 20 = 1048576 characters, all outside ASCII.
        const QString prompt(1 << 20, u'ü');
        const QList<LaneResult> results = rig.run(planOf("local", 1), prompt);
        QCOMPARE(results.size(), 1);
        QCOMPARE(rig.calls->prompts.value(0).size(), prompt.size());
        QVERIFY(rig.calls->prompts.value(0) == prompt);
    }

    // A flag, not a count: the first run to end clears it for both.
    void overlappingRunsEachGetTheirOwnResults()
    {
        Rig rig;
        rig.service.registerAdapter(AppTier::local, answering(rig.calls, "local", 2s));
        // Both runs start before either ends; lastPlan is the plan of the latest execute.
        auto slow = rig.service.execute(planOf("local", 1), "slow", std::nullopt);
        auto quick = rig.service.execute(planOf("bundled", 1), "quick", std::nullopt);
        QVERIFY(rig.service.lastPlan() == planOf("bundled", 1));

        const QList<LaneResult> quickResults = QCoro::waitFor(quick);
        QCOMPARE(sortedTierNames(quickResults), QStringList{"bundled"});
        QVERIFY(!slow.isReady());
        // The quick run's end clears the flag although the slow run is still working.
        QVERIFY(!rig.service.inFlight());

        const QList<LaneResult> slowResults = QCoro::waitFor(slow);
        QCOMPARE(sortedTierNames(slowResults), QStringList{"local"});
        // The second start and the slow run's end each leave the recorded list at only two
        // entries.
        QCOMPARE(rig.inFlightSeen, (QList<bool>{true, false}));
    }

    // The service, and with it its coordinator, goes while a tier still works
    // and answers only later: the run ends once, with that tier's one result.
    void aServiceGoneMidRunEndsTheRunSafely()
    {
        // Made with new so a timer can delete it mid-run: bundled answers only after 100 ms
        // whatever happens, and local would wait 10 s unless cancelled.
        auto *service = new OrchestrationService;
        service->registerAdapter(AppTier::bundled, ignoringCancel(100ms, "late"));
        service->registerAdapter(AppTier::local, failing("unused", 10s));
        auto running = service->execute(planOf("bundled,local", 2), "p", std::nullopt);
        QTimer::singleShot(20, [service] { delete service; });
        QElapsedTimer clock;
        clock.start();
        const QList<LaneResult> results = QCoro::waitFor(running);
        // Under five seconds shows local's ten-second sleep was cut short.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(sortedTierNames(results), (QStringList{"bundled", "local"}));
        for (const LaneResult &result : results) {
            QVERIFY(!result.ok());
            QCOMPARE(result.content, QString());
        }
        // The bundled tier was given up at once; its answer came later and went nowhere.
        QCOMPARE(results.last().tier, AppTier::bundled);
        QCOMPARE(results.last().error, QString("cancelled"));
        // Lets the 100 ms answer arrive after the service is gone, within this test.
        QTest::qWait(150); // the late answer comes and touches nothing
    }
};
DZ_TEST(OrchestrationServiceTest)

#include "tst_OrchestrationService.moc"
