/*
 * Drives VoiceDaemonWatchdog on a SteppedWaits clock that moves only when the test moves it, with
 * systemctl replaced by FakeTools and the daemon endpoint pointed at a fake HTTP server or at an
 * address where nothing answers. The tests check when a restart is issued (unit file present,
 * daemon down or silent, 60 s cooldown), what counts as an answer, that start() never runs two
 * loops, that stop() drops the pending wait, and that a missing, unusable or failing service
 * manager changes nothing. HungServiceManagerTest gives the watchdog and VoiceOutputService's
 * health check one systemctl that never exits, on separate clocks, and checks that each gives up
 * after its own 30 s. Progress is read from the waits the clock has been asked for: m_thirties is
 * the number of 30 s waits expected so far.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/SteppedWaits.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Platform/Endpoints.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// An address the tests treat as having no daemon, so every probe fails.
const QString daemonGone = QStringLiteral("http://127.0.0.1:9");
// Arguments every restart is expected to pass to the service manager.
const QStringList unitRestart{"--user", "restart", "com.zoruviz.f5-daemon.service"};

QString unitPath()
{
    // The unit lives under the test home; cleanup removes the whole config/systemd tree.
    return QDir::homePath() + QStringLiteral("/config/systemd/user/com.zoruviz.f5-daemon.service");
}

void installUnit()
{
    // Only the unit's presence matters: the "down, no unit" row expects no restarts at all.
    VoiceFiles::writeFile(unitPath(), "[Service]\nExecStart=/usr/bin/true\n");
}

} // namespace

// The watchdog on a clock the test moves: a probe every 30 s, and while the
// daemon is down and its unit installed, a restart at most once per 60 s.
class VoiceDaemonWatchdogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTools> m_tools;
    // Handed to each watchdog through waits(); nothing sleeps in real time unless the test elapses
    // it.
    std::unique_ptr<SteppedWaits> m_clock;

    qsizetype m_thirties = 0;

    // Restarts are counted as calls the fake systemctl recorded.
    int restarts() const { return int(m_tools->calls(QStringLiteral("systemctl")).size()); }

    // Waits for the end of a cycle, its 30 s pause. A restart's own limit is
    // 30 s too and comes before the pause, so the test says whether to expect
    // one; a wrong guess shows in the restarts counted afterwards.
    bool reachPause(bool restartExpected)
    {
        // A cycle with a restart asks for two 30 s waits, the restart's limit and then the pause:
        // a restart in cycle 1 brings the total to 2, a quiet cycle 2 to 3.
        m_thirties += restartExpected ? 2 : 1;
        // A real-time cap of 20 s makes a wrong expectation fail instead of hanging.
        QDeadlineTimer deadline(20000);
        while (m_clock->requested().count(30s) < m_thirties && !deadline.hasExpired())
            QTest::qWait(10);
        // Then waits until the watchdog is actually sleeping on that pause.
        return m_clock->waitForSleep(30s);
    }
    bool nextCycle(bool restartExpected)
    {
        // Elapsing the pause lets the next cycle begin.
        return reachPause(restartExpected) && m_clock->elapse(30s);
    }

private slots:
    void init()
    {
        m_tools = std::make_unique<FakeTools>();
        m_tools->add(QStringLiteral("systemctl")).install();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemonGone);
        m_clock = std::make_unique<SteppedWaits>();
        // Each test gets a new clock, so the count of expected waits starts over.
        m_thirties = 0;
    }
    void cleanup()
    {
        QDir(QDir::homePath() + QStringLiteral("/config/systemd")).removeRecursively();
        m_clock.reset();
        m_tools.reset();
    }

    void restartsAtMostOncePerCooldown_data()
    {
        QTest::addColumn<QString>("daemonKind");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<QList<int>>("restartCycles");
        QTest::addColumn<bool>("alive");
        // Each cycle moves the clock 30 s, so restarts at 0 s, 60 s and 120 s fall in cycles 1, 3
        // and 5; cycle 2 at 30 s is still inside the 60 s cooldown.
        QTest::newRow("down, unit present") << "down" << true << QList<int>{1, 3, 5} << false;
        QTest::newRow("down, no unit") << "down" << false << QList<int>{} << false;
        // A 404 is still an answer, so the daemon counts as alive and nothing restarts.
        QTest::newRow("404 on /, unit present") << "404" << true << QList<int>{} << true;
        // A server that never answers is judged down only when the 2 s probe limit passes, giving
        // the same restart cycles as a dead address.
        QTest::newRow("never answers, unit present") << "silent" << true << QList<int>{1, 3, 5} << false;
    }
    void restartsAtMostOncePerCooldown()
    {
        QFETCH(QString, daemonKind);
        QFETCH(bool, unit);
        QFETCH(QList<int>, restartCycles);
        QFETCH(bool, alive);
        FakeHttpServer daemon;
        if (daemonKind == QLatin1String("404"))
            daemon.on("GET", "/").respond(404, "no such page", "text/plain");
        if (daemonKind == QLatin1String("silent"))
            daemon.on("GET", "/").neverAnswer();
        if (daemonKind != QLatin1String("down"))
            TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        if (unit)
            installUnit();

        StdoutCapture output;
        VoiceDaemonWatchdog watchdog(m_clock->waits());
        QCOMPARE(watchdog.label(), QStringLiteral("com.zoruviz.f5-daemon"));
        watchdog.start();
        QList<int> restartedIn;
        for (int cycle = 1; cycle <= 5; ++cycle) {
            if (daemonKind == QLatin1String("silent")) {
                // Down once its 2 s have passed, and not before.
                QVERIFY(m_clock->waitForSleep(2s));
                QTest::qWait(20);
                QCOMPARE(restarts(), restartedIn.size());
                QVERIFY(m_clock->elapse(2s));
            }
            QVERIFY(reachPause(restartCycles.contains(cycle)));
            QCOMPARE(watchdog.alive(), alive);
            // lastSeen is set only while alive, and then to the clock's current time.
            QCOMPARE(watchdog.lastSeen().has_value(), alive);
            if (alive)
                QCOMPARE(*watchdog.lastSeen(), m_clock->dateTime());
            // A rise in the count means this cycle restarted.
            if (restarts() > restartedIn.size())
                restartedIn << cycle;
            QVERIFY(m_clock->elapse(30s));
        }
        QCOMPARE(restartedIn, restartCycles);
        for (const QStringList &call : m_tools->calls(QStringLiteral("systemctl")))
            QCOMPARE(call, unitRestart);
        // One "[VoiceWatchdog] " line is printed per restart.
        QCOMPARE(output.text().count(QStringLiteral("[VoiceWatchdog] ")), restartCycles.size());
        if (daemonKind != QLatin1String("down")) {
            const QList<FakeHttpServer::Request> probes = daemon.requestsTo(QStringLiteral("/"));
            // Five cycles plus the one begun after the final elapse make six requests.
            QTRY_COMPARE(daemon.requests().size(), 6); // the sixth cycle has begun
            QCOMPARE(probes.constFirst().method, QByteArray("GET"));
            // Each probe is a GET that asks for no cached answer.
            QCOMPARE(probes.constFirst().headers.value("cache-control"), QByteArray("no-cache"));
            // Probes never overlap: at most one was open at a time.
            QCOMPARE(daemon.peakOpenRequests(), 1);
        }
    }

    // A status line is an answer, whatever follows it; bytes that are not
    // HTTP, or a connection closed at once, are none. No probe outlasts 2 s.
    void anyStatusLineCountsAsAlive_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("alive");
        QTest::newRow("500") << "500" << true;
        QTest::newRow("10 MB body") << "large" << true;
        QTest::newRow("slow endless body") << "stream" << true;
        QTest::newRow("garbage bytes") << "garbage" << false;
        QTest::newRow("closes without an answer") << "close" << false;
    }
    void anyStatusLineCountsAsAlive()
    {
        QFETCH(QString, kind);
        QFETCH(bool, alive);
        FakeHttpServer daemon;
        FakeHttpServer::Route &route = daemon.on("GET", "/");
        if (kind == QLatin1String("500"))
            route.respond(500, "broken", "text/plain");
        else if (kind == QLatin1String("large"))
            route.respond(200, QByteArray(10 * 1024 * 1024, 'x'), "text/plain");
        else if (kind == QLatin1String("stream"))
            route.stream(QList<QByteArray>(1000, QByteArray(4096, 'y')), 200ms, "text/plain");
        else if (kind == QLatin1String("garbage"))
            route.garbage("\x01\x02 not http at all\r\n\r\n");
        else
            route.closeWithoutAnswer();
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        installUnit();
        VoiceDaemonWatchdog watchdog(m_clock->waits());
        watchdog.start();
        // A restart, and so its 30 s wait, is expected only when the answer does not count.
        QVERIFY(reachPause(!alive));
        // The clock never moved, so each verdict came from the answer itself and not from the 2 s
        // probe limit running out.
        QCOMPARE(m_clock->now(), 0s);
        QCOMPARE(watchdog.alive(), alive);
        QCOMPARE(restarts(), alive ? 0 : 1);
    }

    void oneLoopUntilStopped()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/").respond(200, "ok", "text/plain");
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        VoiceDaemonWatchdog watchdog(m_clock->waits());
        watchdog.start();
        // A second start while running adds no loop.
        watchdog.start();
        QVERIFY(watchdog.isRunning());
        QVERIFY(reachPause(false));
        // Starting during the pause does not start a probe either: one request, one pending 30 s
        // wait.
        watchdog.start();
        QTest::qWait(100);
        QCOMPARE(daemon.requests().size(), 1);
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{30s});
        QVERIFY(m_clock->elapse(30s));
        QVERIFY(reachPause(false));
        QCOMPARE(daemon.requests().size(), 2);

        watchdog.stop();
        QVERIFY(!watchdog.isRunning());
        // Stopping drops the pending wait.
        QTRY_VERIFY(m_clock->pending().isEmpty());
        // Ten minutes on the clock after stop bring no probe.
        m_clock->advance(10min);
        QTest::qWait(100);
        QCOMPARE(daemon.requests().size(), 2);

        // Started again after a stop: one new loop.
        watchdog.start();
        QVERIFY(reachPause(false));
        // Starting after a stop runs exactly one new loop.
        QCOMPARE(daemon.requests().size(), 3);
        QCOMPARE(m_clock->pending(), QList<std::chrono::milliseconds>{30s});
    }

    // A service manager that is missing, unusable or failing changes nothing:
    // the next cycles come, and restart again once the cooldown has passed.
    void brokenServiceManagersAreIgnored_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not executable") << "plain";
        QTest::newRow("exits 1") << "fails";
    }
    void brokenServiceManagersAreIgnored()
    {
        QFETCH(QString, tool);
        installUnit();
        if (tool == QLatin1String("missing")) {
            // A path where no file exists.
            TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QDir::homePath() + QStringLiteral("/no/systemctl"));
        } else if (tool == QLatin1String("plain")) {
            const QString path = QDir::homePath() + QStringLiteral("/plain-systemctl");
            // A script the row treats as not executable.
            VoiceFiles::writeFile(path, "#!/bin/sh\nexit 0\n");
            TempHome::overrideEndpoint(Endpoints::serviceManagerTool, path);
        } else {
            m_tools->add(QStringLiteral("systemctl")).printError(QStringLiteral("Failed to restart")).exitWith(1).install();
        }
        StdoutCapture output;
        VoiceDaemonWatchdog watchdog(m_clock->waits());
        watchdog.start();
        // Restart at 0 s, cooldown at 30 s, restart again at 60 s.
        for (bool restart : {true, false, true})
            QVERIFY(nextCycle(restart));
        QVERIFY(m_clock->waitForSleep(30s));
        QVERIFY(!watchdog.alive());
        // Two messages for the two attempts, whatever the tool did with them.
        QCOMPARE(output.text().count(QStringLiteral("[VoiceWatchdog] ")), 2);
        // Only the fake tool records calls, so the count is checked just for that row.
        if (tool == QLatin1String("fails"))
            QCOMPARE(restarts(), 2);
    }
};

// Both watches meet one service manager that never exits: each ends it after
// its 30 s and goes on.
class HungServiceManagerTest : public QObject
{
    Q_OBJECT
private slots:
    void bothWatchesGoOn()
    {
        FakeTools tools;
        tools.add(QStringLiteral("systemctl")).sleepUntilTerminated().install();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemonGone);
        installUnit();
        SteppedWaits watchdogClock;
        SteppedWaits healthClock;
        VoiceRig rig;
        VoiceDaemonWatchdog watchdog(watchdogClock.waits());
        VoiceOutputService voice(rig.layers(), healthClock.waits());

        watchdog.start();
        // The watchdog's first restart.
        QTRY_COMPARE(tools.calls(QStringLiteral("systemctl")).size(), 1);
        // Health-check pauses of 5, 60 and 60 s, after which the test expects the service's own
        // restart and three consecutive fails.
        for (std::chrono::milliseconds pause : {5s, 60s, 60s})
            QVERIFY(healthClock.elapse(pause));
        QTRY_COMPARE(tools.calls(QStringLiteral("systemctl")).size(), 2);
        QCOMPARE(tools.calls(QStringLiteral("systemctl")).constLast(), unitRestart);

        // Both wait on their commands, each under its 30 s limit.
        QTest::qWait(200);
        // Each owner waits on the hung command under its 30 s limit on its own clock.
        QCOMPARE(watchdogClock.pending(), QList<std::chrono::milliseconds>{30s});
        QCOMPARE(healthClock.pending(), QList<std::chrono::milliseconds>{30s});
        QCOMPARE(voice.f5ConsecutiveFails(), 3);

        // The health check's limit passes and its fail count resets to 0; one more 60 s pause adds
        // one fail.
        QVERIFY(healthClock.elapse(30s));
        QTRY_COMPARE(voice.f5ConsecutiveFails(), 0);
        QVERIFY(healthClock.elapse(60s));
        QTRY_COMPARE(voice.f5ConsecutiveFails(), 1);

        // The watchdog's limit ends its command; after the pause the cooldown
        // has passed (30 s of limit, 30 s of pause), so the next cycle asks again.
        QVERIFY(watchdogClock.elapse(30s));
        // Limit plus pause puts the watchdog clock at 60 s, so the cooldown allows a third call.
        QVERIFY(watchdogClock.elapse(30s));
        QTRY_COMPARE(tools.calls(QStringLiteral("systemctl")).size(), 3);
        QCOMPARE(watchdogClock.now(), 60s);
    }
};

DZ_TEST(VoiceDaemonWatchdogTest)
DZ_TEST(HungServiceManagerTest)
#include "tst_VoiceDaemonWatchdog.moc"
