/*
 * Tests AgentBriefingService, which turns an agent id into a key, a label and a dated video name.
 * It presents that file at once when it exists, and otherwise asks BriefGenerator to run a Python
 * script for the label. The generator's processes are scripted FakeTools commands that can wait on
 * a named gate, run shell steps, write a brief, or exit with a chosen code. The service's clock is
 * injected, so file dates are fixed or can move during a run, and init wipes the dailies folder
 * and the venv interpreter before each test. The tests cover naming, UTC dates, how runs end,
 * failure display and signal, time-out, launch errors, overlapping runs, unsafe ids, teardown, and
 * joined runs.
 */
#include "support/FakeTools.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "BriefRig.h"

#include "Cast/AgentBriefingService.h"
#include "Cast/BriefGenerator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <unistd.h>

using namespace BriefRig;

namespace {

// This is the status after every failed preparation, and it is compared exactly.
const QString failureText = QStringLiteral("Could not prepare brief — check daily-video pipeline.");

// What the process writes to its standard output while `action` runs.
template<typename Action>
QByteArray standardOutputOf(Action action)
{
    QTemporaryFile capture;
    if (!capture.open())
        qFatal("no capture file");
    // The stdio buffer is flushed before fd 1 is swapped, so earlier output does not land in the
    // capture. It is flushed again afterwards, so the action's buffered lines reach the file
    // before the original descriptor is restored.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    // Only writes through descriptor 1 are captured; standard error passes through untouched.
    action();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The file position moved as the output was written, so it is rewound before reading.
    capture.seek(0);
    return capture.readAll();
}

QStringList dailiesEntries()
{
    // Lists the names in the dailies folder, skipping . and ..; the list is empty when the folder
    // does not exist.
    return QDir(dailies()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

// The briefing service over a generator of its own, with fake interpreters
// in the temporary home and the clock at 10 December 2026.
class AgentBriefingServiceTest : public QObject
{
    Q_OBJECT

    FakeTools m_tools;

    std::unique_ptr<AgentBriefingService> makeService(BriefGenerator &generator)
    {
        auto service = std::make_unique<AgentBriefingService>(generator);
        // The clock is pinned to one noon value, so every expected file name carries the same
        // date.
        service->setClock([] { return decemberTenthNoon; });
        return service;
    }

private slots:
    void init()
    {
        // Each test starts with no briefs and no venv interpreter, so the interpreter choice and
        // any file that appears come from that test alone.
        QDir(dailies()).removeRecursively();
        QFile::remove(venvPython());
        writeScript();
    }

    void keysLabelsAndFiles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("status");
        // The key is the lower-cased id. Some suffixed ids drop the suffix from the key, but
        // designer's suffixed id keeps it while its label and file still use "designer". The
        // status names the key.
        QTest::newRow("Designer") << "Designer" << "designer" << "designer" << "designer-daily-2026-12-10.mp4"
                                  << "Preparing designer's daily brief…";
        QTest::newRow("zoruviz-claude") << "zoruviz-claude" << "zoruviz" << "zoruviz" << "zoruviz-daily-2026-12-10.mp4"
                                        << "Preparing zoruviz's daily brief…";
        QTest::newRow("designer-claude") << "designer-claude" << "designer-claude" << "designer"
                                         << "designer-daily-2026-12-10.mp4"
                                         << "Preparing designer-claude's daily brief…";
        QTest::newRow("overlord-claude") << "overlord-claude" << "overlord" << "overlord"
                                         << "overlord-daily-2026-12-10.mp4" << "Preparing overlord's daily brief…";
        QTest::newRow("lex") << "lex" << "lex" << "lex" << "lex-daily-2026-12-10.mp4" << "Preparing lex's daily brief…";
    }

    // Without today's file the generator runs for the label; with it, the
    // file is presented at once and nothing runs.
    void keysLabelsAndFiles()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, file);
        QFETCH(QString, status);
        // The command for this key waits on gate "end-<key>" and then exits 1. This keeps the run
        // in flight while the preparing state is checked, and then fails it.
        installAt(m_tools.add("gen-" + key).waitFor("end-" + key).exitWith(1));
        BriefGenerator generator;
        auto service = makeService(generator);
        QCOMPARE(service->venvPython(), venvPython());

        service->openBrief(id);
        QVERIFY(service->isPreparing());
        QCOMPARE(service->status(), status);
        QCOMPARE(service->presentingAgent(), key);
        QVERIFY(service->presentingURL().isEmpty());
        QTRY_COMPARE(m_tools.calls("gen-" + key).size(), 1);
        // The interpreter receives the script, then --cast, then the label.
        QCOMPARE(m_tools.calls("gen-" + key).constFirst(), (QStringList{script(), "--cast", label}));
        m_tools.open("end-" + key);
        QTRY_VERIFY(!service->isPreparing());
        // A run that wrote nothing ends in the failure text.
        QCOMPARE(service->status(), failureText);

        QDir().mkpath(dailies());
        // Once a real video carries today's name, the next open presents it immediately, clears
        // the status and starts no second run.
        QVERIFY(QFile::copy(castFixture("talking-head.mp4"), dailies() + u'/' + file));
        service->openBrief(id);
        QCOMPARE(service->presentingURL(), QUrl::fromLocalFile(dailies() + u'/' + file));
        QCOMPARE(service->presentingAgent(), key);
        QCOMPARE(service->status(), QString());
        QVERIFY(!service->isPreparing());
        QCOMPARE(m_tools.calls("gen-" + key).size(), 1);
    }

