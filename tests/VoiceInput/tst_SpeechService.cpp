/*
 * Exercises the speech-to-text service over a scripted recogniser, a WAV file standing in for the
 * microphone, and a sleep controller that the test advances by hand. Each test builds a fresh
 * ScriptedSpeech over a WAV path and starts it. It then feeds partial or final results and errors
 * through the script, and elapses the fake 4.5 s turn-end or 0.3 s start-retry waits so the
 * service's timing runs step by step. Assertions read the listening state, the transcript, the
 * finals collected by the callback and the debug log lines, filtered to those written since the
 * test began. The last test replaces the log folder with a plain file, so it has to run after the
 * others.
 */
#include "support/SpeechTesting.h"

#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"

#include <QDir>
#include <QRegularExpression>

using namespace SpeechTesting;
using namespace std::chrono_literals;

namespace {
// A turn ends after 4.5 s without a new partial; a start is tried again after 0.3 s.
constexpr auto turnEndAfterSilence = 4500ms;
constexpr auto startRetryPause = 300ms;
} // namespace

// The speech service over a scripted recogniser, a WAV standing in for the
// microphone and waits the test ends by hand.
class SpeechServiceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the one-second silent WAV that initTestCase writes once; most tests reuse it as
    // their audio input.
    QString m_silence;

    // Every test file lives inside the temporary directory, so it goes away when the test object
    // is destroyed.
    QString wav(const QString &name) const { return m_dir.filePath(name); }

    // Starting through the harness need not be done on return (a busy input is retried after a
    // pause), so the check polls with QTRY until the service reports listening.
    static void startListening(ScriptedSpeech &speech)
    {
        speech.start();
        QTRY_VERIFY(speech.service->isListening());
    }

