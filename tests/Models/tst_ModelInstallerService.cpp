/*
 * Exercises the model installer service and its output parser with real child processes, a fake
 * HTTP server and scripted fake tools. The parser tests feed single lines and raw byte chunks
 * straight to the static parser functions. The preflight tests cover everything decided before a
 * process starts: disk headroom, tool lookup and id validation. The pull tests launch fake
 * `ollama` tools that print, sleep, fail or die, and then watch the per-id record: its state, log,
 * start time and lastError. The probe test checks how the availability flag follows the local
 * server's replies.
 */
#include "support/ByteSizes.h"
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Models/InstallOutputParser.h"
#include "Models/ModelInstallerService.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

// QTest calls this overload to print InstallState values in failure messages. It returns a heap
// copy made with qstrdup, which QTest frees after printing.
char *toString(const InstallState &state)
{
    return qstrdup(state.toString().toUtf8().constData());
}

namespace {

// A tool script of our own, for behaviours the shared fakes do not play.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &body,
                    const QString &interpreter = QStringLiteral("/bin/bash"))
{
    // The script lives inside the caller's temporary directory, so it is deleted together with
    // that directory.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // The interpreter line can be set by the caller. launchFailureIsRecordedAndReported points it
    // at an interpreter that does not exist, so the exec itself fails.
    file.write(("#!" + interpreter + "\n" + body + "\n").toUtf8());
    file.close();
    // Only the owner's execute bit is set, which is enough for the service to start the script as
    // the current user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A service with plenty of free disk that runs `tool`.
std::unique_ptr<ModelInstallerService> makeInstaller(const QString &tool)
{
    // The service is heap-allocated so that a test can destroy it mid-pull with reset().
    auto service = std::make_unique<ModelInstallerService>();
    // 1000 GiB of free space means the 30% headroom check never refuses a test size.
    service->setFreeDiskSource([] { return std::optional<qint64>(1000 * GiB); });
    service->setToolCandidates({tool});
    return service;
}

InstallState stateOf(const ModelInstallerService &service, const QString &id)
{
    // With no record for the id, the result reads as idle. Tests can then compare states without
    // first checking that a record exists.
    const auto record = service.installation(id);
    return record ? record->state : InstallState::idle();
}

std::optional<ModelInstallerError> install(ModelInstallerService &service, const QString &id,
                                           double sizeGB = 1)
{
    // QCoro::waitFor runs an event loop until the install coroutine finishes. An empty result
    // means the pull was launched, not that it finished.
    return QCoro::waitFor(service.install(id, sizeGB));
}

// Waits until the pull of `id` has ended and its record is finished.
bool waitForEnd(const ModelInstallerService &service, const QString &id, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // Both conditions are needed, because a record can reach a finished state before the process
    // is reaped, and the reverse can also happen.
    while (service.isRunning(id) || !stateOf(service, id).isFinished()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // qWait keeps processing events, so the service's process and signal handlers run while
        // this loop polls every 10 ms.
        QTest::qWait(10);
    }
    return true;
}

} // namespace

class InstallOutputParserTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a state before the line, the line, and the expected state after it. The rows
    // show that a percentage is checked before the other rules, and that "manifest" only moves
    // idle to probing.
    void linesFollowTheFirstRuleThatApplies_data()
    {
        QTest::addColumn<InstallState>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<InstallState>("after");
        const auto probing = InstallState::probing();
        const auto verifying = InstallState::verifying();
        QTest::newRow("manifest while probing") << probing << "pulling manifest" << probing;
        QTest::newRow("manifest keeps a download")
            << InstallState::downloading(45) << "pulling manifest" << InstallState::downloading(45);
        // The manifest line lifts only idle. Probing, downloading and verifying keep their state,
        // as the other manifest rows show.
        QTest::newRow("manifest lifts idle") << InstallState::idle() << "pulling manifest" << probing;
        QTest::newRow("percent among other text")
            << probing << "pulling 3a5b… 45% ▕██ ▏ 2.1 GB" << InstallState::downloading(45);
        // A percentage above 100 is clamped to 100, and it sends even a verifying state back to
        // downloading.
        QTest::newRow("over 100 is clamped") << verifying << "150%" << InstallState::downloading(100);
        // Only the last three digits before the sign count, so 1000% reads as 000 and gives
        // downloading(0).
        QTest::newRow("last three digits of 1000") << probing << "1000%" << InstallState::downloading(0);
        QTest::newRow("percent wins over success") << probing << "12% success" << InstallState::downloading(12);
        // Progress is not kept monotonic, so a later, smaller percentage replaces a larger one.
        QTest::newRow("percent may go down")
            << InstallState::downloading(80) << "pulling 9f 20%" << InstallState::downloading(20);
        QTest::newRow("verifying") << InstallState::downloading(99) << "verifying sha256 digest" << verifying;
        QTest::newRow("manifest keeps verifying") << verifying << "writing manifest" << verifying;
        QTest::newRow("success") << verifying << "success" << InstallState::complete();
        // Matching is case-sensitive: "SUCCESS" does not complete the install.
        QTest::newRow("case-sensitive") << probing << "SUCCESS" << probing;
        // A percent sign with no digits before it leaves the state unchanged.
        QTest::newRow("percent sign alone") << probing << "% done" << probing;
    }
    void linesFollowTheFirstRuleThatApplies()
    {
        QFETCH(InstallState, before);
        QFETCH(QString, line);
        QFETCH(InstallState, after);
        QCOMPARE(InstallOutputParser::stateAfterLine(before, line), after);
    }

    // The rows show how a chunk is split: both \r and \n end a line, empty pieces are dropped, and
    // lines holding only spaces are kept.
    void chunksSplitIntoLines_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("carriage returns end lines") << QByteArray("a\rb\r\n") << QStringList{"a", "b"};
        QTest::newRow("empty pieces dropped") << QByteArray("one\n\n\rtwo") << QStringList{"one", "two"};
        // Whitespace-only lines are returned here. The service then leaves them out of the log, as
        // progressLinesDriveTheRecord shows.
        QTest::newRow("blank kept for the caller") << QByteArray("   \n") << QStringList{"   "};
        QTest::newRow("empty chunk") << QByteArray() << QStringList{};
        // A chunk that is not valid UTF-8 is dropped whole, including the valid "ok" line that
        // follows the bad bytes.
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe 80%\nok\n") << QStringList{};
        // A chunk that ends partway through a multi-byte character also yields no lines at all.
        QTest::newRow("cut inside a character") << QByteArray("45% \xe2\x96") << QStringList{};
        QTest::newRow("UTF-8 bar") << QByteArray("45% \xe2\x96\x95\n") << QStringList{"45% ▕"};
    }
    void chunksSplitIntoLines()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QStringList, lines);
        QCOMPARE(InstallOutputParser::linesOfChunk(chunk), lines);
    }
};

DZ_TEST(InstallOutputParserTest)

