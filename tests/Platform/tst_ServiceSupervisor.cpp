/*
 * Tests ServiceSupervisor, which derives a systemd user unit path from a service label and counts
 * the service as installed when anything exists at that path. Its restart runs the service-manager
 * tool named in the endpoint table with --user restart. SteppedWaits gives a clock that only moves
 * when the test says, so the 30-second limit on the tool can be stepped by hand. cleanup removes
 * the unit folder and restores the tool name after every test and data row, so no row sees another
 * row's files.
 */
#include "support/FakeTools.h"
#include "support/SteppedWaits.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "Platform/ServiceSupervisor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// The unit's file name is this label followed by ".service".
const QString label = QStringLiteral("com.example.some-daemon");

QString unitPath()
{
    // Under the home folder that TempHome provides for the test.
    return QDir::homePath() + QStringLiteral("/config/systemd/user/com.example.some-daemon.service");
}

} // namespace

class ServiceSupervisorTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        QDir(QDir::homePath() + QStringLiteral("/config/systemd")).removeRecursively();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
    }

    // Whatever is at the unit path counts, as it would for the service manager.
    void installedMeansTheUnitPathExists_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("installed");
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("unit file") << "file" << true;
        QTest::newRow("empty unit file") << "empty" << true;
        QTest::newRow("a folder in its place") << "folder" << true;
        QTest::newRow("a unit of another name") << "other" << false;
    }
    void installedMeansTheUnitPathExists()
    {
        QFETCH(QString, kind);
        QFETCH(bool, installed);
        QCOMPARE(ServiceSupervisor::unitFilePath(label), unitPath());
        // The parent folder is created for every row, so the "none" row checks an existing folder
        // that holds no unit.
        QDir().mkpath(QFileInfo(unitPath()).absolutePath());
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(unitPath()));
        } else if (kind != QLatin1String("none")) {
            // The "other" row writes a file with ".bak" appended to the unit path, which must not
            // count.
            QFile file(kind == QLatin1String("other") ? unitPath() + QStringLiteral(".bak") : unitPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The "empty" row leaves a zero-byte file, which still counts as installed.
            if (kind == QLatin1String("file"))
                file.write("[Service]\nExecStart=/bin/true\n");
        }
        QCOMPARE(ServiceSupervisor::isInstalled(label), installed);
    }

    // The tool comes from the endpoint table and is found on PATH by default.
    void restartAsksTheUsersOwnServiceManager()
    {
        FakeTools tools;
        // The tool fails with exit 1 and extra output; restart still returns without reporting
        // anything.
        tools.add(QStringLiteral("systemctl")).printLine(QStringLiteral("lots of output")).exitWith(1).install();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        SteppedWaits clock;
        QCoro::waitFor(ServiceSupervisor::restart(label, clock.waits().watchSleep));
        QCOMPARE(tools.calls(QStringLiteral("systemctl")),
                 (QList<QStringList>{{"--user", "restart", "com.example.some-daemon.service"}}));
        QVERIFY(clock.pending().isEmpty()); // the time limit went with the command
    }

    // A service manager that never exits is ended when its 30 s have passed on
    // the caller's clock, and the call returns.
    void aHungServiceManagerIsEndedAfterThirtySeconds()
    {
        FakeTools tools;
        tools.add(QStringLiteral("systemctl")).sleepUntilTerminated().install();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        SteppedWaits clock;
        bool returned = false;
        // The closure outlives its coroutine, which reads the captures through it.
        const auto body = [&]() -> QCoro::Task<> {
            co_await ServiceSupervisor::restart(label, clock.waits().watchSleep);
            returned = true;
        };
        auto restart = body();
        QTRY_COMPARE(tools.calls(QStringLiteral("systemctl")).size(), 1);
        // Confirms the supervisor asked the caller's clock for a 30 s sleep while the tool is
        // still running.
        QVERIFY(clock.waitForSleep(30s));
        // Real time passes, but the stepped clock does not, so the call must still be waiting.
        QTest::qWait(100);
        QVERIFY(!returned);
        // Moving the clock 30 s ends the sleep; the hung tool is then ended and the call returns.
        QVERIFY(clock.elapse(30s));
        QTRY_VERIFY(returned);
        // The clock stands at exactly 30 s: restart asked for no further wait.
        QCOMPARE(clock.now(), 30s);
    }

    // A missing or unusable tool, or a stop: the call returns and reports nothing.
    void unusableToolsAreIgnored_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not executable") << "plain file";
        QTest::newRow("empty name") << "";
    }
    void unusableToolsAreIgnored()
    {
        QFETCH(QString, tool);
        QString path = tool;
        if (tool == QLatin1String("missing"))
            path = QDir::homePath() + QStringLiteral("/bin/systemctl");
        if (tool == QLatin1String("plain file")) {
            path = QDir::homePath() + QStringLiteral("/systemctl");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A script with a shebang but no execute permission.
            file.write("#!/bin/sh\nexit 0\n");
        }
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, path);
        SteppedWaits clock;
        QCoro::waitFor(ServiceSupervisor::restart(label, clock.waits().watchSleep));
        // The call returned with no sleep left pending on the clock.
        QVERIFY(clock.pending().isEmpty());
    }

    void aStopEndsTheRestartAtOnce()
    {
        FakeTools tools;
        tools.add(QStringLiteral("systemctl")).sleepUntilTerminated().install();
        TempHome::overrideEndpoint(Endpoints::serviceManagerTool, QStringLiteral("systemctl"));
        SteppedWaits clock;
        CancelToken stop;
        bool returned = false;
        const auto body = [&]() -> QCoro::Task<> {
            co_await ServiceSupervisor::restart(label, clock.waits().watchSleep, stop);
            returned = true;
        };
        auto restart = body();
        QTRY_COMPARE(tools.calls(QStringLiteral("systemctl")).size(), 1);
        // The stop comes after the tool has started and while it hangs.
        stop.cancel();
        QTRY_VERIFY(returned);
        // The clock never moved, so the stop ended the restart without waiting out the limit.
        QCOMPARE(clock.now(), 0s);
    }
};

DZ_TEST(ServiceSupervisorTest)
#include "tst_ServiceSupervisor.moc"
