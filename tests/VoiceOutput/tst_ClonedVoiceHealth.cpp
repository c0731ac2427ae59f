/*
 * Tests the daemon health watch inside VoiceOutputService. A SteppedWaits clock is moved by the
 * test, a fake systemctl records each call, and fake daemons answer /healthz as each row scripts.
 * The cases cover a restart after repeated failures, silence while neither a unit nor a voice
 * sample exists, a single ready announcement, recovery, malformed or missing answers, which tier
 * owns the label, and the watch ending with its service. init points the daemon at a closed port,
 * so a test without its own fake sees only failed probes.
 */
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/SteppedWaits.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Core/KeychainHelper.h"
#include "Platform/Endpoints.h"
#include "Platform/ServiceSupervisor.h"
#include "VoiceOutput/VoiceDaemonWatchdog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// No fake listens here, so a probe sent to it fails.
const QString closedPort = QStringLiteral("http://127.0.0.1:9");
// The exact arguments the restart must pass to the service-manager tool.
const QStringList restartArguments{"--user", "restart", "com.zoruviz.f5-daemon.service"};

} // namespace

// The voice output's own watch over the cloned-voice daemon, on a clock the
// test moves: a probe 5 s after creation, then 60 s after each probe ended;
// the third failure in a row restarts the daemon.
class ClonedVoiceHealthTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTools> m_tools;
    // Recreated per test, so its requested pauses and current time start from zero.
    std::unique_ptr<SteppedWaits> m_clock;
    // One rig serves every test; each service is built from its layers and the current clock's
    // waits.
    VoiceRig m_rig;

    std::unique_ptr<VoiceOutputService> makeService()
    {
        return std::make_unique<VoiceOutputService>(m_rig.layers(), m_clock->waits());
    }
    // Counts every recorded systemctl call, so any call at all counts as a restart.
    int restarts() const { return int(m_tools->calls(QStringLiteral("systemctl")).size()); }