// Everything the installer decides before a process runs.
class ModelInstallerPreflightTest : public QObject
{
    Q_OBJECT
private slots:
    // The required free space is 1.3 times the size estimate, converted with binary gigabytes. For
    // example, 5 GB needs 6.5 GiB. The error message prints both figures with one decimal.
    void diskCheckNeedsThirtyPercentHeadroom_data()
    {
        QTest::addColumn<double>("sizeGB");
        QTest::addColumn<qint64>("freeBytes"); // negative: the file system cannot say
        QTest::addColumn<QString>("error");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Free space equal to the requirement passes, so the comparison is not strict.
        QTest::newRow("exactly enough") << 5.0 << qint64(6.5 * GiB) << QString();
        QTest::newRow("a little less")
            << 5.0 << qint64(6.5 * GiB) - 1 << "Not enough free disk: needs 6.5 GB, only 6.5 GB available.";
        QTest::newRow("far too little")
            << 5.0 << 2 * GiB << "Not enough free disk: needs 6.5 GB, only 2.0 GB available.";
        // Unreadable free space counts as 0 bytes, so only an estimate needing 0 GB or less, such
        // as 0 or a negative size, still passes.
        QTest::newRow("size 0, unreadable") << 0.0 << qint64(-1) << QString();
        QTest::newRow("size 1, unreadable")
            << 1.0 << qint64(-1) << "Not enough free disk: needs 1.3 GB, only 0.0 GB available.";
        QTest::newRow("negative estimate") << -3.0 << qint64(-1) << QString();
        // NaN and infinity never satisfy the check and are printed as "nan" and "inf".
        QTest::newRow("not a number")
            << nan << 100 * GiB << "Not enough free disk: needs nan GB, only 100.0 GB available.";
        QTest::newRow("infinite")
            << inf << 100 * GiB << "Not enough free disk: needs inf GB, only 100.0 GB available.";
    }
    void diskCheckNeedsThirtyPercentHeadroom()
    {
        QFETCH(double, sizeGB);
        QFETCH(qint64, freeBytes);
        QFETCH(QString, error);
        FakeTools tools;
        const QString tool = tools.add("ollama").printLine("success").install();
        auto installer = makeInstaller(tool);
        // A negative value in the data row stands for a file system that cannot report free space,
        // which the source signals as nullopt.
        installer->setFreeDiskSource([freeBytes]() -> std::optional<qint64> {
            return freeBytes < 0 ? std::nullopt : std::optional<qint64>(freeBytes);
        });

        const auto result = install(*installer, "qwen2.5:7b", sizeGB);
        if (error.isEmpty()) {
            QVERIFY2(!result, qPrintable(result ? result->description() : QString()));
            QVERIFY(waitForEnd(*installer, "qwen2.5:7b"));
            QCOMPARE(stateOf(*installer, "qwen2.5:7b"), InstallState::complete());
        } else {
            QVERIFY(result);
            QCOMPARE(result->kind, ModelInstallerError::Kind::InsufficientDisk);
            QCOMPARE(result->description(), error);
            // A disk refusal leaves no record, sets no lastError and never runs the tool. Invalid
            // ids behave differently, as idsThatCouldReadAsOptionsAreRefused shows.
            QVERIFY(installer->installations().isEmpty());
            QVERIFY(installer->lastError().isEmpty());
            QCOMPARE(tools.calls("ollama").size(), 0);
        }
    }

    void toolIsTheFirstExecutableCandidate_data()
    {
        QTest::addColumn<bool>("firstPresent");
        QTest::addColumn<bool>("secondPresent");
        QTest::newRow("only the second") << false << true;
        QTest::newRow("both") << true << true;
        QTest::newRow("none") << false << false;
    }
    // The candidates are tried in order and the first executable one is run. A later candidate is
    // used only when the earlier ones are missing.
    void toolIsTheFirstExecutableCandidate()
    {
        QFETCH(bool, firstPresent);
        QFETCH(bool, secondPresent);
        FakeTools first, second;
        if (firstPresent)
            first.add("ollama").printLine("success").install();
        if (secondPresent)
            second.add("ollama").printLine("success").install();
        // The empty tool from makeInstaller is replaced on the next line by two candidate paths.
        auto installer = makeInstaller({});
        installer->setToolCandidates({first.binDir() + "/ollama", second.binDir() + "/ollama"});

        const auto result = install(*installer, "qwen2.5:7b");
        if (!firstPresent && !secondPresent) {
            QVERIFY(result);
            // With no candidate present, the error names the directory of each candidate, in
            // order, and no record is created.
            QCOMPARE(result->description(), QStringLiteral("Couldn't find the `ollama` binary at %1 or %2. "
                                                            "Is Ollama installed?")
                                                 .arg(first.binDir(), second.binDir()));
            QVERIFY(installer->installations().isEmpty());
            return;
        }
        QVERIFY(!result);
        QVERIFY(waitForEnd(*installer, "qwen2.5:7b"));
        QCOMPARE(first.calls("ollama").size(), firstPresent ? 1 : 0);
        QCOMPARE(second.calls("ollama").size(), firstPresent ? 0 : 1);
    }