    // The file's date is the UTC date: 21:00 on 9 December five hours west
    // of UTC is already 10 December.
    void theDateIsTheUtcDate()
    {
        BriefGenerator generator;
        AgentBriefingService service(generator);
        // 21:00 at UTC−5 is 02:00 UTC the next day, so the next day's file is the one found.
        const QDateTime eveningWest(QDate(2026, 12, 9), QTime(21, 0), QTimeZone(-5 * 3600));
        service.setClock([&] { return eveningWest; });
        putBrief("designer", "2026-12-10");
        service.openBrief("designer");
        QCOMPARE(service.presentingURL(), QUrl::fromLocalFile(briefOf("designer", "2026-12-10")));
    }

    // A run that ends after UTC midnight presents the new day's file.
    void aRunAcrossMidnightPresentsTheNewDate()
    {
        // The lambda reads now by reference. Moving it 20 seconds forward while the run waits
        // takes the clock from 23:59:50 past UTC midnight to 00:00:10. The script writes the next
        // day's file, so the service must read the clock again when the run ends.
        installAt(m_tools.add("gen-midnight").waitFor("midnight").runShell(writeBriefStep("2026-12-11")));
        BriefGenerator generator;
        AgentBriefingService service(generator);
        QDateTime now(QDate(2026, 12, 10), QTime(23, 59, 50), QTimeZone::utc());
        service.setClock([&] { return now; });
        service.openBrief("designer");
        QVERIFY(service.isPreparing());
        now = now.addSecs(20);
        m_tools.open("midnight");
        QTRY_VERIFY(!service.isPreparing());
        QCOMPARE(service.presentingURL(), QUrl::fromLocalFile(briefOf("designer", "2026-12-11")));
        QCOMPARE(service.status(), QString());
    }

    // Without the audio environment at creation the interpreter is the
    // fallback, and stays so after one appears.
    void theInterpreterIsChosenOnce()
    {
        BriefGenerator generator;
        AgentBriefingService service(generator);
        // init removed the venv interpreter, so the system python is chosen.
        QCOMPARE(service.venvPython(), QStringLiteral("/usr/bin/python3"));
        QCOMPARE(service.pythonScript(), script());
        QCOMPARE(service.outputDir(), dailies());
        installAt(m_tools.add("gen-late"));
        // Installing an interpreter afterwards changes nothing, because the choice is made when
        // the service is constructed.
        QCOMPARE(service.venvPython(), QStringLiteral("/usr/bin/python3"));
    }

