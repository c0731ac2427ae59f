/*
 * Tests AudioListenService, which records a clip and hands the file to a listening script. The
 * reply is the text the script prints between ANALYSIS and END markers, or a fixed message when
 * there is none or a step fails. AudioListenServiceTest drives the service over a fake recorder.
 * Its shared RecorderLog takes failures and delays and keeps the paths started, and fake engine
 * scripts sit in the temporary home. RealRecorderTest runs the platform recorder against a sound
 * server of its own, covering the container written, the file mode, the bounded stop and the
 * reasons given when recording cannot start. Both point TMPDIR at a folder of their own first.
 */
#include "support/FileAssertions.h"
#include "support/ListenTesting.h"
#include "support/PrivateSoundServer.h"
#include "support/SpeechTesting.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "VoiceInput/AudioListenService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ListenTesting;

namespace {

// A file that cannot be opened reads as empty, so a missing file compares like an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With executable false it writes a plain marker file, such as the gate the fake scripts wait for.
void writeExecutable(const QString &path, const QByteArray &text, bool executable = true)
{
    writeFile(path, text, executable);
}

} // namespace

// The recorder over a fake microphone and fake listening scripts in the
// temporary home; the recordings in a temporary folder of the test's own.
class AudioListenServiceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    // The log is shared with the service made in init, so tests can set failures and delays and
    // read the started paths after handing it over.
    std::shared_ptr<RecorderLog> m_recorder;
    std::unique_ptr<AudioListenService> m_service;

    static QString home(const QString &relative) { return inHome(relative); }

    // It returns an empty path if the service does not listen within 5 s. Otherwise it takes the
    // newest started path and asks for the stop. The phase is read right after the stop request,
    // while the script is still running, and the wait for the reply is capped at 60 s.
    QString recordAndStop(QString *reply, QString *phaseWhileRunning = nullptr)
    {
        m_service->start();
        if (!QTest::qWaitFor([&] { return m_service->isListening(); }, 5000))
            return {};
        const QString recording = m_recorder->started.constLast();
        bool done = false;
        stopAndStore(m_service.get(), reply, &done);
        if (phaseWhileRunning)
            *phaseWhileRunning = m_service->phase();
        // The callers check what the run left behind.
        (void)QTest::qWaitFor([&] { return done; }, 60000);
        return recording;
    }

