/*
 * Tests CompetitorRadarService::sweepNow end to end with the real python3. Each test writes a
 * Python script body into the temporary home, runs a sweep to the end and checks the refresh that
 * follows. It also checks the arguments and environment the script saw, the log lines on stdout
 * and the shared SweepRunner's running count. recordingScript writes a probe file before its
 * snapshot, so a missing probe proves the script never ran. cleanup restores the default
 * interpreter and waits for every run to end, so a sweep cannot run on into the next test.
 */
#include "RadarRig.h"

#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Radar/SweepRunner.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace RadarRig;
using namespace std::chrono_literals;

namespace {

QString sweepProbe()
{
    return AppPaths::home() + "/sweep-probe.json";
}

// A script that records what it was given, then writes a snapshot of the id.
const QString recordingScript = QStringLiteral(
    "json.dump({'argv': sys.argv, 'probe': os.environ.get('RADAR_SWEEP_PROBE')}, open(os.path.join(home, 'sweep-probe.json'), 'w'))\n"
    "folder = os.path.join(root, 'snapshots', '2026-03-02')\n"
    "os.makedirs(folder, exist_ok=True)\n"
    "json.dump({'summary': 'swept'}, open(os.path.join(folder, sys.argv[2] + '.json'), 'w'))\n");

void sweepToEnd(CompetitorRadarService &service, const QString &id)
{
    // The wait blocks on the sweep's task while the event loop keeps running, so timers and
    // signals still fire.
    QCoro::waitFor(service.sweepNow(id));
}

} // namespace

