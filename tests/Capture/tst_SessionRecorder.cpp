/*
 * Tests SessionRecorder, which runs an ffmpeg child to record the X display into a dated file
 * under ~/Movies, with sound when a PulseAudio socket is present. It ends the child by writing q
 * to its input and interrupts it after a delay if it keeps running. Most cases point the ffmpeg
 * endpoint at a shell script that logs its arguments and what it reads, so the exact command line
 * and the stop sequence are checked without recording. Progress appears as "[Remember]" lines on
 * stdout, which remembered() filters from a capture. init and cleanup set the environment and make
 * sure no child outlives a case.
 */
#include "support/PatientWaits.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Capture/SessionRecorder.h"
#include "Platform/Endpoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A stand-in `ffmpeg` that writes its arguments one a line, then what it
// reads and the interrupts it gets to its journal. "obeys" ends on "q",
// "ignores" keeps running until interrupted, "dies" ends at once.
QString writeFakeRecorder(const QString &folder, const QString &mode)
{
    const QString path = folder + QStringLiteral("/ffmpeg");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // arg replaces each %1 with the mode, while printf's %s is not a numbered marker and stays.
    // The script saves its arguments one per line and logs each character it reads to the journal.
    // Its INT trap logs SIGINT and exits with 255.
    script.write(QString::fromUtf8(R"SH(#!/bin/bash
here="$(dirname "$0")"
printf '%s\n' "$@" > "$here/arguments"
trap 'echo SIGINT >> "$here/journal"; exit 255' INT
[ "%1" = dies ] && exit 3
while IFS= read -r -n1 c; do
  echo "read $c" >> "$here/journal"
  [ "$c" = q ] && [ "%1" = obeys ] && exit 0
  [ "$c" = q ] && while true; do sleep 0.05; done
done
)SH").arg(mode).toUtf8());
    script.close();
    // Without the owner's execute bit the recorder could not run the script.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    return path;
}

QString remembered(StdoutCapture &capture)
{
    QStringList lines;
    // Only the recorder's "[Remember] " lines are kept, so other output does not disturb the
    // comparisons.
    for (const QString &line : capture.text().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("[Remember] ")))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString expectedFile()
{
    // The fixed clock of 2025-03-01 09:30 yields this file name.
    return QDir::homePath() + QStringLiteral("/Movies/DazerorSessions/session-2025-03-01-093000.mov");
}

QStringList fullArguments(const QString &display)
{
    // Grabs the display at 30 frames a second with the pointer drawn, takes sound from the default
    // PulseAudio source, and encodes H.264 video with AAC sound at 160k; -y lets ffmpeg overwrite
    // its output.
    return {"-y", "-f", "x11grab", "-framerate", "30", "-draw_mouse", "1", "-i", display,
            "-f", "pulse", "-i", "default", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-b:a", "160k", expectedFile()};
}

} // namespace

class SessionRecorderTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_bin = std::make_unique<QTemporaryDir>();
        m_runtime = std::make_unique<QTemporaryDir>();
        // Any display name will do here, since the script never opens it. With PULSE_SERVER unset
        // and XDG_RUNTIME_DIR pointing at an empty folder, no sound server is found unless a case
        // creates pulse/native there.
        qputenv("DISPLAY", ":42");
        qunsetenv("PULSE_SERVER");
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
        m_recorder = std::make_unique<SessionRecorder>();
        m_recorder->setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30)); });
        // 300 ms keeps the interrupt cases short.
        m_recorder->setInterruptDelay(300ms);
    }
    void cleanup()
    {
        // A child still running ends before the next case.
        m_recorder->stop();
        // The children are QProcess objects owned by the recorder; waiting until none is left
        // means the script has exited before its temporary folders go.
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());
        m_recorder.reset();
        // Restores the real display captured in initTestCase, which runs before any init.
        qputenv("DISPLAY", m_display);
    }
    void initTestCase() { m_display = qgetenv("DISPLAY"); }

    void recordsWithSoundAndStopsWithQ()
    {
        QVERIFY(QDir().mkpath(m_runtime->path() + QStringLiteral("/pulse")));
        // An empty pulse/native file under the runtime folder is enough for the recorder to add
        // sound.
        writeFile(m_runtime->path() + QStringLiteral("/pulse/native"), "");
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeFakeRecorder(m_bin->path(), "obeys"));
        StdoutCapture out;
        m_recorder->start();
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(m_recorder->lastFile(), expectedFile());
        // The script writes its arguments file once it has started, so this wait also covers the
        // process start.
        QTRY_COMPARE_WITH_TIMEOUT(arguments(), fullArguments(":42"), 30000);
        m_recorder->start(); // already recording: no second child
        QCOMPARE(m_recorder->findChildren<QProcess *>().size(), 1);

        m_recorder->stop();
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(m_recorder->lastFile(), expectedFile());
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());
        QTest::qWait(500); // past the interrupt's delay: an ended child gets none
        // Only the q was read: the script exited on it, so no SIGINT reached it.
        QCOMPARE(journal(), QStringLiteral("read q\n"));
        QCOMPARE(remembered(out), QStringLiteral("[Remember] recording → %1\n[Remember] stopped → %1").arg(expectedFile()));

        StdoutCapture idle;
        // Stopping while idle prints nothing.
        m_recorder->stop();
        QCOMPARE(remembered(idle), QString());
    }

    void recordsTheScreenOnlyWithoutASoundServer()
    {
        // The bin folder goes first on PATH and the endpoint is a bare name, so the tool is found
        // through PATH.
        qputenv("PATH", (m_bin->path() + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
        writeFakeRecorder(m_bin->path(), "obeys");
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, QStringLiteral("ffmpeg"));
        StdoutCapture out;
        m_recorder->start();
        QVERIFY(m_recorder->isRecording());
        QStringList screenOnly = fullArguments(":42");
        // Removes "-f pulse -i default" at index 9, and then the four audio codec arguments,
        // leaving the screen-only command.
        screenOnly.remove(9, 4);
        screenOnly.remove(screenOnly.indexOf("-c:a"), 4);
        QTRY_COMPARE_WITH_TIMEOUT(arguments(), screenOnly, 30000);
        QVERIFY(remembered(out).startsWith(QStringLiteral("[Remember] no sound server — recording the screen only\n")));
    }

    // The tool overwrites what it is given, so no recording is given a name
    // a file or the recording before it already holds.
    void aRecordingInTheSameSecondGetsItsOwnFile()
    {
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeFakeRecorder(m_bin->path(), "obeys"));
        m_recorder->start();
        QCOMPARE(m_recorder->lastFile(), expectedFile());
        // Both children write the one arguments file: the first must have
        // written it before the second starts, or it may overwrite the second's.
        QTRY_COMPARE_WITH_TIMEOUT(arguments().value(arguments().size() - 1), expectedFile(), 30000);
        m_recorder->stop();
        m_recorder->start();
        // Same second and same base name, so the second recording gets the -2 suffix.
        const QString second = QString(expectedFile()).replace(".mov", "-2.mov");
        QCOMPARE(m_recorder->lastFile(), second);
        QTRY_COMPARE_WITH_TIMEOUT(arguments().value(arguments().size() - 1), second, 30000);
        m_recorder->stop();
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());

        // Another recorder, as after a restart, meets the first one's movie.
        writeFile(expectedFile(), "a movie");
        writeFile(second, "another movie");
        m_recorder = std::make_unique<SessionRecorder>();
        m_recorder->setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30)); });
        m_recorder->start();
        // A new recorder, finding both names already on disk, moves on to -3 and leaves the first
        // movie's contents untouched.
        QCOMPARE(m_recorder->lastFile(), QString(expectedFile()).replace(".mov", "-3.mov"));
        QCOMPARE(readFile(expectedFile()), QByteArray("a movie"));
        m_recorder->stop();
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());
        QFile::remove(expectedFile());
        QFile::remove(second);
    }

    void aChildThatIgnoresQIsInterrupted()
    {
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeFakeRecorder(m_bin->path(), "ignores"));
        m_recorder->start();
        QTRY_VERIFY(QFileInfo::exists(m_bin->path() + QStringLiteral("/arguments")));
        m_recorder->stop();
        // The script reads q and then sleeps; after the 300 ms interrupt delay it receives SIGINT,
        // which its trap writes to the journal.
        QTRY_COMPARE(journal(), QStringLiteral("read q\nSIGINT\n"));
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());
    }

    void aChildThatEndsByItselfEndsTheRecording()
    {
        // In the "dies" mode the script exits with code 3 before reading anything.
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeFakeRecorder(m_bin->path(), "dies"));
        StdoutCapture out;
        m_recorder->start();
        QTRY_VERIFY(!m_recorder->isRecording());
        QCOMPARE(m_recorder->lastFile(), expectedFile());
        // The exit code is reported with the file name, and lastFile keeps the path.
        QVERIFY(remembered(out).endsWith(QStringLiteral("[Remember] ffmpeg exited (3) → ") + expectedFile()));
        // It may start again.
        m_recorder->start();
        QTRY_VERIFY(!m_recorder->isRecording());
    }

    void refusesWhatCannotRecord_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<QString>("line");
        // A bare name missing from PATH and an absolute path that does not exist both give "not
        // found".
        QTest::newRow("no tool on PATH") << "no-such-ffmpeg" << QByteArray(":42") << false
                                         << "[Remember] ffmpeg not found at no-such-ffmpeg";
        QTest::newRow("no tool at the path") << "/nowhere/ffmpeg" << QByteArray(":42") << false
                                             << "[Remember] ffmpeg not found at /nowhere/ffmpeg";
        // The empty display is unset below, and start refuses to run without an X display.
        QTest::newRow("no X display") << "fake" << QByteArray() << false << "[Remember] start failed: no X display";
        // A folder given as the tool, or a plain file at ~/Movies so the session folder cannot be
        // made, both fail with a message whose detail the test leaves open.
        QTest::newRow("the tool is a folder") << "folder" << QByteArray(":42") << false << "[Remember] start failed: ";
        QTest::newRow("a file where the folder goes") << "fake" << QByteArray(":42") << true
                                                      << "[Remember] start failed: ";
    }
    void refusesWhatCannotRecord()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, display);
        QFETCH(bool, blockFolder);
        QFETCH(QString, line);
        if (tool == QStringLiteral("fake"))
            tool = writeFakeRecorder(m_bin->path(), "obeys");
        if (tool == QStringLiteral("folder"))
            tool = m_bin->path();
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, tool);
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        if (blockFolder) {
            QDir(QDir::homePath() + QStringLiteral("/Movies")).removeRecursively();
            writeFile(QDir::homePath() + QStringLiteral("/Movies"), "a file");
        }
        StdoutCapture out;
        m_recorder->start();
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(m_recorder->lastFile(), QString());
        const QString said = remembered(out);
        // No "recording →" line may appear: the recorder must never claim to be recording.
        QVERIFY2(said.contains(line) && !said.contains(QStringLiteral("recording →")), qPrintable(said));
        QTRY_VERIFY(m_recorder->findChildren<QProcess *>().isEmpty());
        if (blockFolder)
            QFile::remove(QDir::homePath() + QStringLiteral("/Movies"));
    }

    // The real ffmpeg on the test's own X display, with no sound server.
    void theRealToolMakesAnH264Movie()
    {
        // m_display holds the display the tests were started with; without one the real tool has
        // nothing to grab.
        if (m_display.isEmpty())
            QSKIP("no X display");
        qputenv("DISPLAY", m_display);
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, QStringLiteral("ffmpeg"));
        // Real clock and the real default interrupt delay, so the real ffmpeg gets its normal time
        // to finish the file after q.
        m_recorder->setClock(&QDateTime::currentDateTime);
        m_recorder->setInterruptDelay(SessionRecorder::interruptDelay);
        m_recorder->start();
        QVERIFY(m_recorder->isRecording());
        const QString movie = m_recorder->lastFile();
        // A loaded machine may take a while before the first frame is written.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(movie).size() > 0; }, 30000));
        // One more second of frames before stopping.
        QTest::qWait(1000);
        m_recorder->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->findChildren<QProcess *>().isEmpty(), 30000);
        QVERIFY(QFileInfo(movie).size() > 0);
        QProcess probe;
        // ffprobe prints only the first video stream's codec name, which must be h264.
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=codec_name", "-of", "csv=p=0", movie});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("h264"));
    }