private slots:
    // This runs before any test, so temporary files made through TMPDIR land in this test's own
    // folder.
    void initTestCase() { qputenv("TMPDIR", m_tmp.path().toUtf8()); }

    // Each test function gets a new log and service, so the started list begins empty and earlier
    // failure settings do not carry over.
    void init()
    {
        m_recorder = std::make_shared<RecorderLog>();
        auto log = m_recorder;
        m_service = makeService(log);
    }

    // The reply is the first ANALYSIS…END pair, trimmed. A missing END or a blank analysis gives
    // savedText on exit 0 and snagText on exit 1. An END that comes only before ANALYSIS does not
    // count. Invalid UTF-8 with exit 1 gives snagText. One trailing byte that begins an unfinished
    // multi-byte character makes the whole output unusable, so the reply is savedText, not "ok".
    void theScriptsOutputBecomesTheReply_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reply");
        const QString saved = AudioListenService::savedText;
        const QString snag = AudioListenService::snagText;
        QTest::newRow("analysis") << QByteArray("x\n===ANALYSIS===\n  It was jazz.  \n===END===\nbye\n") << 0
                                  << "It was jazz.";
        QTest::newRow("no end, exit 0") << QByteArray("===ANALYSIS===\nno end\n") << 0 << saved;
        QTest::newRow("no end, exit 1") << QByteArray("===ANALYSIS===\nno end\n") << 1 << snag;
        QTest::newRow("blank analysis") << QByteArray("===ANALYSIS===\n   \n===END===\n") << 0 << saved;
        QTest::newRow("end only before") << QByteArray("===END===\n===ANALYSIS===\nx\n") << 0 << saved;
        QTest::newRow("repeated markers") << QByteArray("===ANALYSIS===\nfirst\n===END===\n===ANALYSIS===\nsecond\n===END===\n")
                                          << 0 << "first";
        QTest::newRow("not UTF-8") << QByteArray("===ANALYSIS===\n\xff\xfe\n===END===\n") << 1 << snag;
        QTest::newRow("cut-off character") << QByteArray("===ANALYSIS===\nok\n===END===\n\xc3") << 0 << saved;
    }

    void theScriptsOutputBecomesTheReply()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(QString, reply);
        // The fake script leaves args.txt and seen.txt in the home, and the checks below read
        // them.
        installEngine(output, exitCode);
        QString answer, phase;
        const QString recording = recordAndStop(&answer, &phase);
        QVERIFY(!recording.isEmpty());
        QCOMPARE(answer, reply);
        // While the script runs, the phase is workingPhase. It goes back to empty once the reply
        // is stored.
        QCOMPARE(phase, AudioListenService::workingPhase);
        QCOMPARE(m_service->phase(), QString());
        QVERIFY(!m_service->isListening());

        const QStringList arguments = QString::fromUtf8(readAll(home("args.txt"))).split('\n', Qt::SkipEmptyParts);
        // The expected arguments are the script path, the recording path, and then fixed model and
        // title options.
        QCOMPARE(arguments, (QStringList{AudioListenService::scriptPath(), recording, "--model", "small", "--title",
                                         "Live mic clip"}));
        QCOMPARE(readAll(home("seen.txt")), QByteArray("present\n"));
        QCOMPARE(QFileInfo(recording).absolutePath(), AudioListenService::recordingFolder());
        // The file name is o-listen- followed by a lowercase UUID with the .m4a suffix.
        QVERIFY(QFileInfo(recording).fileName().contains(
            QRegularExpression("^o-listen-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.m4a$")));
        // The folder is owner-only (0700), and after a successful run the recording is deleted.
        QCOMPARE(fileMode(AudioListenService::recordingFolder()), 0700);
        QVERIFY(!QFile::exists(recording));
    }

    void errorsAndMarkersOnStandardErrorCount()
    {
        // Markers printed only to standard error are still found, so both streams are read.
        installEngine("", 0, "echo '===ANALYSIS===' >&2\necho 'from stderr' >&2\necho '===END===' >&2\n");
        QString answer;
        recordAndStop(&answer);
        QCOMPARE(answer, QStringLiteral("from stderr"));
    }

    void longOutputIsReadToItsEnd()
    {
        // 50 MB of x before the markers proves the output is read to its end and not cut at some
        // buffer size.
        installEngine("===ANALYSIS===\nafter 50 MB\n===END===\n", 0,
                      "head -c 50000000 /dev/zero | tr '\\000' 'x'\necho\n");
        QString answer;
        recordAndStop(&answer);
        QCOMPARE(answer, QStringLiteral("after 50 MB"));
    }

    void anEngineNotSetUpKeepsTheRecording_data()
    {
        QTest::addColumn<bool>("interpreterExecutable");
        QTest::addColumn<bool>("scriptPresent");
        QTest::newRow("interpreter not executable") << false << true;
        QTest::newRow("script missing") << true << false;
    }

    void anEngineNotSetUpKeepsTheRecording()
    {
        QFETCH(bool, interpreterExecutable);
        QFETCH(bool, scriptPresent);
        installEngine("===ANALYSIS===\nno\n===END===\n", 0);
        if (!interpreterExecutable)
            QFile(home(".claude/data/audio-venv/bin/python3")).setPermissions(QFileDevice::ReadOwner);
        if (!scriptPresent)
            QFile::remove(home(".claude/bin/listen-and-remember.py"));
        QString answer;
        const QString recording = recordAndStop(&answer);
        // The script never runs, since args.txt is absent. The recording stays owner-only (0600)
        // for later use, and the test removes it itself.
        QCOMPARE(answer, QStringLiteral("I'd love to, but my listening engine isn't set up on this machine yet — I "
                                        "need the Whisper pipeline at ")
                             + AppPaths::home() + QStringLiteral("/.claude/bin/listen-and-remember.py."));
        QVERIFY(!QFile::exists(home("args.txt")));
        QVERIFY(QFile::exists(recording));
        QCOMPARE(fileMode(recording), 0600);
        QCOMPARE(m_service->phase(), QString());
        QFile::remove(recording);
    }

    void anInterpreterThatCannotLaunch()
    {
        installEngine("", 0);
        // The interpreter's first line names a program that does not exist, so the launch fails.
        // The reply adds a non-empty reason to the fixed prefix, and the recording is deleted.
        writeExecutable(home(".claude/data/audio-venv/bin/python3"), "#!/no/such/program\n");
        QString answer;
        const QString recording = recordAndStop(&answer);
        QVERIFY2(answer.startsWith(QStringLiteral("I couldn't start listening: ")), qPrintable(answer));
        QVERIFY(answer.size() > QStringLiteral("I couldn't start listening: ").size());
        QVERIFY(!QFile::exists(recording));
    }

    void stopWithoutARecording()
    {
        installEngine("", 0);
        bool done = false;
        QString answer;
        // A stop with nothing recorded gives noAudioText and runs no script.
        stopAndStore(m_service.get(), &answer, &done);
        QTRY_VERIFY(done);
        QCOMPARE(answer, AudioListenService::noAudioText);
        QVERIFY(!QFile::exists(home("args.txt")));

        // A recorder that does not start leaves the service idle and no file.
        m_recorder->failure = QStringLiteral("no audio input device");
        QSignalSpy phases(m_service.get(), &AudioListenService::phaseChanged);
        m_service->start();
        QTest::qWait(50);
        QVERIFY(!m_service->isListening());
        QCOMPARE(m_service->lastError(), QStringLiteral("Listening couldn't start: no audio input device"));
        // A failed start emits no phase change and leaves no file in the recording folder.
        QCOMPARE(phases.count(), 0);
        QCOMPARE(QDir(AudioListenService::recordingFolder()).entryList(QDir::Files), QStringList());
    }

    // The pane shows why a start failed until a recording runs.
    void aStartThatFailsSaysWhy()
    {
        m_recorder->failure = QStringLiteral("no microphone");
        QSignalSpy errors(m_service.get(), &AudioListenService::lastErrorChanged);
        m_service->start();
        QTRY_COMPARE(m_service->lastError(), QStringLiteral("Listening couldn't start: no microphone"));
        QVERIFY(!m_service->isListening());
        m_recorder->failure.reset();
        m_service->start();
        QTRY_VERIFY(m_service->isListening());
        QCOMPARE(m_service->lastError(), QString());
        // Two changes: one sets the error when the start fails, and one clears it when the later
        // start succeeds.
        QCOMPARE(errors.count(), 2);
        QString answer;
        // This ends the recording that is still running, so the next test starts from an idle
        // service.
        recordAndStopRunning(&answer);
    }

    void anUnfinishedRecordingIsDroppedWithItsReason()
    {
        installEngine("===ANALYSIS===\nnever\n===END===\n", 0);
        // This reason is passed into the reply with a full stop added. Both the recording and the
        // script run are skipped.
        m_recorder->stopFailure = QStringLiteral("the recorder did not finish within 5 seconds, so it was ended");
        QString answer;
        const QString recording = recordAndStop(&answer);
        QCOMPARE(answer, QStringLiteral("I couldn't finish the recording: the recorder did not finish within 5 "
                                        "seconds, so it was ended."));
        QVERIFY(!QFile::exists(recording));
        QVERIFY(!QFile::exists(home("args.txt")));
        QCOMPARE(m_service->phase(), QString());
    }

    // While a recording is finished the service no longer listens: a tap
    // then starts a new one, and the finished file keeps its own reply.
    void aTapWhileTheFileIsFinishedStartsANewRecording()
    {
        installEngine("===ANALYSIS===\nfirst\n===END===\n", 0);
        // The stop takes 800 ms, which leaves time to start a second recording while the first is
        // still being finished.
        m_recorder->stopTakes = std::chrono::milliseconds(800);
        m_service->start();
        QTRY_VERIFY(m_service->isListening());
        bool done = false;
        QString answer;
        stopAndStore(m_service.get(), &answer, &done);
        QVERIFY(!m_service->isListening());
        QCOMPARE(m_service->phase(), AudioListenService::workingPhase);
        m_service->start();
        QTRY_VERIFY(m_service->isListening());
        QCOMPARE(m_recorder->started.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(answer, QStringLiteral("first"));
        const QStringList arguments = QString::fromUtf8(readAll(home("args.txt"))).split('\n', Qt::SkipEmptyParts);
        // The script got the first path as its second argument, while the second file still exists
        // because it is still recording.
        QCOMPARE(arguments.value(1), m_recorder->started[0]);
        QVERIFY(QFile::exists(m_recorder->started[1]));
        QVERIFY(m_service->isListening());
        m_recorder->stopTakes = {};
        QString second;
        recordAndStopRunning(&second);
        // The reply is "first" again because the same fake script answers every run.
        QCOMPARE(second, QStringLiteral("first"));
    }

    void aNewRecordingWhileTheScriptRuns()
    {
        // The script waits for a gate, so the first run is still going.
        installEngine("===ANALYSIS===\nfirst\n===END===\n", 0,
                      "while [ ! -f \"$HOME/gate\" ]; do sleep 0.05; done\n");
        m_service->start();
        QTRY_VERIFY(m_service->isListening());
        m_service->start(); // recording already: nothing new
        QCOMPARE(m_recorder->started.size(), 1);
        bool done = false;
        QString answer;
        stopAndStore(m_service.get(), &answer, &done);
        // args.txt appears only once the script is running, so the second start below happens
        // while it waits on the gate.
        QTRY_VERIFY(QFile::exists(home("args.txt")));
        QCOMPARE(m_service->phase(), AudioListenService::workingPhase);
        m_service->start();
        QTRY_VERIFY(m_service->isListening());
        QCOMPARE(m_recorder->started.size(), 2);
        QVERIFY(m_recorder->started[0] != m_recorder->started[1]);
        QCOMPARE(m_service->phase(), AudioListenService::listeningPhase);
        // Creating the gate file ends the script's wait loop, so the first run can finish.
        writeExecutable(home("gate"), "", false);
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(answer, QStringLiteral("first"));
        QVERIFY(!QFile::exists(m_recorder->started[0]));
        QVERIFY(QFile::exists(m_recorder->started[1]));
        QVERIFY(m_service->isListening());
        QCOMPARE(m_service->phase(), AudioListenService::listeningPhase);
        QFile::remove(home("gate"));
        QString second;
        recordAndStopRunning(&second);
        QCOMPARE(second, QStringLiteral("first"));
    }

private:
    void recordAndStopRunning(QString *reply)
    {
        // Writes the gate first, so a script that waits on it finishes. The wait for the reply is
        // capped at 20 s.
        writeExecutable(home("gate"), "", false);
        bool done = false;
        stopAndStore(m_service.get(), reply, &done);
        // The callers check what the run left behind.
        (void)QTest::qWaitFor([&] { return done; }, 20000);
    }
};