    void runEndings_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("made");
        // A brief counts as made only on exit 0 with a non-empty file.
        QTest::newRow("writes the file, exits 0") << writeBriefStep() << 0 << true;
        QTest::newRow("exits 1") << writeBriefStep() << 1 << false;
        QTest::newRow("exits 0 without a file") << QString("true") << 0 << false;
        QTest::newRow("exits 0 with an empty file")
            << QString("mkdir -p '%1' && : > '%1/designer-daily-2026-12-10.mp4'").arg(dailies()) << 0 << false;
        // The run writes 10 MiB to each stream before writing its brief. It can reach its exit
        // only if both pipes are drained while it runs.
        QTest::newRow("floods both streams, then writes and exits 0")
            << QString("head -c 10485760 /dev/zero; head -c 10485760 /dev/zero >&2; ") + writeBriefStep() << 0 << true;
    }

    void runEndings()
    {
        QFETCH(QString, steps);
        QFETCH(int, exitCode);
        QFETCH(bool, made);
        installAt(m_tools.add("gen").runShell(steps).exitWith(exitCode));
        BriefGenerator generator;
        auto service = makeService(generator);
        // Companion's brief is presented first. A failed designer run then names designer as the
        // presenting agent but leaves companion's URL in place.
        putBrief("companion");
        service->openBrief("companion");
        const QUrl companion = service->presentingURL();

        service->openBrief("designer");
        QVERIFY(service->isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!service->isPreparing(), 60000);
        QCOMPARE(service->presentingAgent(), QStringLiteral("designer"));
        if (made) {
            QCOMPARE(service->presentingURL(), QUrl::fromLocalFile(briefOf("designer")));
            QCOMPARE(service->status(), QString());
        } else {
            QCOMPARE(service->presentingURL(), companion);
            QCOMPARE(service->status(), failureText);
        }
    }

    // A brief that cannot be prepared (no generator, as on a fresh install)
    // says so for a few seconds and tells whoever asked; the next try starts clean.
    void aFailureShowsForAWhileAndIsAnnounced()
    {
        // Every run exits 2. The mixed-case id sends briefFailed once with the key "zoruviz".
        installAt(m_tools.add("gen").exitWith(2));
        BriefGenerator generator;
        auto service = makeService(generator);
        QSignalSpy failed(service.get(), &AgentBriefingService::briefFailed);
        service->openBrief("Zoruviz-Claude");
        QTRY_VERIFY_WITH_TIMEOUT(!service->isPreparing(), 60000);
        QCOMPARE(service->status(), failureText);
        QVERIFY(service->failureShown());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("zoruviz"));
        // failureShown holds for at least a second, then clears within 30 seconds, while the
        // status text stays.
        QTest::qWait(1000);
        QVERIFY(service->failureShown());
        QTRY_VERIFY_WITH_TIMEOUT(!service->failureShown(), 30000);
        QCOMPARE(service->status(), failureText);

        // A new failing run raises failureShown again.
        service->openBrief("designer");
        QTRY_VERIFY_WITH_TIMEOUT(!service->isPreparing(), 60000);
        QVERIFY(service->failureShown());
        // An unsafe id fails without a run, and the signal count reaches 3 with no wait.
        service->openBrief("../x");
        QCOMPARE(failed.size(), 3);
        QVERIFY(service->failureShown());
    }

    // A generator that never ends is asked to, after the time-out.
    void aStuckGeneratorIsEndedByTheTimeOut()
    {
        installAt(m_tools.add("gen-stuck").sleepUntilTerminated());
        BriefGenerator generator;
        // The default time-out is 15 minutes, 900000 ms.
        QCOMPARE(generator.timeout(), std::chrono::milliseconds(15 * 60 * 1000));
        // Long enough for a busy machine to start the stand-in and see its call.
        generator.setTimeout(std::chrono::milliseconds(3000));
        auto service = makeService(generator);
        service->openBrief("lex");
        QTRY_COMPARE(m_tools.calls("gen-stuck").size(), 1);
        QTRY_VERIFY(!service->isPreparing());
        QCOMPARE(service->status(), failureText);
        // Once the time-out ends the run, the service reports failure and no run for the label
        // remains.
        QVERIFY(!generator.isRunning("lex"));
    }

    // An interpreter that cannot be launched: one line on standard output.
    void aLaunchFailureIsReportedOnStandardOutput()
    {
        // An empty, non-executable file at the venv path is still chosen as the interpreter, but
        // launching it fails.
        QDir().mkpath(QFileInfo(venvPython()).path());
        QFile notExecutable(venvPython());
        QVERIFY(notExecutable.open(QIODevice::WriteOnly));
        notExecutable.close();
        BriefGenerator generator;
        auto service = makeService(generator);
        QCOMPARE(service->venvPython(), venvPython());
        const QByteArray printed = standardOutputOf([&] {
            service->openBrief("designer");
            QTRY_VERIFY(!service->isPreparing());
        });
        // The failure must appear as exactly one line on standard output, with this prefix.
        QVERIFY2(printed.startsWith("[AgentBriefingService] generator launch failed: "), printed.constData());
        QVERIFY(printed.endsWith('\n') && printed.count('\n') == 1);
        QCOMPARE(service->status(), failureText);
    }

    // Two agents run side by side; a second open of one in flight only
    // re-points the agent; a dismissal during a run lasts until it ends.
    void overlappingRuns()
    {
        // Each run polls for "<binDir>/<label>.gate", where $3 is the label (the script and --cast
        // come first), and writes its brief only after m_tools.open(label).
        installAt(m_tools.add("gen-two").runShell("while [ ! -e '" + m_tools.binDir() + "/'\"$3\"'.gate' ]; do sleep 0.02; done")
                      .runShell(writeBriefStep()));
        BriefGenerator generator;
        auto service = makeService(generator);
        QSignalSpy preparing(service.get(), &AgentBriefingService::isPreparingChanged);
        service->openBrief("designer");
        // The second open starts lex's run and moves the presenting agent to lex.
        service->openBrief("lex");
        QCOMPARE(service->presentingAgent(), QStringLiteral("lex"));
        // "Designer" is already in flight, so this open only moves the agent back, and the status
        // still names lex.
        service->openBrief("Designer");
        QCOMPARE(service->presentingAgent(), QStringLiteral("designer"));
        QCOMPARE(service->status(), QStringLiteral("Preparing lex's daily brief…"));
        QTRY_COMPARE(m_tools.calls("gen-two").size(), 2);

        // Dismissing clears the status and the agent, but the service keeps preparing while runs
        // remain.
        service->dismissBrief();
        QCOMPARE(service->status(), QString());
        QVERIFY(service->presentingAgent().isEmpty());
        QVERIFY(service->isPreparing());

        m_tools.open("lex");
        // When lex's run ends, its brief is presented with lex as the agent, even though the view
        // was dismissed.
        QTRY_VERIFY(service->presentingURL() == QUrl::fromLocalFile(briefOf("lex")));
        QCOMPARE(service->presentingAgent(), QStringLiteral("lex"));
        QVERIFY(service->isPreparing());
        m_tools.open("designer");
        QTRY_VERIFY(!service->isPreparing());
        QCOMPARE(service->presentingURL(), QUrl::fromLocalFile(briefOf("designer")));
        // isPreparingChanged fires only twice over both runs: once when the first starts and once
        // when the last ends.
        QCOMPARE(preparing.size(), 2);
        QCOMPARE(m_tools.calls("gen-two").size(), 2);
        service->dismissBrief();
        // A second dismissal in a row does nothing, and no URL remains.
        service->dismissBrief();
        QVERIFY(service->presentingURL().isEmpty());
    }

    // Ids that are no safe label touch no file and start nothing.
    void unsafeIdsFailWithoutAnyRun_data()
    {
        QTest::addColumn<QString>("id");
        // A parent path, a slash, a leading dash that could pass as an option, the empty id and a
        // trailing line feed.
        QTest::newRow("parent folder") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("option") << "-x";
        QTest::newRow("empty") << "";
        QTest::newRow("line feed") << "lex\n";
    }

    void unsafeIdsFailWithoutAnyRun()
    {
        QFETCH(QString, id);
        installAt(m_tools.add("gen-unsafe"));
        BriefGenerator generator;
        auto service = makeService(generator);
        service->openBrief(id);
        // The failure is set at once, with no run.
        QCOMPARE(service->status(), failureText);
        QVERIFY(!service->isPreparing());
        QVERIFY(service->presentingURL().isEmpty());
        // The 200 ms wait gives a stray launch time to show up before the call list and the
        // dailies folder are checked for emptiness.
        QTest::qWait(200);
        QVERIFY(m_tools.calls("gen-unsafe").isEmpty());
        QVERIFY(dailiesEntries().isEmpty());
    }

    // The service gone before its run ends: the result goes nowhere.
    void aServiceGoneDuringItsRunDropsTheResult()
    {
        installAt(m_tools.add("gen-gone").waitFor("gone").runShell(writeBriefStep()));
        BriefGenerator generator;
        QSignalSpy finished(&generator, &BriefGenerator::finished);
        auto service = makeService(generator);
        service->openBrief("designer");
        QTRY_COMPARE(m_tools.calls("gen-gone").size(), 1);
        // The service is destroyed while its run still waits on the gate.
        service.reset();
        m_tools.open("gone");
        QTRY_COMPARE(finished.size(), 1);
        // The generator still finishes and emits finished with the made flag true, and nothing is
        // delivered to the destroyed service.
        QCOMPARE(finished.constFirst().at(1).toBool(), true);
    }

    // One process per label: a second request waits for the running one
    // and gets its result.
    void aSecondRunOfALabelJoinsTheFirst()
    {
        installAt(m_tools.add("gen-join").waitFor("join").runShell(writeBriefStep()));
        BriefGenerator generator;
        const auto clock = [] { return decemberTenthNoon; };
        // Both tasks ask for "o" while the first process is still waiting on its gate.
        auto first = generator.run(venvPython(), script(), "o", clock);
        auto second = generator.run(venvPython(), script(), "o", clock);
        QTRY_COMPARE(m_tools.calls("gen-join").size(), 1);
        QVERIFY(generator.isRunning("o"));
        m_tools.open("join");
        // Only one process ran, yet both tasks resolve to its made result; the later task is
        // awaited first.
        QVERIFY(QCoro::waitFor(second).made);
        QVERIFY(QCoro::waitFor(first).made);
        QCOMPARE(m_tools.calls("gen-join").size(), 1);
    }
};

DZ_TEST(AgentBriefingServiceTest)
#include "tst_AgentBriefingService.moc"
