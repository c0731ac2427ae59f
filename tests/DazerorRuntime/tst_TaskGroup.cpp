/*
 * Exercises TaskGroup, which runs child coroutines and hands their results back one at a time in
 * finishing order. It also exercises withTimeout, which races a piece of work against a timer and
 * an optional give-up token. The fake workers differ only in how they treat cancellation: sleeper
 * and politeWork stop at once, while stubbornWork never hears of it. drain runs a coroutine under
 * QCoro::waitFor, which spins the event loop, and collects values from next() until it yields
 * nothing. The timing checks allow two seconds of slack, so only a real wait, such as an uncut
 * ten-second sleep, fails them.
 */
#include "support/TestMain.h"

#include "DazerorRuntime/TaskGroup.h"
#include "DazerorRuntime/WithTimeout.h"

#include <QElapsedTimer>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <stdexcept>

using namespace Dazeror;
using namespace std::chrono_literals;

namespace {

// Answers `value` after `delay`, or -1 as soon as it is cancelled.
QCoro::Task<int> sleeper(std::chrono::milliseconds delay, int value, CancelToken cancel)
{
    auto sleep = cancellableSleep(delay, cancel);
    // co_await binds tighter than ?:, so the awaited bool chooses: true after the full delay,
    // false when cancelled.
    co_return co_await sleep ? value : -1;
}

// Answers `reply` after `delay`, or the error "stopped" when cancelled first.
QCoro::Task<Expected<QString>> politeWork(std::chrono::milliseconds delay, QString reply, CancelToken cancel)
{
    auto sleep = cancellableSleep(delay, cancel);
    if (!co_await sleep)
        co_return LaneError{"Fake", 1, "stopped"};
    co_return reply;
}

// Answers `reply` after at least `delay` whatever happens to its token.
QCoro::Task<Expected<QString>> stubbornWork(std::chrono::milliseconds delay, QString reply)
{
    // A fresh default token, tied to no caller, so no cancellation can shorten this sleep.
    auto sleep = sleepAtLeast(delay, CancelToken());
    co_await sleep;
    co_return reply;
}

template<typename T>
QList<T> drain(TaskGroup<T> &group)
{
    // The lambda is called at once, and waitFor returns when its task finishes.
    return QCoro::waitFor([&group]() -> QCoro::Task<QList<T>> {
        QList<T> values;
        // next() yields an empty result once every started child has been taken.
        while (auto finished = co_await group.next())
            values.append(finished->value);
        co_return values;
    }());
}

} // namespace

class TaskGroupTest : public QObject
{
    Q_OBJECT
private slots:
    void resultsComeInFinishingOrderWithTheirIndex()
    {
        TaskGroup<int> group;
        // start returns indexes in start order, whatever the finishing order.
        QCOMPARE(group.start([](CancelToken c) { return sleeper(60ms, 1, c); }), 0);
        QCOMPARE(group.start([](CancelToken c) { return sleeper(10ms, 2, c); }), 1);
        QCOMPARE(group.start([](CancelToken c) { return sleeper(30ms, 3, c); }), 2);
        // remaining counts children whose results next() has not yet handed out.
        QCOMPARE(group.remaining(), 3);
        const auto first = QCoro::waitFor(group.next());
        // The 10 ms child, index 1, finishes first; drain then gets 3 (30 ms) before 1 (60 ms).
        QCOMPARE(first->index, 1);
        QCOMPARE(drain(group), QList<int>({3, 1}));
        QCOMPARE(group.remaining(), 0);
        QVERIFY(!QCoro::waitFor(group.next()));
    }

    void emptyGroupAndChildrenThatEndAtOnce()
    {
        TaskGroup<int> group;
        // An empty group answers next() at once with nothing instead of waiting.
        QVERIFY(!QCoro::waitFor(group.next()));
        group.start([](CancelToken) -> QCoro::Task<int> { co_return 7; });
        // A child that ends without suspending is no longer running right after start, yet its
        // result still waits for next().
        QCOMPARE(group.running(), 0);
        QCOMPARE(drain(group), QList<int>({7}));
    }