    // Ids that start with a dash, contain any kind of whitespace or a NUL, or are empty are
    // refused. A dash-led id could otherwise be read by the tool as an option.
    void idsThatCouldReadAsOptionsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("short option") << "-rf";
        QTest::newRow("long option") << "--insecure";
        QTest::newRow("space") << "a b";
        QTest::newRow("line feed") << "x\ny";
        QTest::newRow("tab") << "x\ty";
        QTest::newRow("NUL") << QString::fromUtf8("x\0y", 3);
        QTest::newRow("no-break space") << QString::fromUtf8("x\u00a0y");
        QTest::newRow("empty") << "";
    }
    void idsThatCouldReadAsOptionsAreRefused()
    {
        QFETCH(QString, id);
        FakeTools tools;
        auto installer = makeInstaller(tools.add("ollama").printLine("success").install());

        const auto result = install(*installer, id);
        QVERIFY(result);
        QCOMPARE(result->description(), QStringLiteral("Install failed: invalid model name"));
        // Unlike a disk refusal, an invalid id leaves a failed record with a single pre-flight log
        // line and sets lastError.
        QCOMPARE(stateOf(*installer, id), InstallState::failed("invalid model name"));
        QCOMPARE(installer->installation(id)->log, QStringList{"pre-flight: invalid model name"});
        QCOMPARE(installer->lastError(), QStringLiteral("invalid model name"));
        QVERIFY(!installer->isRunning(id));
        // The pause gives any wrongly started process time to record a call before the count is
        // checked.
        QTest::qWait(100);
        QCOMPARE(tools.calls("ollama").size(), 0);
    }

    void preflightFailureReplacesAFinishedRecord()
    {
        FakeTools tools;
        auto installer = makeInstaller(tools.add("ollama").printLine("success").install());
        QVERIFY(!install(*installer, "llama3"));
        QVERIFY(waitForEnd(*installer, "llama3"));
        // A finished pull's log holds two lines: the launch line and the tool's "success".
        QCOMPARE(installer->installation("llama3")->log.size(), 2);

        QSignalSpy errors(installer.get(), &ModelInstallerService::lastErrorChanged);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // The failure replaces the whole record: the state, a one-line log and a fresh start time.
        // It also emits lastErrorChanged exactly once.
        installer->recordPreflightFailure("llama3", "no room");
        const auto record = *installer->installation("llama3");
        QCOMPARE(record.id, QStringLiteral("llama3"));
        QCOMPARE(record.state, InstallState::failed("no room"));
        QCOMPARE(record.log, QStringList{"pre-flight: no room"});
        QVERIFY(record.startedAt >= before);
        QCOMPARE(installer->lastError(), QStringLiteral("no room"));
        QCOMPARE(errors.count(), 1);
    }

    // Free bytes are divided by GiB, so 3 GiB / 2 reads as 1.5. A negative answer and an empty
    // source both read as 0.
    void freeDiskIsCountedInBinaryGigabytes()
    {
        ModelInstallerService installer;
        installer.setFreeDiskSource([] { return std::optional<qint64>(3 * GiB / 2); });
        QCOMPARE(installer.diskAvailableGB(), 1.5);
        installer.setFreeDiskSource([] { return std::optional<qint64>(-1); });
        QCOMPARE(installer.diskAvailableGB(), 0.0);
        // An empty std::function clears the source, and the result then reads as 0.0.
        installer.setFreeDiskSource({});
        QCOMPARE(installer.diskAvailableGB(), 0.0);
        // The real home volume answers with something sane.
        ModelInstallerService real;
        QVERIFY(real.diskAvailableGB() > 0);
    }
};

DZ_TEST(ModelInstallerPreflightTest)

