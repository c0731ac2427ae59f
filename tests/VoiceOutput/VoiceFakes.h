/*
 * Fakes for each layer under VoiceOutputService, plus helpers that produce real speech files. The
 * player fakes record the files they open and let a test end or fail playback. The synthesizer
 * fake records utterances and emits its signals on demand, while the voice fakes return
 * configurable lists and answers. ManualWaits turns sleeps into instant, recorded steps on its own
 * clock. VoiceRig holds every fake in a shared pointer and builds the service over them, and
 * VoiceFiles renders audio with espeak-ng and ffmpeg or lays down the cloned-voice toolchain files
 * under the home directory.
 */
#pragma once

#include "Platform/AudioPlayer.h"
#include "Platform/PersonalVoice.h"
#include "Platform/SystemVoices.h"
#include "Platform/VoiceWaits.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

// A player that plays nothing. It remembers every file it opened (with the
// bytes, since private copies go after playback) and ends when told to, or by
// itself after a moment when `autoFinish` is set.
class FakeAudioPlayer : public AudioPlayer
{
public:
    // The factory copies these flags in at open; play returns startSucceeds, and only a successful
    // start counts as playing.
    bool startSucceeds = true;
    bool autoFinish = false;
    bool playing = false;
    bool stopped = false;

    bool play() override
    {
        playing = startSucceeds;
        // The timer is tied to this player, so it is dropped if the player is destroyed first;
        // play always returns before finished is emitted.
        if (playing && autoFinish)
            QTimer::singleShot(1, this, [this] { end(); });
        return startSucceeds;
    }
    void stop() override
    {
        stopped = true;
        playing = false;
    }
    void setVolume(float value) override { volume = value; }
    // Emits finished only while playing, so a second end, or an end after stop or a decode
    // failure, emits nothing.
    void end()
    {
        if (!playing)
            return;
        playing = false;
        emit finished();
    }
    // Emits decodeError whether or not the player was playing.
    void failDecoding()
    {
        playing = false;
        emit decodeError();
    }

    // The last value passed to setVolume, starting at 1.
    float volume = 1.0f;
};

class FakeAudioPlayerFactory : public AudioPlayerFactory
{
public:
    bool startSucceeds = true;
    // On by default here, while each player defaults to off, so players opened through the factory
    // finish by themselves unless a test clears this before open.
    bool autoFinish = true;
    QStringList openedPaths;
    QList<QByteArray> openedBodies;
    // QPointer entries turn null once the service deletes a player, and last() then returns null
    // instead of a dangling pointer.
    QList<QPointer<FakeAudioPlayer>> players;

    std::unique_ptr<AudioPlayer> open(const QString &path) override
    {
        QFile file(path);
        // A missing, unreadable or empty file yields nullptr and is not recorded, which keeps
        // openedPaths and openedBodies index-aligned with players.
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            return nullptr;
        openedPaths << path;
        openedBodies << file.readAll();
        auto player = std::make_unique<FakeAudioPlayer>();
        player->startSucceeds = startSucceeds;
        player->autoFinish = autoFinish;
        players << player.get();
        return player;
    }

    FakeAudioPlayer *last() const { return players.isEmpty() ? nullptr : players.last().data(); }
};

class FakeSynthesizer : public SpeechSynthesizer
{
public:
    bool available = false;
    bool speaking = false;
    QList<Utterance> spoken;
    int stops = 0;

    bool isAvailable() const override { return available; }
    QString engineName() const override { return QStringLiteral("flite"); }
    bool isSpeaking() const override { return speaking; }
    // Records the utterance and emits started synchronously; finished only comes when the test
    // calls finish().
    void speak(const Utterance &utterance) override
    {
        spoken << utterance;
        speaking = true;
        emit started();
    }
    // Each call is counted and emits cancelled, even when nothing is being spoken.
    void stopNow() override
    {
        ++stops;
        speaking = false;
        emit cancelled();
    }
    void finish()
    {
        speaking = false;
        emit finished();
    }
};

class FakeSystemVoices : public SystemVoices
{
public:
    QList<SystemVoice> list;
    QString language = QStringLiteral("en-US");

    QList<SystemVoice> voices() override { return list; }
    // Returns the first listed voice whose language equals the tag exactly, so "en" does not match
    // a voice tagged "en-US".
    std::optional<SystemVoice> voiceForLanguage(const QString &tag) override
    {
        for (const SystemVoice &voice : std::as_const(list)) {
            if (voice.language == tag)
                return voice;
        }
        return std::nullopt;
    }
    QString userLanguage() const override { return language; }
};

