/*
 * Tests the Tier and state text helpers, LaneCoordinator running a LanePlan across registered
 * adapters, its TelemetryStream, and per-tier timeouts. The fake adapters are coroutines that
 * sleep on timers, and the tests block on execute() with QCoro::waitFor. From the cases below:
 * only the plan's first `parallelism` tiers run, and they run concurrently. Results and telemetry
 * events arrive in finishing order. Tiers without an adapter are skipped, and each tier that runs
 * leaves one event on the stream. execute updates lastPlan and inFlight even for an empty plan.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "DazerorRuntime/LaneCoordinator.h"
#include "DazerorRuntime/WithTimeout.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <numeric>
#include <stdexcept>

using namespace Dazeror;
using namespace std::chrono_literals;

// Lets Tier be used as a QTest data column.
Q_DECLARE_METATYPE(Dazeror::Tier)

namespace {

// A fake adapter on a timer that answers "<reply>" after `delay`, or stops with
// the error "stopped" when cancelled. `running`, when given, counts calls in flight.
Adapter timed(std::chrono::milliseconds delay, QString reply, std::shared_ptr<int> running = {},
              std::shared_ptr<int> mostAtOnce = {})
{
    // Captures delay, reply and both counters by value. Because the counters are shared pointers,
    // the test can read them after the adapter runs. mostAtOnce is dereferenced whenever running
    // is set, so the two must be given together.
    return [=](QString, std::optional<QString>, CancelToken cancel) -> QCoro::Task<Expected<QString>> {
        if (running && ++*running > *mostAtOnce)
            *mostAtOnce = *running;
        // Judging by how the result is used, a false result means the cancel token ended the sleep
        // early.
        auto sleep = cancellableSleep(delay, cancel);
        const bool full = co_await sleep;
        // The in-flight count is lowered before either return, so a cancelled call is also no
        // longer counted.
        if (running)
            --*running;
        if (!full)
            co_return LaneError{"Fake", 1, "stopped"};
        co_return reply;
    };
}

// A fake adapter that answers after `delay` and does not look at its token.
Adapter ignoringCancel(std::chrono::milliseconds delay, QString reply)
{
    return [=](QString, std::optional<QString>, CancelToken) -> QCoro::Task<Expected<QString>> {
        // A fresh CancelToken replaces the one passed in, so nothing can cut this wait short.
        auto sleep = sleepAtLeast(delay, CancelToken());
        co_await sleep;
        co_return reply;
    };
}

QList<Tier> tiersFrom(const QString &text)
{
    QList<Tier> tiers;
    for (const QString &raw : text.split(u',', Qt::SkipEmptyParts))
        tiers.append(*tierFromRaw(raw));
    return tiers;
}

QStringList rawTiers(const QList<LaneResult> &results)
{
    QStringList raw;
    for (const LaneResult &result : results)
        raw.append(rawValue(result.tier));
    return raw;
}

QList<TelemetryEvent> readAll(TelemetryStream *stream)
{
    QList<TelemetryEvent> events;
    // tryRead never waits, so this drains only the events already queued and stops at the first
    // empty result.
    while (auto event = stream->tryRead())
        events.append(*event);
    return events;
}

QList<LaneResult> run(LaneCoordinator &coordinator, const QList<Tier> &tiers, int parallelism)
{
    // Runs an event loop until execute's task finishes, with "prompt" as the prompt and "system"
    // as the system text.
    return QCoro::waitFor(coordinator.execute({tiers, parallelism}, "prompt", "system"));
}

} // namespace

class TierTest : public QObject
{
    Q_OBJECT
private slots:
    void tiersTheirRawTextsAndTimeOuts_data()
    {
        QTest::addColumn<Tier>("tier");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<double>("timeout");
        QTest::newRow("bundled") << Tier::bundled << "bundled" << 8.0;
        QTest::newRow("local") << Tier::local << "local" << 20.0;
        QTest::newRow("free") << Tier::free << "free" << 30.0;
        QTest::newRow("frontier") << Tier::frontier << "frontier" << 60.0;
    }
    void tiersTheirRawTextsAndTimeOuts()
    {
        QFETCH(Tier, tier);
        QFETCH(QString, raw);
        QFETCH(double, timeout);
        QCOMPARE(rawValue(tier), raw);
        QVERIFY(tierFromRaw(raw) == tier);
        QCOMPARE(timeoutSeconds(tier), timeout);
    }

    void otherTextsGiveNothing()
    {
        // Parsing is exact: different case, padding, an empty string or a "tier:" prefix all give
        // an empty optional.
        for (const QString &raw : QStringList{"Bundled", "LOCAL", " free", "", "tier:bundled"})
            QVERIFY2(!tierFromRaw(raw), qPrintable(raw));
        QVERIFY(!stateFromRaw("Done"));
        QVERIFY(!stateFromRaw(""));
    }

    void statesRoundTripTheirRawTexts()
    {
        using State = TelemetryEvent::State;
        const QStringList raw{"queued", "running", "done", "error", "cancelled"};
        const QList<State> states{State::queued, State::running, State::done, State::error, State::cancelled};
        for (qsizetype i = 0; i < states.size(); ++i) {
            QCOMPARE(rawValue(states[i]), raw[i]);
            QVERIFY(stateFromRaw(raw[i]) == states[i]);
        }
    }

    void resultIsOkOnlyWithContentAndNoError()
    {
        // ok() needs non-empty content and no error. Content that comes with an error, such as
        // "partial", is still not ok.
        QVERIFY((LaneResult{Tier::local, "hi", 0.1, std::nullopt}).ok());
        QVERIFY(!(LaneResult{Tier::local, "", 0.1, std::nullopt}).ok());
        QVERIFY(!(LaneResult{Tier::local, "hi", 0.1, QString("partial")}).ok());
    }
};

class LaneCoordinatorTest : public QObject
{
    Q_OBJECT
private slots:
    void executions_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("parallelism");
        QTest::addColumn<int>("bundledDelay"); // ms; -1: no adapter
        QTest::addColumn<int>("localDelay");
        QTest::addColumn<QStringList>("finished");
        // An empty plan runs nothing, even with adapters registered and parallelism 5.
        QTest::newRow("no tiers") << "" << 5 << 10 << 10 << QStringList();
        QTest::newRow("parallelism 0") << "bundled,local" << 0 << 10 << 10 << QStringList();
        // Bundled answers after 10 ms and local after 40 ms, so bundled is listed first.
        QTest::newRow("parallelism beyond the tiers") << "bundled,local" << 5 << 10 << 40
                                                      << QStringList({"bundled", "local"});
        // Parallelism 1 runs only the plan's first tier. The second is dropped, not run
        // afterwards.
        QTest::newRow("parallelism 1") << "bundled,local" << 1 << 10 << 10 << QStringList({"bundled"});
        // Local's adapter is cleared, so that tier gives no result and no event.
        QTest::newRow("local cleared") << "bundled,local" << 2 << 10 << -1 << QStringList({"bundled"});
        // Both bundled entries use the one bundled adapter, and each gives its own result.
        QTest::newRow("tier twice") << "bundled,bundled" << 2 << 10 << -1 << QStringList({"bundled", "bundled"});
        // Local finishes at 10 ms, before bundled at 60 ms, so results follow finishing order, not
        // plan order.
        QTest::newRow("local answers first") << "bundled,local" << 2 << 60 << 10
                                             << QStringList({"local", "bundled"});
        // A negative parallelism runs nothing, like 0.
        QTest::newRow("negative parallelism") << "bundled" << -1 << 10 << 10 << QStringList();
    }
    void executions()
    {
        QFETCH(QString, plan);
        QFETCH(int, parallelism);
        QFETCH(int, bundledDelay);
        QFETCH(int, localDelay);
        QFETCH(QStringList, finished);

        LaneCoordinator coordinator;
        coordinator.registerAdapter(Tier::bundled, timed(std::chrono::milliseconds(bundledDelay), "from bundled"));
        coordinator.registerAdapter(Tier::local, timed(std::chrono::milliseconds(localDelay), "from local"));
        if (localDelay < 0)
            coordinator.clearAdapter(Tier::local);
        // Free has an adapter but never appears in these plans, so registering an adapter alone
        // does not run it.
        coordinator.registerAdapter(Tier::free, timed(1ms, "from free")); // never in a plan here

        const auto results = run(coordinator, tiersFrom(plan), parallelism);
        QCOMPARE(rawTiers(results), finished);
        for (const LaneResult &result : results) {
            QVERIFY(result.ok());
            QCOMPARE(result.content, "from " + rawValue(result.tier));
        }

        // One `done` event per tier that ran, nothing queued or running.
        const auto events = readAll(coordinator.telemetry());
        // Events come in the same order as results: the event at each index belongs to the result
        // at that index.
        QCOMPARE(events.size(), results.size());
        for (qsizetype i = 0; i < events.size(); ++i) {
            QCOMPARE(events[i].state, TelemetryEvent::State::done);
            QCOMPARE(events[i].tier, results[i].tier);
            QCOMPARE(events[i].laneID, "tier:" + rawValue(results[i].tier));
            QCOMPARE(events[i].tokensSoFar, qint64(0));
            QCOMPARE(events[i].tokensPerSec, 0.0);
            QVERIFY(!events[i].modelID && !events[i].vramMB);
        }
        // lastPlan keeps the plan exactly as passed, including a parallelism of 0 or below.
        QVERIFY(coordinator.lastPlan() == LanePlan({tiersFrom(plan), parallelism}));
        QVERIFY(!coordinator.inFlight());
    }

    void anEmptyPlanStillMovesLastPlanThenInFlight()
    {
        LaneCoordinator coordinator;
        SignalRecorder recorder(&coordinator);
        QList<bool> inFlightSeen;
        // Reads inFlight at each emission to show that it is set when the run starts and cleared
        // when it ends.
        connect(&coordinator, &LaneCoordinator::inFlightChanged, this,
                [&] { inFlightSeen.append(coordinator.inFlight()); });
        QVERIFY(run(coordinator, {}, 3).isEmpty());
        // Even an empty run emits lastPlanChanged first, then inFlightChanged twice.
        QCOMPARE(recorder.names(), QStringList({"lastPlanChanged", "inFlightChanged", "inFlightChanged"}));
        QCOMPARE(inFlightSeen, QList<bool>({true, false}));
        QVERIFY(coordinator.property("lastPlan").value<LanePlan>() == LanePlan({{}, 3}));
    }

    void aTierListedTwiceRunsItsAdapterTwiceAtOnce()
    {
        LaneCoordinator coordinator;
        auto running = std::make_shared<int>(0);
        auto mostAtOnce = std::make_shared<int>(0);
        // Both plan entries use this one adapter. A peak of 2 in the shared counters shows the
        // entries run at the same time, not one after the other.
        coordinator.registerAdapter(Tier::local, timed(50ms, "twice", running, mostAtOnce));
        const auto results = run(coordinator, {Tier::local, Tier::local}, 2);
        QCOMPARE(results.size(), 2);
        QCOMPARE(*mostAtOnce, 2);
    }

    void failuresAndEmptyReplies()
    {
        LaneCoordinator coordinator;
        // Fails at once with a LaneError. Its message becomes the result's error, the content
        // stays empty, and almost no time passes.
        coordinator.registerAdapter(Tier::bundled, [](QString, std::optional<QString>, CancelToken)
                                        -> QCoro::Task<Expected<QString>> {
            co_return LaneError{"Fake", 42, "model not loaded"};
        });
        // An empty reply is not an error, but the result is not ok, and its event is still "done".
        coordinator.registerAdapter(Tier::local, timed(5ms, ""));
        const auto results = run(coordinator, {Tier::bundled, Tier::local}, 2);
        // Bundled fails at once and local answers after 5 ms, which fixes this order.
        QCOMPARE(rawTiers(results), QStringList({"bundled", "local"}));

        QCOMPARE(results[0].error, QString("model not loaded"));
        QCOMPARE(results[0].content, QString());
        QVERIFY(results[0].elapsedSec < 0.5);

        QVERIFY(!results[1].error);
        QVERIFY(!results[1].ok());

        const auto events = readAll(coordinator.telemetry());
        QCOMPARE(events.size(), 2);
        // A returned LaneError gives an "error" event.
        QCOMPARE(events[0].state, TelemetryEvent::State::error);
        QCOMPARE(events[1].state, TelemetryEvent::State::done);
    }

    void adaptersThatThrowBecomeTheirTiersError()
    {
        LaneCoordinator coordinator;
        coordinator.registerAdapter(Tier::bundled, [](QString, std::optional<QString>, CancelToken)
                                        -> QCoro::Task<Expected<QString>> {
            co_await QCoro::sleepFor(5ms);
            throw std::runtime_error("socket closed");
        });
        coordinator.registerAdapter(Tier::local, [](QString, std::optional<QString>, CancelToken)
                                        -> QCoro::Task<Expected<QString>> { throw std::logic_error("no model"); });
        coordinator.registerAdapter(Tier::free, timed(20ms, "still answers"));
        const auto results = run(coordinator, {Tier::bundled, Tier::local, Tier::free}, 3);
        QCOMPARE(results.size(), 3);
        QStringList errors;
        for (const LaneResult &result : results)
            errors.append(result.error.value_or("none"));
        // Sorted so the check does not depend on which tier finished first.
        errors.sort();
        QCOMPARE(errors, QStringList({"no model", "none", "socket closed"}));
    }

    void promptAndSystemReachTheAdapter()
    {
        LaneCoordinator coordinator;
        coordinator.registerAdapter(Tier::free, [](QString prompt, std::optional<QString> system, CancelToken)
                                        -> QCoro::Task<Expected<QString>> {
            co_return prompt + "|" + system.value_or("<none>");
        });
        // value(0) returns a default LaneResult when the list is empty, so a missing result fails
        // the comparison rather than crashing.
        auto results = QCoro::waitFor(coordinator.execute({{Tier::free}, 1}, "hello", std::nullopt));
        QCOMPARE(results.value(0).content, QString("hello|<none>"));
        results = QCoro::waitFor(coordinator.execute({{Tier::free}, 1}, "hello", "be brief"));
        QCOMPARE(results.value(0).content, QString("hello|be brief"));
    }

    void adapterChangesDuringAnExecutionAffectOnlyLaterOnes()
    {
        LaneCoordinator coordinator;
        coordinator.registerAdapter(Tier::bundled, timed(60ms, "first adapter"));
        coordinator.registerAdapter(Tier::local, timed(60ms, "local"));
        // The run starts here, and the adapter changes below are made while its lanes are waiting.
        auto running = coordinator.execute({{Tier::bundled, Tier::local}, 2}, "p");
        coordinator.registerAdapter(Tier::bundled, timed(5ms, "second adapter"));
        coordinator.clearAdapter(Tier::local);
        // Clearing affects hasAdapter at once, while the running execution keeps the adapters it
        // started with.
        QVERIFY(!coordinator.hasAdapter(Tier::local));

        const auto first = QCoro::waitFor(running);
        QCOMPARE(rawTiers(first).size(), 2);
        // Both tiers take 60 ms, so the test only checks that the first adapter's reply is present
        // somewhere.
        QVERIFY(std::any_of(first.begin(), first.end(), [](const LaneResult &r) {
            return r.content == "first adapter";
        }));
        const auto later = run(coordinator, {Tier::bundled, Tier::local}, 2);
        // The later run uses bundled's replacement adapter and skips local, whose adapter is now
        // cleared.
        QCOMPARE(later.size(), 1);
        QCOMPARE(later[0].content, QString("second adapter"));
    }

    void overlappingExecutions()
    {
        LaneCoordinator coordinator;
        coordinator.registerAdapter(Tier::bundled, timed(30ms, "short"));
        coordinator.registerAdapter(Tier::frontier, timed(300ms, "long"));
        const LanePlan shortPlan{{Tier::bundled}, 1};
        const LanePlan longPlan{{Tier::frontier}, 1};

        // The long plan starts first, but lastPlan follows the latest call to execute.
        auto longRun = coordinator.execute(longPlan, "p");
        auto shortRun = coordinator.execute(shortPlan, "p");
        QVERIFY(coordinator.lastPlan() == shortPlan);
        QVERIFY(coordinator.inFlight());

        QCOMPARE(QCoro::waitFor(shortRun).size(), 1);
        QVERIFY(!coordinator.inFlight()); // the first to end clears it
        QVERIFY(!longRun.isReady());
        QCOMPARE(QCoro::waitFor(longRun).value(0).content, QString("long"));
        QVERIFY(!coordinator.inFlight());
        // lastPlan is not changed when the earlier, longer run ends.
        QVERIFY(coordinator.lastPlan() == shortPlan);
    }

    void aThousandTiersGiveAThousandResults()
    {
        LaneCoordinator coordinator;
        QList<Tier> tiers;
        // Cycles through the four tiers, giving 250 entries each.
        for (int i = 0; i < 1000; ++i)
            tiers.append(allTiers[i % 4]);
        for (const Tier tier : allTiers)
            coordinator.registerAdapter(tier, timed(std::chrono::milliseconds(1 + int(tier)), rawValue(tier)));
        // Parallelism 1000 runs all 1000 entries at once.
        const auto results = run(coordinator, tiers, 1000);
        QCOMPARE(results.size(), 1000);
        QVERIFY(std::all_of(results.begin(), results.end(), [](const LaneResult &r) { return r.ok(); }));
        // No event was read, so the stream holds all 1000 of them.
        QCOMPARE(coordinator.telemetry()->pending(), 1000);
    }

    void deletingTheCoordinatorMidRunEndsTheRunSafely()
    {
        auto *coordinator = new LaneCoordinator;
        coordinator->registerAdapter(Tier::bundled, timed(10s, "never"));
        coordinator->registerAdapter(Tier::local, ignoringCancel(100ms, "late but whole"));
        TelemetryStream *stream = coordinator->telemetry();
        // readerGot starts holding a value, so the final check proves that read() completed with
        // an empty optional and did not just leave the value unset.
        std::optional<TelemetryEvent> readerGot = TelemetryEvent();
        auto readOne = [&]() -> QCoro::Task<void> { readerGot = co_await stream->read(); };
        // The reader is already waiting on the stream when the run starts.
        auto reader = readOne();

        auto running = coordinator->execute({{Tier::bundled, Tier::local}, 2}, "p");
        QElapsedTimer clock;
        clock.start();
        // Deletes the coordinator 20 ms in, while bundled's 10 s sleep and local's 100 ms wait are
        // both pending.
        QTimer::singleShot(20, [coordinator] { delete coordinator; });
        const auto results = QCoro::waitFor(running);
        // Far below bundled's 10 s, which shows the deletion cancelled that lane.
        QVERIFY(clock.elapsed() < 3000);
        // Both tiers were told to give up; the one that ignored it was still awaited.
        QCOMPARE(results.size(), 2);
        QVERIFY(std::none_of(results.begin(), results.end(), [](const LaneResult &r) { return r.ok(); }));
        // Local ignores the cancel and is waited on for its full 100 ms, so it ends last. Even its
        // complete reply does not count as ok.
        QCOMPARE(results.last().tier, Tier::local);
        QVERIFY(results.last().elapsedSec >= 0.1);
        QVERIFY(reader.isReady());
        QVERIFY(!readerGot); // the waiting reader was let go, not left hanging
    }
};

class TelemetryStreamTest : public QObject
{
    Q_OBJECT
private slots:
    void aThousandEventsWaitInOrderUntilRead()
    {
        LaneCoordinator coordinator;
        QSignalSpy available(coordinator.telemetry(), &TelemetryStream::eventAvailable);
        for (int i = 0; i < 1000; ++i) {
            // tokensSoFar is set to the loop index so the read order can be checked against
            // 0..999.
            auto event = TelemetryEvent::tierEnded(allTiers[i % 4], TelemetryEvent::State::running);
            event.tokensSoFar = i;
            coordinator.emitEvent(event);
        }
        // eventAvailable is emitted once per event, even with no reader waiting.
        QCOMPARE(available.size(), 1000);
        const auto read = QCoro::waitFor([&]() -> QCoro::Task<QList<qint64>> {
            QList<qint64> tokens;
            for (int i = 0; i < 1000; ++i)
                tokens.append((co_await coordinator.telemetry()->read())->tokensSoFar);
            co_return tokens;
        }());
        QList<qint64> expected(1000);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(read, expected);
        QCOMPARE(coordinator.telemetry()->pending(), 0);
    }

    void aWaitingReaderGetsTheNextEvent()
    {
        LaneCoordinator coordinator;
        // read() on an empty stream stays pending until an event is emitted.
        auto reading = coordinator.telemetry()->read();
        QVERIFY(!reading.isReady());
        auto event = TelemetryEvent::tierEnded(Tier::free, TelemetryEvent::State::cancelled);
        // Emitted from a timer, so the event arrives while waitFor runs its event loop.
        QTimer::singleShot(10, [&] { coordinator.emitEvent(event); });
        QCOMPARE(QCoro::waitFor(reading), event);
        // tierEnded derives laneID from the tier and fills in a non-null id and a valid timestamp.
        QCOMPARE(event.laneID, QString("tier:free"));
        QVERIFY(!event.id.isNull());
        QVERIFY(event.ts.isValid());
    }
};

// The one real wait of the whole runtime: a bundled tier under its 8-second limit.
class LaneTimeoutTest : public QObject
{
    Q_OBJECT
private slots:
    void theBundledTierTimesOutAfterEightSeconds()
    {
        // Both kinds of adapter wait through the same 8 seconds side by side.
        LaneCoordinator polite;
        // This adapter honours cancellation, so the 8 s limit stops it long before its 60 s
        // answer.
        polite.registerAdapter(Tier::bundled, timed(60s, "too late"));
        LaneCoordinator stubborn;
        // This adapter ignores cancellation and answers only after 8.5 s, past the 8 s limit.
        stubborn.registerAdapter(Tier::bundled, ignoringCancel(8500ms, "too late"));

        // Both runs start before either is awaited, so their waits overlap and the test takes
        // about 8.5 s, not 16.5 s.
        auto politeRun = polite.execute({{Tier::bundled}, 1}, "p");
        auto stubbornRun = stubborn.execute({{Tier::bundled}, 1}, "p");
        const auto politeResults = QCoro::waitFor(politeRun);
        const auto stubbornResults = QCoro::waitFor(stubbornRun);

        QCOMPARE(politeResults.size(), 1);
        const LaneResult &timedOut = politeResults[0];
        QCOMPARE(timedOut.tier, Tier::bundled);
        QCOMPARE(timedOut.content, QString());
        QVERIFY(!timedOut.ok());
        QCOMPARE(timedOut.error, QString("timeout after 8.0s"));
        QVERIFY2(timedOut.elapsedSec >= 8.0, qPrintable(QString::number(timedOut.elapsedSec)));
        // The upper bound shows that the timeout fires promptly once the limit is reached.
        QVERIFY(timedOut.elapsedSec < 8.4);

        const auto events = readAll(polite.telemetry());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].laneID, QString("tier:bundled"));
        QCOMPARE(events[0].state, TelemetryEvent::State::error);
        QCOMPARE(events[0].tokensSoFar, qint64(0));
        QCOMPARE(events[0].tokensPerSec, 0.0);
        QVERIFY(!events[0].modelID && !events[0].vramMB);

        // Ignoring the cancel holds the time-out back until the adapter returns.
        QCOMPARE(stubbornResults.size(), 1);
        QCOMPARE(stubbornResults[0].error, QString("timeout after 8.0s"));
        // The timeout result waits for the stubborn adapter to return, yet it still reports the
        // timeout instead of the late reply.
        QVERIFY(stubbornResults[0].elapsedSec >= 8.5);
    }

    // An adapter registered with a time-out of its own keeps it until it is
    // registered again; the tier's other adapters are not affected.
    void anAdapterMayBringItsOwnTimeOut()
    {
        LaneCoordinator coordinator;
        // Without its own limit, an adapter uses its tier's timeoutSeconds.
        QCOMPARE(coordinator.adapterTimeoutSeconds(Tier::bundled), 8.0);
        // The third argument sets this registration's timeout to 0.25 s.
        coordinator.registerAdapter(Tier::bundled, timed(60s, "too late"), 0.25);
        coordinator.registerAdapter(Tier::local, timed(10ms, "local answer"));
        QCOMPARE(coordinator.adapterTimeoutSeconds(Tier::bundled), 0.25);
        QCOMPARE(coordinator.adapterTimeoutSeconds(Tier::local), 20.0);

        const auto results = run(coordinator, {Tier::bundled, Tier::local}, 2);
        // Local answers at 10 ms, and bundled times out at 0.25 s, so local is listed first.
        QCOMPARE(rawTiers(results), QStringList({"local", "bundled"}));
        QCOMPARE(results[0].content, QString("local answer"));
        QCOMPARE(results[1].error, QString("timeout after 0.25s"));
        QVERIFY(results[1].elapsedSec >= 0.25);

        // Registering again without a timeout brings back the tier's default of 8.0 s.
        coordinator.registerAdapter(Tier::bundled, timed(10ms, "in time"));
        QCOMPARE(coordinator.adapterTimeoutSeconds(Tier::bundled), 8.0);
        QCOMPARE(run(coordinator, {Tier::bundled}, 1).value(0).content, QString("in time"));
    }
};

DZ_TEST(TierTest)
DZ_TEST(LaneCoordinatorTest)
DZ_TEST(TelemetryStreamTest)
DZ_TEST(LaneTimeoutTest)
#include "tst_LaneCoordinator.moc"