    void cancelAllStopsTheRestButStillReportsThem()
    {
        TaskGroup<int> group;
        group.start([](CancelToken c) { return sleeper(10ms, 1, c); });
        group.start([](CancelToken c) { return sleeper(10s, 2, c); });
        group.start([](CancelToken c) { return sleeper(10s, 3, c); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(group.next())->value, 1);
        // Cancelling after the first result reaches the two ten-second sleepers, which answer -1.
        // Their results are still delivered, and long before their delay.
        group.cancelAll();
        QVERIFY(group.isCancelled());
        QCOMPARE(drain(group), QList<int>({-1, -1}));
        QVERIFY(clock.elapsed() < 2000);
    }

    void aThrowingChildRethrowsOnItsTurnOnly()
    {
        TaskGroup<int> group;
        group.start([](CancelToken) -> QCoro::Task<int> {
            co_await QCoro::sleepFor(20ms);
            throw std::runtime_error("child failed");
        });
        // This child ends first, so the throwing one has not yet been consumed.
        group.start([](CancelToken c) { return sleeper(5ms, 2, c); });
        QCOMPARE(QCoro::waitFor(group.next())->value, 2);
        // Caught inside a coroutine: an exception cannot cross waitFor.
        const auto nextThrows = [](TaskGroup<int> &group) -> QCoro::Task<bool> {
            try {
                co_await group.next();
            } catch (const std::runtime_error &) {
                co_return true;
            }
            co_return false;
        };
        // The exception surfaces only from the next() that would have returned the failing child;
        // the call before it got an ordinary value.
        QVERIFY(QCoro::waitFor(nextThrows(group)));
        // After the failure is handed out, the group is empty.
        QVERIFY(!QCoro::waitFor(group.next()));
    }

    void lambdaCapturesOutliveStart()
    {
        TaskGroup<QString> group;
        {
            const QString text = QStringLiteral("captured text that must survive");
            // The capture is by value, and its scope closes before the child passes its sleep, so
            // the group must keep the callable alive until the coroutine ends.
            group.start([text](CancelToken) -> QCoro::Task<QString> {
                co_await QCoro::sleepFor(10ms);
                co_return text;
            });
        }
        QCOMPARE(drain(group), QStringList({"captured text that must survive"}));
    }
};

class WithTimeoutTest : public QObject
{
    Q_OBJECT
private slots:
    void secondsAreWrittenShortestWithAPoint_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Every result keeps a decimal point, whole numbers gain .0, and small values stay in
        // plain notation instead of an exponent.
        QTest::newRow("bundled") << 8.0 << "8.0";
        QTest::newRow("local") << 20.0 << "20.0";
        QTest::newRow("free") << 30.0 << "30.0";
        QTest::newRow("frontier") << 60.0 << "60.0";
        QTest::newRow("fraction") << 0.25 << "0.25";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("small") << 0.00001 << "0.00001";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void secondsAreWrittenShortestWithAPoint()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatSeconds(seconds), text);
    }

    void workThatEndsFirstWinsWithoutWaitingForTheClock()
    {
        QElapsedTimer clock;
        clock.start();
        const auto value = QCoro::waitFor(withTimeout<QString>(
            5.0, [](CancelToken c) { return politeWork(20ms, "answer", c); }));
        QVERIFY(value.hasValue());
        QCOMPARE(value.value(), QStringLiteral("answer"));
        QVERIFY(clock.elapsed() < 2000);

        const auto failure = QCoro::waitFor(withTimeout<QString>(
            5.0, [](CancelToken) -> QCoro::Task<Expected<QString>> { co_return LaneError{"Fake", 7, "own"}; }));
        QCOMPARE(failure.error(), (LaneError{"Fake", 7, "own"}));
    }

    void timeOutCancelsTheWorkAndWaitsForIt()
    {
        bool workSawCancel = false;
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(withTimeout<QString>(
            0.15, [&workSawCancel](CancelToken c) -> QCoro::Task<Expected<QString>> {
                auto sleep = cancellableSleep(10s, c);
                workSawCancel = !co_await sleep;
                co_return LaneError{"Fake", 1, "stopped"};
            }));
        QVERIFY(workSawCancel); // the result waited for the work to stop
        // The result arrives no sooner than the timeout and long before the work's ten seconds.
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(clock.elapsed() < 2000);
        // The work's own "stopped" error is replaced by a timeout error with code 408, the seconds
        // written the way formatSeconds writes them.
        QCOMPARE(result.error(), (LaneError{"DazerorRuntime.LaneCoordinator", 408, "timeout after 0.15s"}));
    }

    void workIgnoringCancelDelaysTheTimeOut()
    {
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(withTimeout<QString>(
            0.05, [](CancelToken) { return stubbornWork(300ms, "late"); }));
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(result.error().code, 408);
    }

    void givingUpEndsTheRaceEarly()
    {
        CancelToken giveUp;
        // The give-up token is cancelled after 30 ms, long before both the 10 s timeout and the 10
        // s work.
        QTimer::singleShot(30, [giveUp] { giveUp.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(withTimeout<QString>(
            10.0, [](CancelToken c) { return politeWork(10s, "never", c); }, giveUp));
        QVERIFY(!result.hasValue());
        QVERIFY(clock.elapsed() < 2000);
    }

    void exceptionsBecomeErrorValues_data()
    {
        QTest::addColumn<bool>("insideTheCoroutine");
        QTest::newRow("thrown by the coroutine") << true;
        QTest::newRow("thrown before any coroutine") << false;
    }
    void exceptionsBecomeErrorValues()
    {
        QFETCH(bool, insideTheCoroutine);
        std::function<QCoro::Task<Expected<QString>>(CancelToken)> work;
        if (insideTheCoroutine) {
            work = [](CancelToken) -> QCoro::Task<Expected<QString>> {
                co_await QCoro::sleepFor(5ms);
                throw std::runtime_error("adapter blew up");
            };
        } else {
            // With no co_await or co_return this lambda is a plain function, so it throws when
            // withTimeout calls it, before any task exists.
            work = [](CancelToken) -> QCoro::Task<Expected<QString>> { throw std::runtime_error("adapter blew up"); };
        }
        const auto result = QCoro::waitFor(withTimeout<QString>(5.0, work));
        QVERIFY(!result.hasValue());
        // Either way, the exception's message becomes the error description.
        QCOMPARE(result.error().description, QStringLiteral("adapter blew up"));
    }

    void oddSecondsNeverMakeAnOddTimer()
    {
        // Negative and NaN seconds give 0 ms.
        QCOMPARE(toMilliseconds(-3), 0ms);
        QCOMPARE(toMilliseconds(std::nan("")), 0ms);
        // 0.0001 s is a tenth of a millisecond; it becomes 1 ms, so a positive time never turns
        // into zero.
        QCOMPARE(toMilliseconds(0.0001), 1ms);
        // Values past int's range are clamped to its maximum.
        QCOMPARE(toMilliseconds(1e300), std::chrono::milliseconds(std::numeric_limits<int>::max()));
    }
};

DZ_TEST(TaskGroupTest)
DZ_TEST(WithTimeoutTest)
#include "tst_TaskGroup.moc"