// Real child processes: fake `ollama` tools that print, sleep, fail and die.
class ModelInstallerPullTest : public QObject
{
    Q_OBJECT
private slots:
    // The tool path here comes from the endpoint table, not from candidates set by the test.
    void pullRunsTheToolFromTheEndpointTable()
    {
        FakeTools tools;
        const QString tool = tools.add("ollama")
                                 .sleepFor(0.5) // the fresh record is seen before any output
                                 .printLine("pulling manifest")
                                 .sleepUntilTerminated()
                                 .install();
        TempHome::overrideEndpoint(Endpoints::ollamaTool, tool);
        ModelInstallerService installer;
        installer.setFreeDiskSource([] { return std::optional<qint64>(100 * GiB); });

        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // install returns as soon as the process is launched. At that point the record is probing
        // and its log holds only the launch line.
        QVERIFY(!install(installer, "qwen2.5:7b", 4.7));
        const auto record = *installer.installation("qwen2.5:7b");
        QCOMPARE(record.state, InstallState::probing());
        QCOMPARE(record.log, QStringList{"launching ollama pull qwen2.5:7b"});
        QVERIFY(record.startedAt >= before);
        QVERIFY(installer.isRunning("qwen2.5:7b"));
        // QTRY_COMPARE is used because the fake tool records its arguments only after the child
        // has started.
        QTRY_COMPARE(tools.calls("ollama"), QList<QStringList>({{"pull", "qwen2.5:7b"}}));

        // A second install while it runs changes nothing and starts nothing.
        QVERIFY(!install(installer, "qwen2.5:7b", 4.7));
        // Waiting for the second log line ("pulling manifest") makes sure the checks below run
        // after real output has arrived.
        QTRY_COMPARE(installer.installation("qwen2.5:7b")->log.size(), 2);
        QTest::qWait(200);
        // The repeated install left the running record alone: its start time is unchanged and
        // there is still one tool call.
        QCOMPARE(installer.installation("qwen2.5:7b")->startedAt, record.startedAt);
        QCOMPARE(tools.calls("ollama").size(), 1);

        // The tool sleeps until terminated, so the pull must be cancelled before the test can end.
        installer.cancel("qwen2.5:7b");
        QVERIFY(waitForEnd(installer, "qwen2.5:7b"));
    }

    void progressLinesDriveTheRecord()
    {
        FakeTools tools;
        const QString tool = tools.add("ollama")
                                 .printLine("pulling manifest", 0.05)
                                 .printLine("pulling 3a5b… 45% ▕██ ▏ 2.1 GB", 0.05)
                                 .printLine("   ")
                                 .printLine("pulling 3a5b… 99%\rpulling 3a5b… 100%\r", 0.05)
                                 .printLine("verifying sha256 digest", 0.05)
                                 .printLine("writing manifest", 0.05)
                                 .printLine("success")
                                 .install();
        auto installer = makeInstaller(tool);
        // A state is appended only when it differs from the last one, so repeated signals with the
        // same state collapse into one entry.
        QStringList states;
        connect(installer.get(), &ModelInstallerService::installationsChanged, this, [&] {
            const QString state = stateOf(*installer, "m").toString();
            if (states.isEmpty() || states.last() != state)
                states << state;
        });

        QVERIFY(!install(*installer, "m"));
        QVERIFY(waitForEnd(*installer, "m"));
        // "pulling manifest" keeps probing and "writing manifest" keeps verifying, so neither adds
        // an entry. The \r-separated 99% and 100% give two entries.
        QCOMPARE(states, QStringList({"probing", "downloading(45)", "downloading(99)", "downloading(100)",
                                      "verifying", "complete"}));
        // The whitespace-only line is missing from the log, while the line split at \r appears as
        // two entries.
        QCOMPARE(installer->installation("m")->log,
                 QStringList({"launching ollama pull m", "pulling manifest", "pulling 3a5b… 45% ▕██ ▏ 2.1 GB",
                              "pulling 3a5b… 99%", "pulling 3a5b… 100%", "verifying sha256 digest",
                              "writing manifest", "success"}));
        QVERIFY(installer->lastError().isEmpty());
    }

    void logKeepsTheLatestTwoHundredLines()
    {
        QTemporaryDir dir;
        auto installer = makeInstaller(
            writeScript(dir, "ollama", "for i in $(seq 1 200); do echo \"line $i\"; done"));
        QVERIFY(!install(*installer, "m"));
        QVERIFY(waitForEnd(*installer, "m"));
        const QStringList log = installer->installation("m")->log;
        QCOMPARE(log.size(), 200);
        QCOMPARE(log.first(), QStringLiteral("line 1"));
        QCOMPARE(log.last(), QStringLiteral("line 200"));
    }

    // The pauses keep the bad bytes apart from the lines around them, so only their chunk is lost.
    // The state stays at 30 rather than 80.
    void outputThatIsNotUtf8IsDropped()
    {
        QTemporaryDir dir;
        auto installer = makeInstaller(writeScript(
            dir, "ollama",
            "printf '30%%\\n'; sleep 0.3; printf '\\xff\\xfe 80%%\\n'; sleep 0.3; printf 'marker\\n'; exec sleep 30"));
        QVERIFY(!install(*installer, "m"));
        QTRY_COMPARE(installer->installation("m")->log.size(), 3);
        QCOMPARE(installer->installation("m")->log, QStringList({"launching ollama pull m", "30%", "marker"}));
        QCOMPARE(stateOf(*installer, "m"), InstallState::downloading(30));
        installer->cancel("m");
        QVERIFY(waitForEnd(*installer, "m"));
    }

