/*
 * Plays real audio with the platform default layers into a private sound server whose default sink
 * is a null sink, records that sink, and judges what was heard by its duration and RMS loudness.
 * RealPlaybackTest covers WAV, MP3 and H.264 MP4 files, a two-sentence stream served by a fake
 * HTTP daemon, broken files that must not hang playAndAwait, and the on-device speech engine.
 * NoSoundServerTest points PULSE_SERVER at a socket path where nothing listens, so the player
 * cannot start and the caller must go on quickly. Files live in one QTemporaryDir per test class,
 * and the reference speech and its length are made once in initTestCase.
 */
#include "support/FakeHttpServer.h"
#include "support/PrivateSoundServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Platform/Endpoints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <QCoro/QCoroTask>

namespace {

// Writes the bytes under the given name in the directory and returns the full path, so a file can
// be made inline where a path is needed.
QString saved(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    VoiceFiles::writeFile(path, bytes);
    return path;
}

// Muxes the speech WAV with ffmpeg's 64x64, 10 fps test pattern into an H.264 video with AAC
// audio; -shortest cuts the output at the shorter input, so its length follows the speech.
QByteArray espeakMp4(const QTemporaryDir &dir, const QString &wav)
{
    const QString mp4 = dir.filePath(QStringLiteral("speech.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x64:rate=10"),
                  QStringLiteral("-i"), wav, QStringLiteral("-shortest"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), mp4});
    // The exit status is not checked; an empty result from the read below is what the caller's
    // size check catches.
    ffmpeg.waitForFinished(60000);
    QFile file(mp4);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The real player on a private sound server whose default output is a null sink.
class RealPlaybackTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PrivateSoundServer>();
        QVERIFY(m_server->isRunning());
        // All playback lands on this null sink, whose output the tests record.
        QVERIFY(m_server->addNullSink(QStringLiteral("speaker"), QStringLiteral("Test speaker")));
        QVERIFY(m_server->setDefaultSink(QStringLiteral("speaker")));
        m_wav = saved(m_dir, QStringLiteral("speech.wav"),
                      VoiceFiles::espeakWav(QStringLiteral("The quick brown fox jumps over the lazy dog.")));
        // Reference length for every format's timing bounds; above 1 s it makes the 0.7 factor a
        // real lower bound.
        m_wavSeconds = PrivateSoundServer::lengthSeconds(m_wav);
        QVERIFY(m_wavSeconds > 1.0);
    }
    void cleanupTestCase() { m_server.reset(); }

    void playsEveryFormatToTheEnd_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("WAV") << "wav";
        QTest::newRow("MP3") << "mp3";
        QTest::newRow("H.264 MP4") << "mp4";
    }
    void playsEveryFormatToTheEnd()
    {
        QFETCH(QString, format);
        QString path = m_wav;
        if (format == QLatin1String("mp3"))
            path = saved(m_dir, QStringLiteral("speech.mp3"),
                         VoiceFiles::espeakMp3(QStringLiteral("The quick brown fox jumps over the lazy dog.")));
        else if (format == QLatin1String("mp4"))
            path = saved(m_dir, QStringLiteral("speech-copy.mp4"), espeakMp4(m_dir, m_wav));
        QVERIFY(QFileInfo(path).size() > 0);

        VoiceOutputService voice(VoiceOutputService::Layers::platformDefault());
        const QString recording = m_dir.filePath(QStringLiteral("heard-%1.wav").arg(format));
        QVERIFY(m_server->startRecording(QStringLiteral("speaker"), recording));
        QElapsedTimer timer;
        timer.start();
        // waitFor runs an event loop until the playAndAwait task completes, so the timer measures
        // the whole play.
        QCoro::waitFor(voice.playAndAwait(path));
        const double seconds = timer.elapsed() / 1000.0;
        // Extra time so the recorder catches the tail before it stops.
        QTest::qWait(300);
        m_server->stopRecording();
        // Lower bound 0.7 times the speech length proves playAndAwait did not return early; the
        // upper bound allows a slow start. For 3 s of speech the play must take between 2.1 s and
        // 20 s.
        QVERIFY2(seconds > m_wavSeconds * 0.7, qPrintable(QString::number(seconds)));
        QVERIFY2(seconds < m_wavSeconds * 5 + 5, qPrintable(QString::number(seconds)));
        const double loudness = PrivateSoundServer::rmsAmplitude(recording);
        // An RMS above 0.005 shows sound reached the sink rather than silence.
        QVERIFY2(loudness > 0.005, qPrintable(QStringLiteral("RMS amplitude %1").arg(loudness)));
    }

    // Sentence after sentence through the real player: both are heard in turn.
    void aTwoSentenceStreamPlaysBoth()
    {
        const QByteArray first = VoiceFiles::espeakWav(QStringLiteral("The first sentence is spoken here."));
        const QByteArray second = VoiceFiles::espeakWav(QStringLiteral("And then the second one follows it."));
        const double firstSeconds = PrivateSoundServer::lengthSeconds(saved(m_dir, QStringLiteral("1.wav"), first));
        const double secondSeconds = PrivateSoundServer::lengthSeconds(saved(m_dir, QStringLiteral("2.wav"), second));
        FakeHttpServer daemon;
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, daemon.baseUrl().toString());
        // Responses queue in order: the first /tts request gets the first sentence, the second
        // gets the second.
        daemon.on("GET", "/tts").respond(200, first, "audio/wav").respond(200, second, "audio/wav");
        // The service's health check asks beside the speech.
        daemon.on("GET", "/healthz").respond(200, "ok", "text/plain");
        // Makes the "designer" voice available for streamSpeakViaF5 below.
        VoiceFiles::installToolchain({QStringLiteral("designer")});

        VoiceOutputService voice(VoiceOutputService::Layers::platformDefault());
        const QString recording = m_dir.filePath(QStringLiteral("stream.wav"));
        QVERIFY(m_server->startRecording(QStringLiteral("speaker"), recording));
        QElapsedTimer timer;
        timer.start();
        voice.streamSpeakViaF5(QStringLiteral("The first sentence is spoken here. And then the second one follows it."),
                               QStringLiteral("designer"));
        // Speaking ending, within 60 s, marks the end of the whole stream.
        QTRY_VERIFY_WITH_TIMEOUT(!voice.isSpeaking(), 60000);
        const double seconds = timer.elapsed() / 1000.0;
        m_server->stopRecording();
        // Two requests: one per sentence.
        QCOMPARE(daemon.requestsTo(QStringLiteral("/tts")).size(), 2);
        // Longer than all of the first sentence plus 70% of the second shows they played in turn;
        // with 2 s and 2.5 s clips the stream must take over 3.75 s.
        QVERIFY2(seconds > firstSeconds + secondSeconds * 0.7, qPrintable(QString::number(seconds)));
        const double loudness = PrivateSoundServer::rmsAmplitude(recording);
        QVERIFY2(loudness > 0.005, qPrintable(QStringLiteral("RMS amplitude %1").arg(loudness)));
        // Clears ~/.claude in the test home so later tests start without it.
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
    }

    void brokenFilesNeverHang_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not audio") << QByteArray("<html><body>nope</body></html>");
        // The literal holds zero bytes, so its length is given explicitly; without it the array
        // would stop at the first zero.
        QTest::newRow("truncated WAV") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    }
    void brokenFilesNeverHang()
    {
        QFETCH(QByteArray, bytes);
        const QString path = saved(m_dir, QStringLiteral("broken.wav"), bytes);
        VoiceOutputService voice(VoiceOutputService::Layers::platformDefault());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(voice.playAndAwait(path));
        // Each broken file must release the caller within 15 s.
        QVERIFY(timer.elapsed() < 15000);
        // Either the player is gone or speaking has stopped.
        QTRY_VERIFY(!voice.hasAudioPlayer() || !voice.isSpeaking());
    }

    void theOnDeviceEngineSpeaksIntoTheSink()
    {
        const std::shared_ptr<SpeechSynthesizer> engine = SpeechSynthesizer::platformDefault();
        if (!engine->isAvailable())
            QSKIP("no on-device speech engine loaded");
        // On a busy machine the recorder can join the sink's monitor after a short
        // phrase has already played, so a silent take is tried again before failing.
        double loudest = -1;
        // Up to three takes, ending once one is loud enough.
        for (int take = 0; take < 3 && loudest <= 0.005; ++take) {
            const QString recording = m_dir.filePath(QStringLiteral("engine-%1.wav").arg(take));
            QVERIFY(m_server->startRecording(QStringLiteral("speaker"), recording));
            // The wait before speaking grows with each take (500, 1000, 1500 ms), giving the
            // recorder longer to join the monitor.
            QTest::qWait(500 * (take + 1));
            QSignalSpy finished(engine.get(), &SpeechSynthesizer::finished);
            // Spoken with no voice chosen, so the engine's default is used.
            engine->speak({QStringLiteral("Hello from the studio."), std::nullopt, 0.96, 1.0, 0.95});
            QVERIFY(finished.wait(30000));
            // One more second lets the tail reach the recording.
            QTest::qWait(1000);
            m_server->stopRecording();
            // Only the loudest take counts, so one good take passes.
            loudest = std::max(loudest, PrivateSoundServer::rmsAmplitude(recording));
        }
        QVERIFY2(loudest > 0.005, qPrintable(QStringLiteral("loudest take: %1").arg(loudest)));
    }

private:
    std::unique_ptr<PrivateSoundServer> m_server;
    QTemporaryDir m_dir;
    QString m_wav;
    double m_wavSeconds = 0;
};

// No sound server at all: the player cannot start and the caller goes on.
class NoSoundServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A unix: socket path inside the temporary directory, where no server runs.
        qputenv("PULSE_SERVER", (m_dir.filePath(QStringLiteral("nobody-listens"))).toUtf8().prepend("unix:"));
    }

    void aFailedStartLetsTheCallerGoOn()
    {
        const QString path = saved(m_dir, QStringLiteral("speech.wav"), VoiceFiles::espeakWav(QStringLiteral("Hello.")));
        VoiceOutputService voice(VoiceOutputService::Layers::platformDefault());
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(voice.playAndAwait(path));
        // Failing to start must let the caller go on within 3 s.
        QVERIFY(timer.elapsed() < 3000);
    }

private:
    QTemporaryDir m_dir;
};

DZ_TEST(RealPlaybackTest)
DZ_TEST(NoSoundServerTest)
#include "tst_RealPlayback.moc"