private:
    QStringList arguments() const
    {
        QFile file(m_bin->path() + QStringLiteral("/arguments"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A missing file gives an empty list; empty parts are skipped, so the trailing line feed
        // adds no entry.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString journal() const
    {
        QFile file(m_bin->path() + QStringLiteral("/journal"));
        // Empty when the script has not written its journal yet.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QByteArray m_display;
    std::unique_ptr<QTemporaryDir> m_bin;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<SessionRecorder> m_recorder;
};
DZ_TEST(SessionRecorderTest)

// The studio quitting while a recording runs.
class SessionRecorderAtQuitTest : public QObject
{
    Q_OBJECT
private slots:
    void quittingSendsQ()
    {
        QTemporaryDir bin;
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, writeFakeRecorder(bin.path(), "obeys"));
        // A display is set only if the environment has none, so start gets past its display check.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", ":42");
        SessionRecorder recorder;
        recorder.start();
        QVERIFY(recorder.isRecording());
        QTRY_VERIFY(QFileInfo::exists(bin.path() + QStringLiteral("/arguments")));
        // The quit is queued before exec, so the event loop starts and then stops as it would at a
        // real quit; the recorder must stop its child on the way out.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!recorder.isRecording());
        QFile journal(bin.path() + QStringLiteral("/journal"));
        // The script writes its journal after reading, which can happen after exec returns, so
        // this waits for the file.
        QTRY_VERIFY(journal.exists());
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // Only q was read: quitting ends the child with q, not with an interrupt.
        QCOMPARE(journal.readAll(), QByteArray("read q\n"));
    }
};
DZ_TEST(SessionRecorderAtQuitTest)

#include "tst_SessionRecorder.moc"