    // One row's tool dies of the signal itself, the other catches it and exits 143. Both must end
    // as cancelled.
    void cancelEndsCancelledAndKeepsLastError_data()
    {
        QTest::addColumn<bool>("catchesTerminate");
        QTest::newRow("dies of the signal") << false;
        QTest::newRow("catches it and exits 143") << true;
    }
    void cancelEndsCancelledAndKeepsLastError()
    {
        QFETCH(bool, catchesTerminate);
        FakeTools tools;
        QTemporaryDir dir;
        const QString tool = catchesTerminate
                                 ? tools.add("ollama").printLine("pulling 3a5b 45%").sleepUntilTerminated().install()
                                 : writeScript(dir, "ollama", "printf 'pulling 3a5b 45%%\\n'; exec sleep 30");
        auto installer = makeInstaller(tool);
        // Seeding a failure on another id shows that cancelling does not clear or overwrite
        // lastError.
        installer->recordPreflightFailure("other", "earlier failure");

        QVERIFY(!install(*installer, "m"));
        QTRY_COMPARE(stateOf(*installer, "m"), InstallState::downloading(45));
        QElapsedTimer clock;
        clock.start();
        installer->cancel("m");
        QVERIFY(waitForEnd(*installer, "m"));
        // Five seconds bounds how long the cancel may take in both rows.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(stateOf(*installer, "m"), InstallState::cancelled());
        QCOMPARE(installer->lastError(), QStringLiteral("earlier failure"));
        // A second cancel after the pull has ended leaves the record as it is.
        installer->cancel("m"); // nothing runs any more: nothing happens
        QCOMPARE(stateOf(*installer, "m"), InstallState::cancelled());
    }