private slots:
    void initTestCase()
    {
        m_silence = wav(QStringLiteral("silence.wav"));
        QVERIFY(writeSilence(m_silence, 1.0));
    }

    // Final segments pile up into one turn, and only the silence after the last result ends it.
    // Final "A" gives "A". Partial "B" shows as "A B". Final "B" replaces that partial rather than
    // adding to it, so the delivered text is "A B" and not "A B B".
    void finalSegmentsMakeOneTurn()
    {
        ScriptedSpeech speech(m_silence);
        bool listeningAtCallback = true;
        // Records each delivered text, and whether the service still counted as listening at the
        // moment the callback ran.
        speech.service->start([&](const QString &text) {
            speech.finals << text;
            listeningAtCallback = speech.service->isListening();
        });
        QVERIFY(speech.service->isListening());
        speech.script->result(QStringLiteral("A"), true);
        QTRY_COMPARE(speech.service->transcript(), QStringLiteral("A"));
        // Each final result starts a new recognition task on the still-running input: one task
        // from the start plus one for "A".
        QTRY_COMPARE(speech.script->tasks, 2); // re-armed on the running input
        speech.script->result(QStringLiteral("B"));
        QTRY_COMPARE(speech.service->transcript(), QStringLiteral("A B"));
        speech.script->result(QStringLiteral("B"), true);
        // The second final makes the third task. The input keeps running and nothing is delivered
        // yet, because the turn only ends on silence.
        QTRY_COMPARE(speech.script->tasks, 3);
        QVERIFY(speech.input->isRunning());
        QVERIFY(speech.finals.isEmpty());

        // Only the wait armed by the last result is still running.
        QCOMPARE(speech.sleeps.waiting(turnEndAfterSilence), 1);
        // elapse returns how many waits it released; exactly one fires and delivers the turn.
        QCOMPARE(speech.sleeps.elapse(turnEndAfterSilence), 1);
        QTRY_COMPARE(speech.finals, QStringList{QStringLiteral("A B")});
        // The service has stopped listening by the time the callback runs, and the transcript is
        // cleared after delivery.
        QVERIFY(!listeningAtCallback);
        QCOMPARE(speech.service->transcript(), QString());
        // Nothing is left armed after delivery, so a second elapse releases nothing and no second
        // final appears.
        QCOMPARE(speech.sleeps.elapse(turnEndAfterSilence), 0);
        QCOMPARE(speech.finals.size(), 1);
    }

    // The wait armed at start fires with an empty transcript. The service delivers nothing, keeps
    // listening and arms no new wait until a partial arrives.
    void anEmptyTurnKeepsListeningWithoutATimer()
    {
        ScriptedSpeech speech(m_silence);
        startListening(speech);
        QCOMPARE(speech.sleeps.elapse(turnEndAfterSilence), 1);
        // Gives any queued follow-up work a chance to run, so the checks below see its result.
        QTest::qWait(20);
        QVERIFY(speech.service->isListening());
        QVERIFY(speech.finals.isEmpty());
        QCOMPARE(speech.sleeps.waiting(turnEndAfterSilence), 0);
        speech.script->result(QStringLiteral("later"));
        QTRY_COMPARE(speech.sleeps.waiting(turnEndAfterSilence), 1);
    }

    // Code 216 and a cancellation description like "Request Cancelled" are ignored. Any other
    // error ends listening and becomes lastError.
    void recognizerErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("code 216") << 216 << "Some text" << true;
        QTest::newRow("cancel in the words") << 1 << "Request Cancelled" << true;
        QTest::newRow("anything else") << 1 << "boom" << false;
    }

    // A partial "half" arrives before the error. When the error is ignored, the turn still ends on
    // silence and delivers one final. When it is not, listening stops, the error is logged and the
    // later wait delivers nothing.
    void recognizerErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(bool, ignored);
        ScriptedSpeech speech(m_silence);
        startListening(speech);
        speech.script->result(QStringLiteral("half"));
        speech.script->error(code, description);
        // The wait plus processEvents let the error's queued handling run before the state is
        // read.
        QTest::qWait(20);
        QCoreApplication::processEvents();
        QCOMPARE(speech.service->isListening(), ignored);
        QCOMPARE(speech.service->lastError(), ignored ? std::nullopt : std::optional(description));
        if (!ignored)
            QVERIFY(logMessages().contains(QStringLiteral("recognitionTask error (unexpected): boom")));
        // The return value is not checked; the count of finals below tells which way the turn
        // went.
        speech.sleeps.elapse(turnEndAfterSilence);
        QTRY_COMPARE(speech.finals.size(), ignored ? 1 : 0);
    }

    // Runs twice: once stopping by calling start again while listening (a toggle), once with
    // stop(). Either way the turn ends at once and its callback never runs.
    void stoppingEndsTheTurnWithoutCallback()
    {
        for (const bool byToggle : {true, false}) {
            ScriptedSpeech speech(m_silence);
            startListening(speech);
            // Keeps the old task's handler so a result can be pushed in after the stop, as if it
            // arrived late from the recogniser.
            const SpeechRecognizer::Handler lateHandler = speech.script->handler;
            speech.script->result(QStringLiteral("A"));
            QTRY_COMPARE(speech.service->transcript(), QStringLiteral("A"));
            if (byToggle)
                speech.start();
            else
                speech.service->stop();
            // All three effects hold right after the call returns: not listening, empty
            // transcript, input stopped.
            QVERIFY(!speech.service->isListening());
            QCOMPARE(speech.service->transcript(), QString());
            QVERIFY(!speech.input->isRunning());
            // Results and waits that arrive after the stop change nothing.
            lateHandler(RecognitionResult{QStringLiteral("late"), true}, std::nullopt);
            speech.sleeps.elapse(turnEndAfterSilence);
            QTest::qWait(20);
            QCoreApplication::processEvents();
            QCOMPARE(speech.service->transcript(), QString());
            QVERIFY(speech.finals.isEmpty());
        }
    }

    // The service makes four start attempts. Three failures leave the fourth attempt to succeed;
    // four failures exhaust them and report the busy-engine message.
    void startRetriesABusyInput_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("three failures") << 3;
        QTest::newRow("four failures") << 4;
    }

    // Each failed attempt except the last schedules one 0.3 s pause. With 3 failures the loop
    // releases pauses 1–3 and breaks, and attempt 4 succeeds. With 4 failures the loop also
    // releases three pauses, and attempt 4 fails with no pause after it.
    void startRetriesABusyInput()
    {
        QFETCH(int, failures);
        ScriptedSpeech speech(m_silence, [failures](FileAudioInput &input) { input.failFirstStarts(failures); });
        // The log is shared by all tests, so only lines after this index are examined.
        const int before = int(logMessages().size());
        speech.start();
        for (int wait = 1; wait < 4; ++wait) {
            QTRY_COMPARE(speech.sleeps.waiting(startRetryPause), 1);
            QVERIFY(!speech.service->isListening());
            speech.sleeps.elapse(startRetryPause);
            if (wait == failures)
                break;
        }
        const bool starts = failures < 4;
        QTRY_COMPARE(speech.service->lastError(), starts ? std::nullopt : std::optional(SpeechService::engineBusyMessage));
        QTRY_COMPARE(speech.service->isListening(), starts);
        const QStringList messages = logMessages().mid(before);
        for (int n = 1; n <= failures; ++n)
            QVERIFY(messages.contains(QStringLiteral("audioEngine.start() attempt %1/4 failed: the audio input is busy").arg(n)));
        // Exactly one attempt line per failure; a successful attempt writes none.
        QCOMPARE(countStartingWith(messages, QStringLiteral("audioEngine.start() attempt")), failures);
        QCOMPARE(messages.contains(QStringLiteral("audioEngine started; isRunning=true")), starts);
        QCOMPARE(speech.service->lastError(), starts ? std::nullopt : std::optional(SpeechService::engineBusyMessage));
        QCOMPARE(speech.input->isRunning(), starts);
    }

    // Walks one turn through the debug log: setup lines, the tap's first-buffer lines for each
    // task, the segment accumulation and the submission, plus the line format and the file's
    // permissions.
    void theLogTellsTheWholeTurn()
    {
        ScriptedSpeech speech(m_silence);
        const int before = int(logMessages().size());
        startListening(speech);
        // "audio tap first level" appears once per recognition task: one now, a second after the
        // final result re-arms.
        QTRY_COMPARE(countStartingWith(logMessages().mid(before), QStringLiteral("audio tap first level")), 1);
        const QString spoken = QStringLiteral("the quick brown fox jumps over the lazy dog and then keeps on running far away");
        speech.script->result(spoken, true);
        QTRY_COMPARE(countStartingWith(logMessages().mid(before), QStringLiteral("audio tap first level")), 2);
        speech.sleeps.elapse(turnEndAfterSilence);
        QTRY_COMPARE(speech.finals.size(), 1);

        const QStringList messages = logMessages().mid(before);
        // Expected lines in order, with others allowed between them. The segment text is cut to 50
        // characters in the accumulate line and to 60 in the submit line.
        const QStringList inOrder{
            "=== start() begin ===", "micGranted=true", "speechAuth=3", "recognizer available; locale=en-US",
            "voiceProcessing(AEC) skipped for press-to-talk STT", "inputNode format=16000 Hz, 1 ch, int16",
            "audioEngine started; isRunning=true", "recognitionTask installed (continuous mode); awaiting buffers...",
            "isFinal seg='" + spoken.left(50) + "' → accumulate + re-arm (continuous, no stop)",
            "turn-end (silence 4s) → submit '" + spoken.left(60) + "'"};
        qsizetype at = 0;
        for (const QString &expected : inOrder) {
            // Each search starts at the previous match, so the lines must appear in this order.
            at = messages.indexOf(expected, at);
            QVERIFY2(at >= 0, qPrintable(expected));
        }
        // Each of the two tasks logs its first buffer: 1024 frames of the mono file.
        QCOMPARE(countStartingWith(messages, QStringLiteral("audio tap received first buffer frames=1024 channels=1")), 2);
        QCOMPARE(countStartingWith(messages, QStringLiteral("audio tap input channel rms 0:0.0000")), 2);
        QCOMPARE(messages.count(QStringLiteral("audio tap first level rms=0.00000 speechChannels=1")), 2);
        // A mono input is never downmixed, so no downmix line is written.
        QCOMPARE(countStartingWith(messages, QStringLiteral("audio tap downmix enabled")), 0);

        // Every written line starts with a UTC timestamp such as 2024-01-02T03:04:05Z, a space and
        // then text.
        const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\S"));
        for (const QString &written : logLines())
            QVERIFY2(line.match(written).hasMatch(), qPrintable(written));
        // The log file is readable and writable by its owner only.
        QCOMPARE(fileMode(SpeechService::debugLogPath()), 0600);
    }

    // A one-second stereo file, 44100 frames with channel 0 at 0.5 and channel 1 at 0.25. The tap
    // averages it to mono (0.5 + 0.25) / 2 = 0.375 before the recogniser sees it.
    void twoChannelsAreAveragedIntoOne()
    {
        const QString stereo = wav(QStringLiteral("stereo.wav"));
        QVERIFY(writeWav(stereo, 44100, 2, 44100, [](qsizetype, int channel) { return channel == 0 ? 0.5f : 0.25f; },
                         true));
        ScriptedSpeech speech(stereo);
        const int before = int(logMessages().size());
        startListening(speech);
        QTRY_VERIFY(speech.script->receivedFrames() >= 44100);
        const QStringList messages = logMessages().mid(before);
        QVERIFY(messages.contains(QStringLiteral("audio tap downmix enabled inputChannels=2 speechChannels=1")));
        QVERIFY(messages.contains(QStringLiteral("audio tap input channel rms 0:0.5000 1:0.2500")));
        // The per-channel RMS line reports the input before the downmix; the level line reports
        // the 0.375 mono result.
        QVERIFY(messages.contains(QStringLiteral("audio tap first level rms=0.37500 speechChannels=1")));
        // The file's buffers come first; the input's quiet ones follow.
        const std::vector<AudioBuffer> buffers = speech.script->receivedBuffers();
        // At 1024 frames a buffer, one second at 44100 Hz fills 43 buffers, so the first 40 all
        // come from the file.
        QVERIFY(buffers.size() >= 40);
        for (size_t i = 0; i < 40; ++i) {
            const AudioBuffer &buffer = buffers[i];
            QCOMPARE(buffer.channelCount(), 1);
            QCOMPARE(buffer.sampleRate, 44100.0);
            QCOMPARE(buffer.channels[0].front(), 0.375f);
        }
    }

    // Buffer helpers on a hand-built four-frame stereo buffer. RMS is reported per channel to four
    // decimals, and the level is 0.5 here, not the 0.375 of the downmix. A buffer with no frames,
    // or a default one, has no speech buffer, reads "unavailable" and has level 0.
    void bufferRoutines()
    {
        AudioBuffer two;
        two.sampleRate = 48000;
        two.frameLength = 4;
        two.channels = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f}};
        QCOMPARE(SpeechService::channelRMSLine(two), QStringLiteral("0:0.5000 1:0.2500"));
        QCOMPARE(SpeechService::rmsLevel(two), 0.5);
        const std::optional<AudioBuffer> mono = SpeechService::makeSpeechBuffer(two);
        QVERIFY(mono);
        QCOMPARE(mono->channels, (std::vector<std::vector<float>>{{0.375f, 0.375f, 0.375f, 0.375f}}));

        AudioBuffer empty = two;
        empty.frameLength = 0;
        QVERIFY(!SpeechService::makeSpeechBuffer(empty));
        QCOMPARE(SpeechService::channelRMSLine(empty), QStringLiteral("unavailable"));
        QCOMPARE(SpeechService::rmsLevel(empty), 0.0);
        QCOMPARE(SpeechService::channelRMSLine(AudioBuffer{}), QStringLiteral("unavailable"));
    }

    // A broken header and a file with no frames fail every start attempt; eight channels and
    // unusual sample rates still start.
    void awkwardFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("starts");
        QTest::newRow("broken header") << "broken" << false;
        QTest::newRow("no frames") << "empty" << false;
        QTest::newRow("eight channels") << "8ch" << true;
        QTest::newRow("8 kHz") << "8k" << true;
        QTest::newRow("96 kHz") << "96k" << true;
    }

    void awkwardFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, starts);
        const QString path = wav(kind + QStringLiteral(".wav"));
        // A sine of amplitude 0.3 advancing 0.05 radians per frame, the same on every channel.
        const auto tone = [](qsizetype frame, int) { return float(0.3 * std::sin(double(frame) * 0.05)); };
        if (kind == QStringLiteral("broken")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The format chunk claims 16 bytes and holds 4.
            file.write(QByteArray("RIFF") + QByteArray::fromHex("10000000") + "WAVEfmt " + QByteArray::fromHex("1000000001000100"));
        } else if (kind == QStringLiteral("empty")) {
            QVERIFY(writeWav(path, 16000, 1, 0, tone));
        } else {
            // 8k and 96k pick their rate and everything else uses 16 kHz. Each file holds half a
            // second (rate / 2 frames), with eight channels only for 8ch.
            const int rate = kind == QStringLiteral("8k") ? 8000 : kind == QStringLiteral("96k") ? 96000 : 16000;
            QVERIFY(writeWav(path, rate, kind == QStringLiteral("8ch") ? 8 : 1, rate / 2, tone));
        }
        ScriptedSpeech speech(path);
        const int before = int(logMessages().size());
        speech.start();
        // Only files that cannot start go through retries: three 0.3 s pauses lead to the fourth
        // and final attempt.
        for (int wait = 0; wait < 3 && !starts; ++wait) {
            QTRY_COMPARE(speech.sleeps.waiting(startRetryPause), 1);
            speech.sleeps.elapse(startRetryPause);
        }
        QTRY_COMPARE(speech.service->isListening(), starts);
        if (starts) {
            QTRY_VERIFY(speech.script->receivedFrames() > 0);
        } else {
            QTRY_COMPARE(speech.service->lastError(), std::optional(SpeechService::engineBusyMessage));
            const QStringList messages = logMessages().mid(before);
            // The last attempt's log line names the file and why it was refused.
            QVERIFY(messages.contains(QStringLiteral("audioEngine.start() attempt 4/4 failed: ") + path
                                      + (kind == QStringLiteral("empty") ? QStringLiteral(" holds no audio")
                                                                         : QStringLiteral(" has a broken format chunk"))));
        }
    }

    // 600 final segments of five words each. Every final re-arms a task, giving 1 + 600 = 601
    // tasks, and the silence delivers all 3000 words as one final.
    void aLongTurnIsDeliveredWhole()
    {
        ScriptedSpeech speech(m_silence);
        startListening(speech);
        const QString segment = QStringLiteral("one two three four five");
        for (int i = 0; i < 600; ++i) {
            speech.script->result(segment, true);
            // Lets each result be handled before the next is pushed.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(speech.script->tasks, 601);
        speech.sleeps.elapse(turnEndAfterSilence);
        QTRY_COMPARE(speech.finals.size(), 1);
        QCOMPARE(speech.finals.front().split(QLatin1Char(' ')).size(), 3000);
    }

    void permissionsAtLaunch()
    {
        // Blocks on the coroutine until both permission requests answer; the harness grants both.
        const std::pair<bool, bool> answer = QCoro::waitFor(SpeechService::requestAllPermissionsAtLaunch());
        QCOMPARE(answer, std::pair(true, true));
        QVERIFY(logMessages().contains(QStringLiteral("requestAllPermissionsAtLaunch · mic=true speech=true speechStatus=3")));
    }

    // Last: it takes the log's folder away.
    void aLogThatCannotBeWrittenLosesLinesOnly()
    {
        // Deletes the app-support folder and puts an empty plain file at its path, so the log's
        // folder cannot be created there.
        const QString folder = AppPaths::appSupport();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedSpeech speech(m_silence);
        startListening(speech);
        // Recognition and delivery go on unchanged; only log lines are lost.
        speech.script->result(QStringLiteral("still heard"));
        QTRY_COMPARE(speech.service->transcript(), QStringLiteral("still heard"));
        speech.sleeps.elapse(turnEndAfterSilence);
        QTRY_COMPARE(speech.finals, QStringList{QStringLiteral("still heard")});
        // The blocking file is still a file, so the service did not replace it with a folder.
        QVERIFY(QFileInfo(folder).isFile());
        // Removes the blocker so later runs can create the folder again.
        QFile::remove(folder);
    }
};

DZ_TEST(SpeechServiceTest)
#include "tst_SpeechService.moc"
