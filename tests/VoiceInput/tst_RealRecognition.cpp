/*
 * Runs the speech service end to end against real PocketSphinx, which decodes WAV files written by
 * the SpeechTesting helpers. A second class points the sound server at a socket that does not
 * exist. RealSpeech wires a SpeechService to a FileAudioInput and a PocketSphinxRecognizer and
 * collects each final text that toggleListen's callback receives. initTestCase writes a small JSGF
 * grammar so most results can be compared exactly; one test uses the open model instead. When a
 * test fails, cleanup prints the log lines written since init.
 */
#include "support/SpeechTesting.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "VoiceInput/AudioListenService.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace SpeechTesting;

namespace {

// A speech service over real PocketSphinx, hearing a WAV as fast as it
// decodes, or in real time where the pauses between phrases matter.
struct RealSpeech
{
    std::unique_ptr<SpeechService> service;
    // One entry for each final the service delivers.
    QStringList finals;

    RealSpeech(const QString &wav, const PocketSphinxRecognizer::Model &model,
               FileAudioInput::Pace pace = FileAudioInput::Pace::asFastAsConsumed)
    {
        SpeechService::Layers layers;
        // Each call makes a new FileAudioInput on the same file at the chosen pace.
        layers.makeInput = [wav, pace] { return std::make_unique<FileAudioInput>(wav, pace); };
        // The recognizer factory ignores its string argument and always builds from the captured
        // model.
        layers.makeRecognizer = [model](const QString &) { return std::make_unique<PocketSphinxRecognizer>(model); };
        layers.permissions = std::make_shared<SpeechPermissions>();
        service = std::make_unique<SpeechService>(layers);
    }
    void start()
    {
        service->toggleListen([this](const QString &text) { finals << text; });
    }
};

} // namespace

// PocketSphinx with Debian's en-us model hears espeak-ng; nothing recorded is
// kept with the sources.
class RealRecognitionTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The Debian en-us model; initTestCase adds the grammar file to it.
    PocketSphinxRecognizer::Model m_grammar = PocketSphinxRecognizer::Model::debianEnUs();

    // Size of the shared log when a test begins, so cleanup prints only that test's lines.
    qsizetype m_logStart = 0;