    void killedFromOutsideEndsCancelled()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        auto installer = makeInstaller(
            writeScript(dir, "ollama", "echo $$ > '" + pidFile + "'; printf '10%%\\n'; exec sleep 30"));
        QVERIFY(!install(*installer, "m"));
        QTRY_COMPARE(stateOf(*installer, "m"), InstallState::downloading(10));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // SIGKILL from outside the service is also recorded as cancelled, not failed, and
        // lastError stays empty.
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(waitForEnd(*installer, "m"));
        QCOMPARE(stateOf(*installer, "m"), InstallState::cancelled());
        QVERIFY(installer->lastError().isEmpty());
    }

    void destroyingTheServiceStopsItsPulls()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        auto installer = makeInstaller(
            writeScript(dir, "ollama", "echo $$ > '" + pidFile + "'; printf '10%%\\n'; exec sleep 30"));
        QVERIFY(!install(*installer, "m"));
        QTRY_COMPARE(stateOf(*installer, "m"), InstallState::downloading(10));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = file.readAll().trimmed().toInt();
        // Signal 0 only checks that the process exists.
        QCOMPARE(::kill(pid, 0), 0);
        installer.reset();
        // A zombie would still answer signal 0, so -1 shows that destroying the service both
        // killed and reaped the child.
        QCOMPARE(::kill(pid, 0), -1); // gone and reaped
    }

    // The failure message is the start of standard error, capped at 300 characters. When nothing
    // was written, it is "exit code N".
    void failuresCarryTheBeginningOfStandardError_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("exit 1, nothing said") << "exit 1" << "exit code 1";
        QTest::newRow("500 characters")
            << "head -c 500 /dev/zero | tr '\\0' x >&2; exit 1" << QString(300, 'x');
        // 200 KiB of standard error arrives while progress lines are still being read, and the
        // message still keeps only the first 300 characters.
        QTest::newRow("200 KiB while running")
            << "printf '5%%\\n'; head -c 204800 /dev/zero | tr '\\0' e >&2; printf '50%%\\n'; exit 2"
            << QString(300, 'e');
        // Short text is kept as it is, including the trailing newline.
        QTest::newRow("short text kept whole")
            << "printf 'pull model manifest: file does not exist\\n' >&2; exit 1"
            << "pull model manifest: file does not exist\n";
    }
    void failuresCarryTheBeginningOfStandardError()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QTemporaryDir dir;
        auto installer = makeInstaller(writeScript(dir, "ollama", script));
        QSignalSpy errors(installer.get(), &ModelInstallerService::lastErrorChanged);
        QVERIFY(!install(*installer, "m"));
        QVERIFY(waitForEnd(*installer, "m"));
        QCOMPARE(stateOf(*installer, "m"), InstallState::failed(message));
        QCOMPARE(installer->lastError(), message);
        // A failed pull emits lastErrorChanged exactly once.
        QCOMPARE(errors.count(), 1);
    }

    void launchFailureIsRecordedAndReported()
    {
        QTemporaryDir dir;
        // The script exists, but its interpreter does not, so starting the process fails and no
        // pull ever runs.
        auto installer = makeInstaller(writeScript(dir, "ollama", "exit 0", "/nonexistent/interpreter"));
        const auto result = install(*installer, "m");
        QVERIFY(result);
        QCOMPARE(result->kind, ModelInstallerError::Kind::InstallFailed);
        const InstallState state = stateOf(*installer, "m");
        QCOMPARE(state.kind(), InstallState::Kind::Failed);
        QVERIFY(!state.message().isEmpty());
        // A launch failure returns InstallFailed, and its description is the record's failure
        // message with a prefix. lastError stays empty, unlike for a failure reported by the tool.
        QCOMPARE(result->description(), "Install failed: " + state.message());
        QVERIFY(!installer->isRunning("m"));
        QVERIFY(installer->lastError().isEmpty());
        // The id is free again: a later install launches anew.
        FakeTools tools;
        installer->setToolCandidates({tools.add("ollama").printLine("success").install()});
        // The failed launch left the id free, so installing it again starts a new pull with the
        // replaced candidate.
        QVERIFY(!install(*installer, "m"));
        QVERIFY(waitForEnd(*installer, "m"));
        QCOMPARE(stateOf(*installer, "m"), InstallState::complete());
    }

    // Each id reaches the tool as a single argument, whatever characters it contains, so shell
    // characters are passed through as plain text.
    void unusualIdsReachTheToolAsOneArgument_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("registry path") << "registry.example/ns/model:tag";
        QTest::newRow("emoji") << QString::fromUtf8("llama🦙:7b");
        QTest::newRow("10 KB") << QString(10 * 1024, 'a');
        QTest::newRow("shell characters") << "m;rm$(x)`y`";
    }
    void unusualIdsReachTheToolAsOneArgument()
    {
        QFETCH(QString, id);
        FakeTools tools;
        auto installer = makeInstaller(tools.add("ollama").printLine("success").install());
        QVERIFY(!install(*installer, id));
        QVERIFY(waitForEnd(*installer, id));
        QCOMPARE(stateOf(*installer, id), InstallState::complete());
        QCOMPARE(tools.calls("ollama"), QList<QStringList>({{"pull", id}}));
    }

    void concurrentPullsKeepTheEventLoopRunning()
    {
        // Each call is recorded with one write, so two pulls at once cannot interleave.
        QTemporaryDir dir;
        const QString callsFile = dir.filePath("calls");
        auto installer = makeInstaller(writeScript(dir, "ollama",
                                                   "printf '%s|%s\\n' \"$1\" \"$2\" >> '" + callsFile + "'\n"
                                                   "printf 'pulling 1a 10%%\\n'; sleep 0.3\n"
                                                   "printf 'pulling 1a 60%%\\n'; sleep 0.3\n"
                                                   "printf 'success\\n'"));
        // The timer counts event-loop turns while the pulls run. At least 10 ticks of 20 ms shows
        // the loop kept running during the 0.6 s that each pull takes.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(20);

        QVERIFY(!install(*installer, "alpha"));
        QVERIFY(!install(*installer, "beta"));
        // Both pulls must be running at the same time, not one after the other.
        QVERIFY(installer->isRunning("alpha") && installer->isRunning("beta"));
        QVERIFY(waitForEnd(*installer, "alpha"));
        QVERIFY(waitForEnd(*installer, "beta"));
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        for (const QString id : {"alpha", "beta"}) {
            QCOMPARE(stateOf(*installer, id), InstallState::complete());
            QCOMPARE(installer->installation(id)->log,
                     QStringList({"launching ollama pull " + id, "pulling 1a 10%", "pulling 1a 60%", "success"}));
        }
        QFile calls(callsFile);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
        // The two pulls may write their calls in either order, so the lines are sorted before the
        // comparison.
        lines.sort();
        QCOMPARE(lines, QStringList({"pull|alpha", "pull|beta"}));
    }

    void screensSeeRecordsAsValues()
    {
        FakeTools tools;
        auto installer = makeInstaller(tools.add("ollama").printLine("42%").exitWith(3).install());
        QVERIFY(!install(*installer, "m"));
        QVERIFY(waitForEnd(*installer, "m"));
        // The "installations" property is read the way QML sees it: a QVariantMap of
        // InstallProgress values keyed by id.
        const QVariantMap map = installer->property("installations").toMap();
        QCOMPARE(map.keys(), QStringList{"m"});
        const auto record = map.value("m").value<InstallProgress>();
        // A nonzero exit with nothing on standard error becomes "exit code 3".
        QCOMPARE(record.state, InstallState::failed("exit code 3"));
        QCOMPARE(record.state.name(), QStringLiteral("failed"));
        QCOMPARE(record.log.last(), QStringLiteral("42%"));

        // What a screen's bindings read.
        QQmlEngine engine;
        // The unique_ptr owns the service, so the engine is told not to delete it when the JS
        // wrapper is collected.
        QQmlEngine::setObjectOwnership(installer.get(), QQmlEngine::CppOwnership);
        engine.globalObject().setProperty("installer", engine.newQObject(installer.get()));
        const QJSValue seen = engine.evaluate(
            "var r = installer.installations['m']; [r.state.name, r.state.message, r.state.finished, r.log.length].join('/')");
        // The JS side sees the state's name, message and finished flag. The log length is 2: the
        // launch line and "42%".
        QCOMPARE(seen.toString(), QStringLiteral("failed/exit code 3/true/2"));
    }
};

