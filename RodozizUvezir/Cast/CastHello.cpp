/*
 * Plays an agent's greeting once and reports through isPlaying how long it lasts. speakHello uses
 * the recorded file when the media lookup finds one, and otherwise the spoken text through the
 * speech output. Both paths set isPlaying and end in finish, reached from the player's end or
 * error, the speech output falling silent, or the single-shot deadline. A new player, plus an
 * output when a device exists, is made for each recorded hello and kept until the next one
 * replaces them.
 */
#include "CastHello.h"

#include "Cast/CastMedia.h"
#include "Core/QmlEnvironment.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QAudioDevice>
#include <QMediaDevices>

CastHello::CastHello(QObject *parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &CastHello::finish);
}

CastHello::~CastHello()
{
    // Cuts the player's connections before the members are destroyed, so signals the player may
    // send while it goes down reach no slot of this half-destroyed object.
    if (m_player)
        m_player->disconnect(this);
}

void CastHello::setAgentID(const QString &agentID)
{
    if (m_agentID == agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
}

void CastHello::setSpokenHello(const QString &text)
{
    if (m_spokenHello == text)
        return;
    m_spokenHello = text;
    emit spokenHelloChanged();
}

QObject *CastHello::voiceOutput() const
{
    // A set output wins; when none was set, or the set one has been destroyed, the one found in
    // the view's environment is used.
    return m_voiceOutput ? m_voiceOutput.data()
                         : QmlEnvironment::lookup<VoiceOutputService>(this, "VoiceOutputService");
}

void CastHello::setVoiceOutput(QObject *voiceOutput)
{
    // Anything that is not a VoiceOutputService is stored as none, which brings the environment
    // lookup back.
    auto *output = qobject_cast<VoiceOutputService *>(voiceOutput);
    if (m_voiceOutput == output)
        return;
    m_voiceOutput = output;
    emit voiceOutputChanged();
}

void CastHello::speakHello()
{
    // A hello in progress, recorded or spoken, ignores further presses.
    if (m_isPlaying)
        return;
    const QUrl hello = CastMedia::agentResourceURL(m_agentID, QStringLiteral("voice-hello"), QStringLiteral("mp3"));
    if (hello.isEmpty()) {
        sayHello();
        return;
    }

    // The earlier hello's player goes before the output it plays into.
    if (m_player)
        m_player->disconnect(this);
    m_player.reset();
    m_player = std::make_unique<QMediaPlayer>();
    // The media backend writes into a sink without a device and crashes; with
    // no device the hello plays silently to its end instead.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    m_output = device.isNull() ? nullptr : std::make_unique<QAudioOutput>(device);
    if (m_output) {
        m_output->setVolume(1.0f);
        m_player->setAudioOutput(m_output.get());
    }
    QMediaPlayer *player = m_player.get();
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &CastHello::follow);
    connect(player, &QMediaPlayer::durationChanged, this, &CastHello::armDeadline);
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &) {
        if (error != QMediaPlayer::NoError)
            finish();
    });
    // Counted before isPlaying flips, because playerCount is announced by the same signal.
    ++m_playerCount;
    setPlaying(true);
    player->setSource(hello);
    player->play();
    // A source the backend refuses while it is being set reports no signal
    // of its own to anyone connected later; it ends the hello here.
    if (player->error() != QMediaPlayer::NoError || player->mediaStatus() == QMediaPlayer::InvalidMedia)
        finish();
}

void CastHello::sayHello()
{
    auto *output = qobject_cast<VoiceOutputService *>(voiceOutput());
    const QString text = m_spokenHello.trimmed();
    if (!output || text.isEmpty())
        return;
    disconnect(m_speaking);
    // The spoken hello ends only on a fall from speaking to silent, so an output that is still
    // idle right after speak() does not end it at once.
    m_heardSpeaking = false;
    m_speaking = connect(output, &VoiceOutputService::isSpeakingChanged, this, &CastHello::followSpeaking);
    setPlaying(true);
    // An output that never starts, or never stops, still frees Speak.
    m_deadline.start(spokenLimit);
    output->speak(text, std::nullopt, m_agentID, true);
    // Reads the output's state at once, so speech already under way counts as heard without
    // waiting for a change.
    followSpeaking();
}

void CastHello::followSpeaking()
{
    auto *output = qobject_cast<VoiceOutputService *>(voiceOutput());
    if (!output || !m_isPlaying) {
        disconnect(m_speaking);
        return;
    }
    if (output->isSpeaking()) {
        m_heardSpeaking = true;
    } else if (m_heardSpeaking) {
        disconnect(m_speaking);
        finish();
    }
}

void CastHello::follow(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
        finish();
}

void CastHello::armDeadline(qint64 durationMs)
{
    if (!m_isPlaying || durationMs <= 0)
        return;
    // For a file of 4200 ms, the hello ends at the latest 7200 ms after the duration arrives; an
    // unknown length of zero arms nothing.
    m_deadline.start(std::chrono::milliseconds(durationMs) + overrunGrace);
}

void CastHello::finish()
{
    m_deadline.stop();
    // Ends either kind of hello the same way; dropping the speech connection keeps later changes
    // of the output from reaching followSpeaking.
    disconnect(m_speaking);
    setPlaying(false);
}

void CastHello::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}