private slots:
    void init()
    {
        m_tools = std::make_unique<FakeTools>();
        m_tools->add(QStringLiteral("systemctl")).install();
        // The service-manager endpoint names the fake tool, so the restart runs it instead of the
        // real one.
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, closedPort);
        m_clock = std::make_unique<SteppedWaits>();
        // The cloned voice speaks the next reply: the toolchain and the
        // companion's sample, no cloud key.
        VoiceFiles::installToolchain({QStringLiteral("companion")});
    }
    void cleanup()
    {
        // Removes any cloud key a row stored, so the next test's tier order starts without it.
        KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount);
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
        m_clock.reset();
        m_tools.reset();
    }

    // A daemon that is absent and one that answers 500 must both count as failures.
    void failingDaemonIsRestartedAfterThreeProbes_data()
    {
        QTest::addColumn<bool>("answers500");
        QTest::newRow("down from the start") << false;
        QTest::newRow("answering 500") << true;
    }
    void failingDaemonIsRestartedAfterThreeProbes()
    {
        QFETCH(bool, answers500);
        FakeHttpServer daemon;
        if (answers500) {
            daemon.on("GET", "/healthz").respond(500, "not ready", "text/plain");
            TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        }
        StdoutCapture output;
        QElapsedTimer real;
        real.start();
        const auto voice = makeService();
        // Before the first probe the label belongs to the local cloned tier.
        QCOMPARE(voice->activeTierLabel(), QStringLiteral("F5-TTS cloned · local"));

        QVERIFY(m_clock->elapse(5s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · probing (1/3 fails)"));
        QCOMPARE(voice->f5ConsecutiveFails(), 1);
        QVERIFY(!voice->f5DaemonReady());
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · probing (2/3 fails)"));
        QCOMPARE(restarts(), 0);
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · restarting daemon…"));
        QTRY_COMPARE(restarts(), 1);
        QCOMPARE(m_tools->calls(QStringLiteral("systemctl")).constFirst(), restartArguments);
        // The restart resets the failure count, so the next failure is counted as 1/3 again.
        QTRY_COMPARE(voice->f5ConsecutiveFails(), 0);
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · probing (1/3 fails)"));
        QCOMPARE(restarts(), 1);
        // Waiting until the watch sleeps again, so its list of requested pauses is complete.
        QVERIFY(m_clock->waitForSleep(60s));

        // Each pause follows the end of the probe before it: 5 s, then the
        // probe under its 4 s limit, then 60 s; the restart under its 30 s.
        QCOMPARE(m_clock->requested(), (QList<std::chrono::milliseconds>{5s, 4s, 60s, 4s, 60s, 4s, 30s, 60s, 4s, 60s}));
        // 5 + 60 + 60 + 60 = 185 s. The 4 s probe limits and the 30 s restart limit were
        // requested, but the clock never reached them because each probe and the restart ended
        // first.
        QCOMPARE(m_clock->now(), 185s);
        // Minutes of the watch pass in moments of the test's own time.
        QVERIFY2(real.elapsed() < 5000, qPrintable(QString::number(real.elapsed())));
        if (answers500) {
            // Probes at 5, 65, 125 and 185 s, never two open at once.
            QCOMPARE(daemon.requestsTo(QStringLiteral("/healthz")).size(), 4);
            QCOMPARE(daemon.peakOpenRequests(), 1);
            QVERIFY(daemon.unexpected().isEmpty());
        }
        // Only one stdout line names the unit, and it carries the [F5Health] prefix.
        const QStringList lines = output.text().split(QLatin1Char('\n')).filter(QStringLiteral("com.zoruviz.f5-daemon"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().startsWith(QStringLiteral("[F5Health] ")), qPrintable(lines.constFirst()));
    }

    // A machine with neither the daemon's unit nor a cloned voice: the watch
    // asks nothing and restarts nothing, round after round, until one exists.
    void quietWithoutTheDaemonOrAClonedVoice_data()
    {
        QTest::addColumn<bool>("unitAppears");
        QTest::newRow("then a unit") << true;
        QTest::newRow("then a voice sample") << false;
    }
    // With .claude removed and no unit file, 5 s plus four 60 s rounds (245 s) pass with no probe
    // and no label change. Once either the unit or a designer sample appears, the next round
    // probes and counts one failure.
    void quietWithoutTheDaemonOrAClonedVoice()
    {
        QFETCH(bool, unitAppears);
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
        const QString unit = ServiceSupervisor::unitFilePath(VoiceDaemonWatchdog::daemonLabel);
        QVERIFY(!QFileInfo::exists(unit));
        FakeHttpServer daemon;
        daemon.on("GET", "/healthz").respond(500, "not ready", "text/plain");
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        const auto voice = makeService();
        const QString label = voice->activeTierLabel();

        QVERIFY(m_clock->elapse(5s));
        for (int round = 0; round < 4; ++round)
            QVERIFY(m_clock->elapse(60s));
        QVERIFY(m_clock->waitForSleep(60s));
        QCOMPARE(daemon.requests().size(), 0);
        QCOMPARE(restarts(), 0);
        QCOMPARE(voice->activeTierLabel(), label);
        QCOMPARE(voice->f5ConsecutiveFails(), 0);

        if (unitAppears)
            VoiceFiles::writeFile(unit, "[Service]\nExecStart=/bin/true\n");
        else
            VoiceFiles::writeFile(VoiceOutputService::referenceSamplePath(QStringLiteral("designer")), "RIFF");
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(daemon.requests().size(), 1);
        QTRY_COMPARE(voice->f5ConsecutiveFails(), 1);
        // The unit file is removed, so later tests start without it.
        QFile::remove(unit);
    }

    // Four successful probes change the label and readiness only once each, and never overlap.
    void readyDaemonIsAnnouncedOnce()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/healthz").respond(200, "ok", "text/plain");
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        const auto voice = makeService();
        QSignalSpy labels(voice.get(), &VoiceOutputService::activeTierLabelChanged);
        QSignalSpy ready(voice.get(), &VoiceOutputService::f5DaemonReadyChanged);

        QVERIFY(m_clock->elapse(5s));
        QTRY_VERIFY(voice->f5DaemonReady());
        QCOMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · ready"));
        for (int probe = 2; probe <= 4; ++probe) {
            QVERIFY(m_clock->elapse(60s));
            QTRY_COMPARE(daemon.requestsTo(QStringLiteral("/healthz")).size(), probe);
        }
        QVERIFY(m_clock->waitForSleep(60s));
        QCOMPARE(labels.size(), 1);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(voice->f5ConsecutiveFails(), 0);
        QCOMPARE(restarts(), 0);
        QCOMPARE(daemon.peakOpenRequests(), 1);
        QCOMPARE(daemon.requests().constFirst().method, QByteArray("GET"));
    }

    // A 503 and then a 200: one failure, then ready with the count reset to zero.
    void daemonThatComesBackIsReadyAgain()
    {
        FakeHttpServer daemon;
        daemon.on("GET", "/healthz").respond(503, "starting", "text/plain").respond(200, "ok", "text/plain");
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        const auto voice = makeService();
        QVERIFY(m_clock->elapse(5s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · probing (1/3 fails)"));
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · ready"));
        QVERIFY(voice->f5DaemonReady());
        QCOMPARE(voice->f5ConsecutiveFails(), 0);
    }

    // Broken answers fail the probe by themselves; one that never comes fails
    // it when the 4 s limit has passed on the watch's clock, never later.
    void brokenAnswersFailTheProbe_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::chrono::milliseconds>("failsAt");
        // A malformed, closed or oversized answer fails the probe at the 5 s probe itself; a
        // silent one fails only at 9 s, which is 5 s plus the 4 s limit.
        QTest::newRow("garbage bytes") << "garbage" << std::chrono::milliseconds(5s);
        QTest::newRow("closes without an answer") << "close" << std::chrono::milliseconds(5s);
        QTest::newRow("10 MB body") << "large" << std::chrono::milliseconds(5s);
        QTest::newRow("accepts and never answers") << "silent" << std::chrono::milliseconds(9s);
    }
    void brokenAnswersFailTheProbe()
    {
        QFETCH(QString, kind);
        QFETCH(std::chrono::milliseconds, failsAt);
        FakeHttpServer daemon;
        FakeHttpServer::Route &route = daemon.on("GET", "/healthz");
        if (kind == QLatin1String("garbage"))
            route.garbage("\x01\x02 not http at all\r\n\r\n");
        else if (kind == QLatin1String("close"))
            route.closeWithoutAnswer();
        else if (kind == QLatin1String("large"))
            route.respond(200, QByteArray(10 * 1024 * 1024, 'x'), "text/plain");
        else
            route.neverAnswer();
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        const auto voice = makeService();
        QVERIFY(m_clock->elapse(5s));
        // After the silent request arrives and 50 ms of real time pass, nothing has failed yet;
        // the limit expires only when the clock moves 4 s.
        if (kind == QLatin1String("silent")) {
            QTRY_COMPARE(daemon.requests().size(), 1);
            QTest::qWait(50);
            QCOMPARE(voice->f5ConsecutiveFails(), 0);
            QVERIFY(m_clock->elapse(4s));
        }
        QTRY_COMPARE(voice->f5ConsecutiveFails(), 1);
        QCOMPARE(m_clock->now(), failsAt);
        QVERIFY(!voice->f5DaemonReady());
        QCOMPARE(voice->activeTierLabel(), QStringLiteral("Cloned voice · probing (1/3 fails)"));
    }

    // The watch writes the label only while the cloned voice would speak the
    // next reply; otherwise the tier that spoke keeps it. Failures still count
    // and the restart still comes.
    void labelIsLeftToTheTierThatSpeaks_data()
    {
        QTest::addColumn<bool>("toolchain");
        QTest::addColumn<bool>("cloudKey");
        QTest::newRow("no cloned voice, the daemon installed") << false << false;
        QTest::newRow("a cloud voice ahead of it") << true << true;
    }
    // In one row the daemon unit exists but no clone toolchain does; in the other a cloud key
    // outranks the clone voice. Either way, failures and the restart happen while the label keeps
    // what the speaking tier wrote.
    void labelIsLeftToTheTierThatSpeaks()
    {
        QFETCH(bool, toolchain);
        QFETCH(bool, cloudKey);
        const QString unit = ServiceSupervisor::unitFilePath(VoiceDaemonWatchdog::daemonLabel);
        if (!toolchain) {
            QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
            QVERIFY(VoiceFiles::writeFile(unit, "[Service]\n"));
        }
        const auto removeUnit = qScopeGuard([&] { QFile::remove(unit); });
        if (cloudKey)
            QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        // Marks the on-device synthesizer as available, so the first row's reply can be spoken by
        // it.
        m_rig.synthesizer->available = true;
        const auto voice = makeService();

        if (!cloudKey) {
            // A reply spoken by the on-device engine, then a failed probe.
            voice->speak(QStringLiteral("Hello there."), std::nullopt, std::nullopt, true);
            QCOMPARE(voice->activeTierLabel(), QStringLiteral("On-device voice · flite"));
        }
        const QString spoken = voice->activeTierLabel();
        QVERIFY(m_clock->elapse(5s));
        QTRY_COMPARE(voice->f5ConsecutiveFails(), 1);
        QCOMPARE(voice->activeTierLabel(), spoken);
        QVERIFY(m_clock->elapse(60s));
        QVERIFY(m_clock->elapse(60s));
        QTRY_COMPARE(restarts(), 1);
        QTRY_COMPARE(voice->f5ConsecutiveFails(), 0);
        QCOMPARE(voice->activeTierLabel(), spoken);
    }

    // A service that goes ends its watch, also in the middle of a pause.
    void aServiceThatGoesEndsItsWatch()
    {
        // The service is destroyed while the watch sleeps its 60 s pause; the clock must then hold
        // no pending wait.
        auto voice = makeService();
        QVERIFY(m_clock->elapse(5s));
        QVERIFY(m_clock->waitForSleep(60s));
        voice.reset();
        QTRY_VERIFY(m_clock->pending().isEmpty());
    }
};

DZ_TEST(ClonedVoiceHealthTest)
#include "tst_ClonedVoiceHealth.moc"