DZ_TEST(ModelInstallerPullTest)

class ModelInstallerProbeTest : public QObject
{
    Q_OBJECT
private slots:
    // The first probe, run when the service is created, always gets 200. Each row then sets how
    // the server answers the explicit second probe.
    void probeFollowsTheLocalServer_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("available");
        QTest::newRow("200") << "200" << true;
        QTest::newRow("500") << "500" << false;
        QTest::newRow("refused") << "refused" << false;
        QTest::newRow("silent") << "silent" << false;
    }
    void probeFollowsTheLocalServer()
    {
        QFETCH(QString, second);
        QFETCH(bool, available);
        FakeHttpServer server;
        auto &route = server.on("GET", "/api/tags").respond(200, R"({"models":[]})");
        if (second == "500")
            route.respond(500, "boom");
        else if (second == "silent")
            route.neverAnswer();
        // The service reads the local server's address from this endpoint.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, server.baseUrl().toString());

        // The first probe runs on creation.
        ModelInstallerService installer;
        QSignalSpy changes(&installer, &ModelInstallerService::ollamaAvailableChanged);
        QTRY_VERIFY(installer.ollamaAvailable());

        // For this row the second probe goes to a different address, where the connection is
        // refused.
        if (second == "refused")
            TempHome::overrideEndpoint(Endpoints::ollamaMac, "http://127.0.0.1:9");
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(installer.probeOllamaAvailable());
        QCOMPARE(installer.ollamaAvailable(), available);
        // When the server stays available, only the first probe changes the flag, giving one
        // signal. When the second probe fails, the flag drops to false, giving a second signal.
        QCOMPARE(changes.count(), available ? 1 : 2);
        if (second == "silent")
            QVERIFY2(clock.elapsed() >= 2800 && clock.elapsed() < 5 * 3000, qPrintable(QString::number(clock.elapsed())));
        for (const auto &request : server.requests())
            QCOMPARE(request.method, QByteArray("GET"));
        // Every request reached a route the fake server was set up for, and each used GET.
        QVERIFY(server.unexpected().isEmpty());
    }
};

DZ_TEST(ModelInstallerProbeTest)
#include "tst_ModelInstallerService.moc"