private slots:
    void init() { m_logStart = logLines().size(); }
    // The speech log says how far a failed run got, with its times.
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "speech log:\n" + logLines().mid(m_logStart).join(QLatin1Char('\n'));
    }

    void initTestCase()
    {
        // If the model files are absent this fails, and no test in the class runs.
        QVERIFY(PocketSphinxRecognizer::Model::debianEnUs().filesExist());
        m_grammar.grammarFile = m_dir.filePath(QStringLiteral("phrases.gram"));
        // Against this grammar, each decoded segment can only be one of these four phrases.
        writeFile(m_grammar.grammarFile, "#JSGF V1.0;\ngrammar phrases;\npublic <phrase> = hello world | "
                                         "good morning | make it blue | paint it red;\n");
    }

    void aGrammarHearsThePhrase()
    {
        const QString wav = m_dir.filePath(QStringLiteral("hello.wav"));
        QVERIFY(speakToWav(wav, {QStringLiteral("hello world")}, 0.5, 6));
        RealSpeech speech(wav, m_grammar);
        speech.start();
        QTRY_VERIFY(speech.service->isListening());
        // Up to 30 s for decoding; the exact list also proves nothing else was heard.
        QTRY_COMPARE_WITH_TIMEOUT(speech.finals, QStringList{QStringLiteral("hello world")}, 30000);
        QTest::qWait(500);
        QCOMPARE(speech.finals.size(), 1);
        // A half-second wait would catch a late second final; the service has stopped listening by
        // itself after the one final.
        QVERIFY(!speech.service->isListening());
    }

    void twoPhrasesMakeTwoSegments()
    {
        const QString wav = m_dir.filePath(QStringLiteral("two.wav"));
        QVERIFY(speakToWav(wav, {QStringLiteral("hello world"), QStringLiteral("good morning")}, 0.5, 6, 1.5));
        const int before = int(logMessages().size());
        // Audio that reaches a segment after its end is not heard again, so
        // the pause must pass as it would at a microphone.
        RealSpeech speech(wav, m_grammar, FileAudioInput::Pace::realTime);
        speech.start();
        QTRY_COMPARE_WITH_TIMEOUT(speech.finals.size(), 1, 40000);
        // Both phrases come back as one final joined by a space, though the log shows two final
        // segments.
        QCOMPARE(speech.finals.front(), QStringLiteral("hello world good morning"));
        QCOMPARE(countStartingWith(logMessages().mid(before), QStringLiteral("isFinal seg=")), 2);
    }

    void openDictationHearsSomething()
    {
        const QString wav = m_dir.filePath(QStringLiteral("dictation.wav"));
        QVERIFY(speakToWav(wav, {QStringLiteral("hello world")}, 0.5, 6));
        RealSpeech speech(wav, PocketSphinxRecognizer::Model::debianEnUs());
        speech.start();
        // The open model's wording can't be predicted, so only a non-empty final is required,
        // within 60 s.
        QTRY_COMPARE_WITH_TIMEOUT(speech.finals.size(), 1, 60000);
        QVERIFY(!speech.finals.front().trimmed().isEmpty());
        QTest::qWait(500);
        QCOMPARE(speech.finals.size(), 1);
    }

    // The input runs before the task starts; a phrase that passes in that
    // moment must still be heard.
    void audioBeforeTheTaskStartsIsHeard()
    {
        const QString wav = m_dir.filePath(QStringLiteral("early.wav"));
        QVERIFY(speakToWav(wav, {QStringLiteral("good morning")}, 0.5, 2));
        PocketSphinxRecognizer recognizer(m_grammar);
        const std::shared_ptr<RecognitionRequest> request = recognizer.makeRequest();
        FileAudioInput input(wav);
        input.installTap(SpeechService::tapBufferFrames,
                         [request](const AudioBuffer &buffer) { request->append(buffer); });
        QCOMPARE(input.start(), std::nullopt);
        // The whole file has been played into the request before any task exists.
        QTRY_VERIFY_WITH_TIMEOUT(input.finishedPlaying(), 30000);

        const auto finals = std::make_shared<QStringList>();
        // The text is posted to this object so finals changes on the test's thread; finals is
        // shared so the callback never refers to a destroyed local.
        const auto task = recognizer.startTask(request, [this, finals](std::optional<RecognitionResult> result,
                                                                       std::optional<RecognitionError>) {
            if (result && result->isFinal)
                QMetaObject::invokeMethod(this, [finals, text = result->text] { *finals << text; });
        });
        QTRY_COMPARE_WITH_TIMEOUT(*finals, QStringList{QStringLiteral("good morning")}, 30000);
        // The audio is ended and the input stopped only after the check, while task is still alive
        // in this scope.
        request->endAudio();
        input.stop();
    }

    void aMissingModelLeavesTheServiceIdle()
    {
        PocketSphinxRecognizer::Model missing = PocketSphinxRecognizer::Model::debianEnUs();
        // Only the acoustic model path is broken, so the service must report
        // recognizerUnavailableMessage and stay idle.
        missing.acousticModel = m_dir.filePath(QStringLiteral("no-model"));
        const QString wav = m_dir.filePath(QStringLiteral("quiet.wav"));
        QVERIFY(writeSilence(wav, 0.5));
        RealSpeech speech(wav, missing);
        speech.start();
        QTRY_COMPARE(speech.service->lastError(), std::optional(SpeechService::recognizerUnavailableMessage));
        QVERIFY(!speech.service->isListening());
    }

    void minutesOfNoiseStayOneUtteranceAtATime()
    {
        // Three minutes of loud noise, decoded as fast as possible.
        const QString wav = m_dir.filePath(QStringLiteral("noise.wav"));
        // 16000 Hz mono for 16000×180 frames, which is 180 s of uniform noise in [-0.3, 0.3).
        QVERIFY(writeWav(wav, 16000, 1, 16000 * 180, [](qsizetype, int) {
            return float(QRandomGenerator::global()->generateDouble() * 0.6 - 0.3);
        }));
        RealSpeech speech(wav, m_grammar);
        speech.start();
        QTRY_VERIFY(speech.service->isListening());
        QTest::qWait(3000);
        // After 3 s the service is either still listening or has delivered a final.
        QVERIFY(speech.service->isListening() || !speech.finals.isEmpty());
        // An explicit stop must end listening even in the middle of the noise.
        speech.service->stop();
        QVERIFY(!speech.service->isListening());
    }
};

// No sound server, no device: the real input fails every start.
class NoInputDeviceTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The address is a socket path inside the empty temporary directory, so no sound server
    // answers.
    void initTestCase() { qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_dir.filePath("none")).toUtf8()); }

    // With no device, retrying cannot help: one attempt, and the user is told
    // there is no microphone rather than to tap again.
    void everyStartFails()
    {
        // The recognizer is scripted; only the device input is real.
        auto script = std::make_shared<RecognizerScript>();
        SpeechService::Layers layers;
        layers.makeInput = [] { return makeDeviceAudioInput(); };
        layers.makeRecognizer = [script](const QString &) { return std::make_unique<ScriptedRecognizer>(script); };
        layers.permissions = std::make_shared<SpeechPermissions>();
        SpeechService service(layers);
        const int before = int(logMessages().size());
        service.toggleListen([](const QString &) {});
        QTRY_COMPARE_WITH_TIMEOUT(service.lastError(), std::optional(SpeechService::noMicrophoneMessage), 10000);
        QVERIFY(!service.isListening());
        const QStringList messages = logMessages().mid(before);
        QVERIFY2(messages.contains(QStringLiteral("audioEngine.start() attempt 1/4 failed: no audio input device")),
                 qPrintable(messages.join('\n')));
        QVERIFY2(!messages.contains(QStringLiteral("audioEngine.start() attempt 2/4 failed: no audio input device")),
                 qPrintable(messages.join('\n')));
    }

    void listeningStaysIdle()
    {
        qputenv("TMPDIR", m_dir.path().toUtf8());
        AudioListenService listen;
        QSignalSpy phases(&listen, &AudioListenService::phaseChanged);
        listen.start();
        QTest::qWait(1000);
        QVERIFY(!listen.isListening());
        // No phaseChanged at all: the service never leaves its first phase.
        QCOMPARE(phases.count(), 0);
        // The failed start leaves no file in the recording folder.
        QCOMPARE(QDir(AudioListenService::recordingFolder()).entryList(QDir::Files), QStringList());
    }
};

DZ_TEST(RealRecognitionTest)
DZ_TEST(NoInputDeviceTest)
#include "tst_RealRecognition.moc"