// The real recorder on a sound server of the test's own, whose microphone
// plays an espeak-ng recording.
class RealRecorderTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;

private slots:
    void initTestCase() { qputenv("TMPDIR", m_tmp.path().toUtf8()); }

    void aRecordingReachesTheScriptAsMpeg4()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        const QString wav = m_tmp.filePath(QStringLiteral("room.wav"));
        QVERIFY(SpeechTesting::speakToWav(wav, {QStringLiteral("there is music playing in the room")}, 0.2, 0.2));
        QVERIFY(server.addPipeSource(QStringLiteral("room"), wav));
        QVERIFY(server.setDefaultSource(QStringLiteral("room")));
        // The script copies the clip's first 12 bytes and its byte size into the home. "ftyp" at
        // offset 4 marks an MPEG-4 container, and over 1000 bytes shows audio was captured.
        installEngine("===ANALYSIS===\nheard it\n===END===\n", 0,
                      "head -c 12 \"$2\" > \"$HOME/head.bin\"\nstat -c %s \"$2\" > \"$HOME/size.txt\"\n");
        AudioListenService listen;
        listen.start();
        QTRY_VERIFY_WITH_TIMEOUT(listen.isListening(), 15000);
        QCOMPARE(listen.phase(), AudioListenService::listeningPhase);
        // Records about 1.5 s of the played speech before the stop.
        QTest::qWait(1500);
        bool done = false;
        QString reply;
        stopAndStore(&listen, &reply, &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(reply, QStringLiteral("heard it"));
        QCOMPARE(readAll(inHome("head.bin")).mid(4, 4), QByteArray("ftyp"));
        QVERIFY(readAll(inHome("size.txt")).trimmed().toLongLong() > 1000);
    }

    // The file is the one asked for, private from its start; a tool that will
    // not finish it is ended at the bound and the stop says so.
    void aStopIsBoundedAndTheFileIsPrivate()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        QVERIFY(server.addNullSource(QStringLiteral("mic"), QStringLiteral("Microphone")));
        QVERIFY(server.setDefaultSource(QStringLiteral("mic")));
        const QString path = m_tmp.filePath(QStringLiteral("clip.m4a"));
        {
            const std::unique_ptr<AudioRecorder> recorder = AudioRecorder::platformDefault();
            // start and stop yield no value on success and a reason otherwise.
            const std::optional<QString> notStarted = QCoro::waitFor(recorder->start(path));
            QVERIFY2(!notStarted, qPrintable(notStarted.value_or(QString())));
            // The file is already owner-only (0600) while recording is still running.
            QCOMPARE(fileMode(path), 0600);
            QTest::qWait(500);
            const std::optional<QString> unfinished = QCoro::waitFor(recorder->stop());
            QVERIFY2(!unfinished, qPrintable(unfinished.value_or(QString())));
            QCOMPARE(readAll(path).mid(4, 4), QByteArray("ftyp"));
            // No stray file with an added .mp4 suffix is left beside the clip.
            QVERIFY(!QFile::exists(path + QStringLiteral(".mp4")));
        }

        // Lists the inputs as the real tool does, then records without end.
        const QString stubborn = m_tmp.filePath(QStringLiteral("stubborn/ffmpeg"));
        writeExecutable(stubborn, "#!/bin/sh\n"
                                  "if [ \"$2\" = -sources ]; then echo '* mic [Microphone] (none)'; exit 0; fi\n"
                                  "echo progress=continue\n"
                                  "exec sleep 600\n");
        // Points the recorder at the stub. The last line of this test puts the default ffmpeg
        // back, so later tests use the real tool.
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, stubborn);
        const std::unique_ptr<AudioRecorder> recorder = AudioRecorder::platformDefault();
        QVERIFY(!QCoro::waitFor(recorder->start(path)));
        QElapsedTimer clock;
        clock.start();
        // The stop gives up at its 5-second bound and says so. The elapsed time is checked to be
        // at least about that long and well under 25 s.
        QCOMPARE(QCoro::waitFor(recorder->stop()),
                 std::optional<QString>("the recorder did not finish within 5 seconds, so it was ended"));
        QVERIFY2(clock.elapsed() >= 4900 && clock.elapsed() < 25000, qPrintable(QString::number(clock.elapsed())));
        // pgrep exits with 1 when nothing matches, so this waits until the stub's process is gone.
        QTRY_VERIFY(QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-f"), stubborn}) == 1);
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, QStringLiteral("ffmpeg"));
    }

    // Qt's own recorder waited for ever on an input its device list still
    // named after the server had dropped it; this one asks the server as it
    // is now and says why it cannot record.
    void aVanishedInputIsRefusedNotWaitedFor()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        QVERIFY(server.addNullSource(QStringLiteral("mic"), QStringLiteral("Microphone")));
        QVERIFY(server.setDefaultSource(QStringLiteral("mic")));
        // Unloading the module removes the microphone after it was made the default, so only the
        // server's current state knows it is gone.
        QVERIFY(server.unloadModule(QStringLiteral("module-null-source")));
        const std::unique_ptr<AudioRecorder> recorder = AudioRecorder::platformDefault();
        const QString path = m_tmp.filePath(QStringLiteral("gone.m4a"));
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> reason = QCoro::waitFor(recorder->start(path));
        // The refusal must come within 15 s, give a "no microphone: " reason, and leave no file
        // behind.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(reason && reason->startsWith(QStringLiteral("no microphone: ")), qPrintable(reason.value_or("")));
        QVERIFY(!QFile::exists(path));
    }

    void aMissingToolIsAReason()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        QVERIFY(server.addNullSource(QStringLiteral("mic"), QStringLiteral("Microphone")));
        QVERIFY(server.setDefaultSource(QStringLiteral("mic")));
        // A tool name that cannot be found gives its own reason. The endpoint is reset afterwards.
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, QStringLiteral("no-such-ffmpeg"));
        const std::unique_ptr<AudioRecorder> recorder = AudioRecorder::platformDefault();
        const std::optional<QString> reason = QCoro::waitFor(recorder->start(m_tmp.filePath(QStringLiteral("none.m4a"))));
        QCOMPARE(reason.value_or(QString()), QStringLiteral("the `ffmpeg` tool is not installed"));
        TempHome::overrideEndpoint(Endpoints::ffmpegTool, QStringLiteral("ffmpeg"));
    }
};

DZ_TEST(AudioListenServiceTest)
DZ_TEST(RealRecorderTest)
#include "tst_AudioListenService.moc"