// Sweeps run the radar script with the real python3 and refresh afterwards.
class RadarSweepTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        clearRadar();
        QFile::remove(sweepProbe());
        // A single system entry gives the sweeps a valid id to target.
        writeRegistry({QJsonObject{{"id", "acme"}}});
    }

    void cleanup()
    {
        TempHome::overrideEndpoint(Endpoints::pythonTool, Endpoints::defaults().value(Endpoints::pythonTool));
        QTRY_COMPARE(SweepRunner::instance().running(), 0);
    }

    void withoutAScriptNothingHappens()
    {
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        // No script exists, so the sweep returns quickly without refreshing. This snapshot,
        // written afterwards, stays unseen because nothing reloads the files.
        writeSnapshot("2026-03-02", "acme", {{"summary", "unseen"}});
        QSignalSpy refreshes(&service, &CompetitorRadarService::lastRefreshedChanged);
        QElapsedTimer clock;
        clock.start();
        sweepToEnd(service, "acme");
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(refreshes.count(), 0);
        QCOMPARE(SweepRunner::instance().running(), 0);
        QVERIFY(!entryOf(service, "acme")->sourceDate);
    }

    void theScriptGetsItsArgumentsAndTheStudiosEnvironment()
    {
        // Set in the test process, so finding it in the probe shows the script inherits this
        // environment.
        qputenv("RADAR_SWEEP_PROBE", "seen");
        writeScript(recordingScript + "sys.exit(1)");
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QVERIFY(!entryOf(service, "acme")->sourceDate);
        sweepToEnd(service, "acme");
        // Exit status 1 still refreshes: the snapshot is there when the sweep returns.
        QCOMPARE(entryOf(service, "acme")->sourceDate, QString("2026-03-02"));
        QCOMPARE(entryOf(service, "acme")->summary, QString("swept"));
        const QJsonObject probe = Json::readObjectFile(sweepProbe()).value_or(QJsonObject());
        QCOMPARE(probe.value("argv").toVariant().toStringList(),
                 QStringList({AppPaths::home() + "/.claude/bin/competitor-radar.py", "--only", "acme", "--parallel", "1"}));
        QCOMPARE(probe.value("probe").toString(), "seen");
        qunsetenv("RADAR_SWEEP_PROBE");
    }

    void aChattyScriptCompletesAndTheInterfaceKeepsRunning()
    {
        // Ten 1 MiB chunks go to each of stdout and stderr, then the script sleeps 0.6 s. The 50
        // ms timer must tick at least five times, showing the event loop kept running while the
        // sweep ran.
        writeScript("chunk = 'x' * (1024 * 1024)\n"
                    "for _ in range(10):\n    sys.stdout.write(chunk); sys.stderr.write(chunk)\n"
                    "sys.stdout.flush(); sys.stderr.flush()\ntime.sleep(0.6)\n"
                    + recordingScript);
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        sweepToEnd(service, "acme");
        QCOMPARE(entryOf(service, "acme")->sourceDate, QString("2026-03-02"));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    void failuresStillRefresh_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("interpreter"); // empty: the built-in one
        QTest::addColumn<QString>("line");
        // Each row expects a refusal or launch failure in the log, one refresh anyway, and no
        // probe file, because the script never started.
        QTest::newRow("missing interpreter") << "acme" << "/nonexistent/python3" << "[radar] sweepNow(acme) launch failed: ";
        QTest::newRow("option-like id") << "-x" << "" << "[radar] sweepNow(-x) refused: invalid id";
        QTest::newRow("id with a slash") << "a/b" << "" << "[radar] sweepNow(a/b) refused: invalid id";
    }

    void failuresStillRefresh()
    {
        QFETCH(QString, id);
        QFETCH(QString, interpreter);
        QFETCH(QString, line);
        if (!interpreter.isEmpty())
            TempHome::overrideEndpoint(Endpoints::pythonTool, interpreter);
        writeScript(recordingScript);
        CompetitorRadarService service;
        QTRY_VERIFY(firstRefreshDone(service));
        QSignalSpy refreshes(&service, &CompetitorRadarService::lastRefreshedChanged);
        StdoutCapture capture;
        sweepToEnd(service, id);
        const QString output = capture.text();
        QVERIFY2(output.contains(line), qPrintable(output));
        QCOMPARE(refreshes.count(), 1);
        QVERIFY(!QFileInfo::exists(sweepProbe()));
    }

    void invalidSweepIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "acme-corp" << true;
        // Non-ASCII letters and a trailing hyphen are accepted. An empty id, a leading hyphen and
        // control characters are refused.
        QTest::newRow("café") << "café" << true;
        QTest::newRow("trailing hyphen") << "acme-" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("--help") << "--help" << false;
        QTest::newRow("NUL") << QString("a") + QChar(u'\0') << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("delete") << "a\x7f" << false;
    }

    void invalidSweepIDs()
    {
        QFETCH(QString, id);
        QTEST(CompetitorRadarService::isSweepSafeID(id), "safe");
    }

    void aSweepThatNeverEndsIsStopped()
    {
        writeScript("time.sleep(120)");
        CompetitorRadarService service;
        // A 300 ms limit against a 120 s sleep means the limit has to stop the run.
        service.setSweepTimeLimit(300ms);
        QTRY_VERIFY(firstRefreshDone(service));
        QSignalSpy refreshes(&service, &CompetitorRadarService::lastRefreshedChanged);
        StdoutCapture capture;
        QElapsedTimer clock;
        clock.start();
        sweepToEnd(service, "acme");
        const QString output = capture.text();
        // Finishing well under the script's 120 s shows the limit, not the script, ended the run.
        // The run is still logged, refreshed once and cleared from the runner.
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY2(output.contains("[radar] sweepNow(acme) timed out"), qPrintable(output));
        QCOMPARE(refreshes.count(), 1);
        QCOMPARE(SweepRunner::instance().running(), 0);
    }

    void closingThePageLetsTheScriptFinish()
    {
        writeScript("time.sleep(1)\n" + recordingScript);
        auto *service = new CompetitorRadarService;
        QTRY_VERIFY(firstRefreshDone(*service));
        QObject context;
        bool returned = false;
        // The continuation is tied to a separate context object, so it can still run after the
        // service is deleted.
        QCoro::connect(service->sweepNow("acme"), &context, [&returned] { returned = true; });
        QTRY_COMPARE(SweepRunner::instance().running(), 1);
        // Deleting the service mid-run does not stop the script. Its snapshot still appears, the
        // runner count drops to zero and the task still completes.
        delete service;
        QTRY_VERIFY(QFileInfo::exists(radarFile("snapshots/2026-03-02/acme.json")));
        QTRY_COMPARE(SweepRunner::instance().running(), 0);
        QTRY_VERIFY(returned);
    }
};
DZ_TEST(RadarSweepTest)

#include "tst_RadarSweep.moc"