class FakePersonalVoice : public PersonalVoiceProvider
{
public:
    Authorization answer = Authorization::Authorized;
    std::optional<SystemVoice> voice =
        SystemVoice{QStringLiteral("personal.ava"), QStringLiteral("Ava"), QStringLiteral("en-US"),
                    SystemVoice::Quality::Premium, true};
    int requests = 0;

    // Completes at once with the configured answer and counts every request.
    QCoro::Task<Authorization> requestAuthorization() override
    {
        ++requests;
        co_return answer;
    }
    // The configured voice is offered only while the answer is Authorized; any other answer gives
    // nullopt.
    std::optional<SystemVoice> personalVoice() override { return answer == Authorization::Authorized ? voice : std::nullopt; }
};

// Speech waits that pass at once on a clock of their own, with every wait
// recorded.
struct ManualWaits
{
    QList<std::chrono::milliseconds> waited;
    std::chrono::milliseconds now{0};

    VoiceWaits waits()
    {
        VoiceWaits result;
        // Each sleep records its duration and advances the manual clock, then awaits a zero-length
        // cancellable sleep so the token is still honoured.
        result.sleep = [this](std::chrono::milliseconds duration, CancelToken token) -> QCoro::Task<bool> {
            waited << duration;
            now += duration;
            co_return co_await cancellableSleep(std::chrono::milliseconds(0), token);
        };
        // The daemon watch stays parked: these tests are about speech.
        result.watchSleep = [](std::chrono::milliseconds, CancelToken token) {
            // The daemon watch's wait is 24 hours, so it only ends through its cancel token.
            return cancellableSleep(std::chrono::hours(24), token);
        };
        return result;
    }
};

// The service over fakes; each layer stays reachable for the test.
struct VoiceRig
{
    // Shared ownership lets the service hold each layer while the test keeps its own handle to
    // inspect and steer it.
    std::shared_ptr<FakeAudioPlayerFactory> players = std::make_shared<FakeAudioPlayerFactory>();
    std::shared_ptr<FakeSystemVoices> systemVoices = std::make_shared<FakeSystemVoices>();
    std::shared_ptr<FakeSynthesizer> synthesizer = std::make_shared<FakeSynthesizer>();
    std::shared_ptr<FakePersonalVoice> personalVoice = std::make_shared<FakePersonalVoice>();
    ManualWaits clock;

    VoiceOutputService::Layers layers() const
    {
        // The fifth layer is left null.
        return {players, systemVoices, synthesizer, personalVoice, nullptr};
    }
    // The waits capture the ManualWaits by pointer, so the rig must outlive any service it makes.
    std::unique_ptr<VoiceOutputService> make() { return std::make_unique<VoiceOutputService>(layers(), clock.waits()); }
};

namespace VoiceFiles {

// A WAV of the text rendered by espeak-ng.
inline QByteArray espeakWav(const QString &text)
{
    // The temporary directory and the WAV inside it are removed when the function returns, after
    // the bytes are read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.wav"));
    QProcess process;
    process.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
    // Waits up to 30 s for espeak-ng; if it is missing or fails, no file exists and the result is
    // empty.
    process.waitForFinished(30000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same speech as MP3, through ffmpeg.
inline QByteArray espeakMp3(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("speech.mp3"));
    QFile out(wav);
    // Returns empty when the intermediate WAV cannot be written. An empty espeak result is still
    // written and handed to ffmpeg, and if ffmpeg produces no MP3 the result is empty.
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(espeakWav(text));
    out.close();
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                             QStringLiteral("-i"), wav, mp3});
    process.waitForFinished(30000);
    QFile file(mp3);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"))
{
    // Creates missing parent directories first and returns true only when every byte was written;
    // the default body is one byte.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The cloned-voice toolchain and the agents' samples under the home.
inline void installToolchain(const QStringList &agentsWithSamples)
{
    // Only the existence of these files is set up here; their content is the single default byte.
    writeFile(QDir::homePath() + QStringLiteral("/.claude/data/audio-venv/bin/python"));
    writeFile(QDir::homePath() + QStringLiteral("/.claude/bin/superpowers/local_tts.py"));
    for (const QString &agent : agentsWithSamples)
        writeFile(VoiceOutputService::referenceSamplePath(agent));
}

} // namespace VoiceFiles
