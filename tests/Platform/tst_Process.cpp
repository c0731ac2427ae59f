/*
 * Exercises Process::run, which runs a child process asynchronously, and cancellableSleep. The
 * tests cover argument passing without a shell, exit codes and standard error, and the separate
 * TimedOut, Cancelled and Failed outcomes. They also cover capping or discarding output,
 * terminating with a grace period, and ending the child's whole process group. FakeTools installs
 * scripted tools by name; the other tests run /bin/sh or /bin/bash with inline scripts. Most runs
 * are awaited with QCoro::waitFor; the group test keeps its coroutine alive so it can inspect the
 * grandchild while the child still runs.
 */
#include "support/FakeTools.h"
#include "support/TestMain.h"

#include "support/TestFiles.h"

#include "Platform/Async.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// 1048576 bytes, the output cap used below and shown as "1 MiB" in the error text.
constexpr qint64 mebibyte = 1024 * 1024;

// Gone, or at most a zombie that nobody reaped yet.
bool processGone(pid_t pid)
{
    // Signal 0 only checks whether the pid exists, so a failing kill means the process is gone. A
    // zombie's /proc stat has state Z right after the command name's closing parenthesis.
    return ::kill(pid, 0) != 0 || readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

} // namespace

class ProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void runsWithArgumentsNotAShell()
    {
        FakeTools tools;
        tools.add("ollama").printLine("pulling manifest").printLine("success").install();
        const auto result = QCoro::waitFor(
            Process::run("ollama", {"pull", "qwen2.5:7b; rm -rf /", "$(whoami)"}));
        QVERIFY(result.succeeded());
        QCOMPARE(result.standardOutput, QByteArray("pulling manifest\nsuccess\n"));
        QCOMPARE(tools.calls("ollama"),
                 QList<QStringList>({{"pull", "qwen2.5:7b; rm -rf /", "$(whoami)"}}));
    }

    void exitCodeAndStandardError()
    {
        FakeTools tools;
        tools.add("failing").printError("model not found").exitWith(3).install();
        const auto result = QCoro::waitFor(Process::run("failing", {}));
        // The outcome is Finished, yet succeeded() is false, so success also depends on the exit
        // code.
        QCOMPARE(result.outcome, Outcome::Finished);
        QCOMPARE(result.exitCode, 3);
        QVERIFY(!result.succeeded());
        QCOMPARE(result.standardError, QByteArray("model not found\n"));
    }

    void timeOutAndCancelAreDistinct()
    {
        FakeTools tools;
        tools.add("forever").sleepUntilTerminated().install();
        QElapsedTimer clock;
        clock.start();
        const auto timedOut = QCoro::waitFor(Process::run("forever", {}, {.timeout = 300ms}));
        QCOMPARE(timedOut.outcome, Outcome::TimedOut);
        // A generous bound: it only shows that the 300 ms timeout ended a tool that would
        // otherwise run forever.
        QVERIFY(clock.elapsed() < 5000);

        CancelToken token;
        // The lambda holds a copy of the token, and cancelling that copy ends the run, so copies
        // of a CancelToken share their state.
        QTimer::singleShot(100, [token] { token.cancel(); });
        // The 10 s timeout far exceeds the 100 ms cancel, so the outcome has to come from the
        // cancel.
        const auto cancelled = QCoro::waitFor(Process::run("forever", {}, {.timeout = 10s, .cancel = token}));
        QCOMPARE(cancelled.outcome, Outcome::Cancelled);
    }

    // A child's standard error costs nothing; its output stops at the cap.
    void standardErrorIsDiscardedAndOutputCapped_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<qsizetype>("kept");
        QTest::newRow("64 MiB of errors, then the cap exactly")
            << "head -c 67108864 /dev/zero >&2; head -c 1048576 /dev/zero" << false << qsizetype(mebibyte);
        // A single byte over the cap fails the run, and the output is dropped entirely (0 kept),
        // not truncated.
        QTest::newRow("one byte past the cap") << "head -c 1048577 /dev/zero" << true << qsizetype(0);
        // yes never ends on its own; only the cap stops it.
        QTest::newRow("endless output") << "yes" << true << qsizetype(0);
    }
    void standardErrorIsDiscardedAndOutputCapped()
    {
        QFETCH(QString, script);
        QFETCH(bool, tooLarge);
        QFETCH(qsizetype, kept);
        Process::Options options;
        options.discardStandardError = true;
        options.maxStandardOutputBytes = mebibyte;
        const auto result = QCoro::waitFor(Process::run("/bin/sh", {"-c", script}, options));
        QCOMPARE(result.outputTooLarge, tooLarge);
        QCOMPARE(result.outcome, tooLarge ? Outcome::Failed : Outcome::Finished);
        QCOMPARE(result.errorText, tooLarge ? QStringLiteral("standard output larger than 1 MiB") : QString());
        QCOMPARE(result.standardOutput.size(), kept);
        QVERIFY(result.standardError.isEmpty());
    }

    // A child whose output nobody reads may write any amount of it.
    void bothStreamsCanBeDiscarded()
    {
        Process::Options options;
        options.discardStandardOutput = true;
        options.discardStandardError = true;
        const auto result = QCoro::waitFor(Process::run(
            "/bin/sh", {"-c", "head -c 67108864 /dev/zero; head -c 67108864 /dev/zero >&2; exit 3"}, options));
        QCOMPARE(result.outcome, Outcome::Finished);
        QCOMPARE(result.exitCode, 3);
        QVERIFY(result.standardOutput.isEmpty() && result.standardError.isEmpty());
    }

    // With a grace period a time-out first asks the child to end; one that
    // ignores the request is killed when the grace is over.
    void aTimeOutWithGraceTerminatesFirst_data()
    {
        QTest::addColumn<QString>("onTerminate");
        QTest::addColumn<bool>("heeds");
        // Under bash -c, $0 is the first argument after the script, here the marker path; the trap
        // writes it and exits with 143.
        QTest::newRow("heeds the request") << "echo ended > \"$0\"; exit 143" << true;
        // An empty trap action makes bash ignore TERM, so only the kill after the grace period
        // ends it.
        QTest::newRow("ignores it") << "" << false;
    }
    void aTimeOutWithGraceTerminatesFirst()
    {
        QFETCH(QString, onTerminate);
        QFETCH(bool, heeds);
        QTemporaryDir dir;
        const QString marker = dir.filePath("ended");
        // Short sleeps in a loop give bash a chance to run the trap between commands soon after
        // TERM arrives.
        const QString script = "trap '" + onTerminate + "' TERM; while :; do sleep 0.05; done";
        Process::Options options;
        options.timeout = 300ms;
        // A grace of 1500 ms after a 300 ms timeout: a child that ignores TERM should take at
        // least 1500 ms in total.
        options.terminateGrace = 1500ms;
        QElapsedTimer clock;
        clock.start();
        const auto result = QCoro::waitFor(Process::run("/bin/bash", {"-c", script, marker}, options));
        QCOMPARE(result.outcome, Outcome::TimedOut);
        QCOMPARE(QFileInfo::exists(marker), heeds);
        if (!heeds)
            QVERIFY(clock.elapsed() >= 1500);
    }

    // What the child started goes with it on a time-out and on a cancel.
    void timeOutAndCancelEndTheWholeGroup_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("time-out") << false;
        QTest::newRow("cancel") << true;
    }
    void timeOutAndCancelEndTheWholeGroup()
    {
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("grandchild.pid");
        // The background sleep is a grandchild, its pid is written via $!, and wait keeps the
        // shell alive as its parent.
        const QString script = "sleep 600 & echo $! > '" + pidFile + "'; wait";
        CancelToken token;
        Process::Options options;
        // In the cancel row the 60 s timeout cannot fire first; in the time-out row 5 s does.
        options.timeout = cancel ? 60s : 5s;
        options.cancel = token;
        std::optional<Process::Result> result;
        const QStringList arguments{QStringLiteral("-c"), script};
        // The closure captures by reference and stays alive in run until the test ends, so the
        // coroutine can store the result while the test polls.
        auto run = [&]() -> QCoro::Task<> {
            auto process = Process::run(QStringLiteral("/bin/sh"), arguments, options);
            result = co_await process;
        };
        auto task = run();
        // A non-empty pid file means the grandchild has started.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30000);
        const pid_t grandchild = readFile(pidFile).trimmed().toInt();
        QVERIFY(grandchild > 0 && !processGone(grandchild));
        if (cancel)
            token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QCOMPARE(result->outcome, cancel ? Outcome::Cancelled : Outcome::TimedOut);
        // Waiting for the grandchild shows that the whole group was ended, not just the shell.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 10000);
    }

    void missingProgramFailsToStart()
    {
        const auto result = QCoro::waitFor(Process::run("/nonexistent/tool", {"x"}));
        QCOMPARE(result.outcome, Outcome::Failed);
        QVERIFY(result.errorText.startsWith("could not start /nonexistent/tool"));
    }

    void cancellableSleepEndsEarlyOnlyWhenCancelled()
    {
        // True when the full sleep elapses without a cancel.
        QVERIFY(QCoro::waitFor(cancellableSleep(50ms)));
        CancelToken token;
        QTimer::singleShot(50, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        // False when cancelled, and it returns well inside the 10 s.
        QVERIFY(!QCoro::waitFor(cancellableSleep(10s, token)));
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!QCoro::waitFor(cancellableSleep(10ms, token))); // already cancelled
    }
};

DZ_TEST(ProcessTest)
#include "tst_Process.moc"
