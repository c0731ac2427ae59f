#include "support/FakeTools.h"
#include "support/TestMain.h"

#include "Platform/Async.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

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
        QVERIFY(clock.elapsed() < 5000);

        CancelToken token;
        QTimer::singleShot(100, [token] { token.cancel(); });
        const auto cancelled = QCoro::waitFor(Process::run("forever", {}, {.timeout = 10s, .cancel = token}));
        QCOMPARE(cancelled.outcome, Outcome::Cancelled);
    }

    void missingProgramFailsToStart()
    {
        const auto result = QCoro::waitFor(Process::run("/nonexistent/tool", {"x"}));
        QCOMPARE(result.outcome, Outcome::Failed);
        QVERIFY(result.errorText.startsWith("could not start /nonexistent/tool"));
    }

    void cancellableSleepEndsEarlyOnlyWhenCancelled()
    {
        QVERIFY(QCoro::waitFor(cancellableSleep(50ms)));
        CancelToken token;
        QTimer::singleShot(50, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(cancellableSleep(10s, token)));
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!QCoro::waitFor(cancellableSleep(10ms, token))); // already cancelled
    }
};

DZ_TEST(ProcessTest)
#include "tst_Process.moc"
