#include "LoopingClip.h"

#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>

LoopingClip::LoopingClip(QObject *parent)
    : QObject(parent)
{
    // A stopping player may hand over an empty frame; the clip keeps its last one.
    connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            showFrame(frame);
    });
    makePlayer();
}

void LoopingClip::makePlayer()
{
    m_player = std::make_unique<QMediaPlayer>();
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, &LoopingClip::followStatus);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &reason) { fail(reason); });
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &LoopingClip::rateChanged);
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &LoopingClip::positionChanged);
    m_player->setVideoSink(&m_sink);
    m_player->setPlaybackRate(m_playbackRate);
    attachAudio();
}

// A player that has failed once can be left with a decoder clock that never
// advances again; the next clip gets a fresh one. The old one may still be
// delivering the notification that brought us here, so it goes later.
void LoopingClip::replacePlayer()
{
    QMediaPlayer *old = m_player.release();
    old->disconnect(this);
    old->stop();
    old->setVideoSink(nullptr);
    old->setAudioOutput(nullptr);
    old->deleteLater();
    makePlayer();
}

// The player stops before its sink goes; the output it was shown in is left empty.
LoopingClip::~LoopingClip()
{
    m_player->disconnect(this);
    m_sink.disconnect(this);
    m_player->stop();
    m_player->setVideoSink(nullptr);
    clearOutput();
}

void LoopingClip::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    if (!m_error.isEmpty()) {
        replacePlayer();
        m_error.clear();
        emit errorChanged();
    }
    emit sourceChanged();
    m_lastFrame = QVideoFrame();
    m_firstFrame = QVideoFrame();
    clearOutput();
    // A folder with a clip's name is no clip; the decoder would only stall on it.
    if (source.isLocalFile() && QFileInfo(source.toLocalFile()).isDir()) {
        m_player->setSource(QUrl());
        fail(QStringLiteral("%1 is a folder, not a clip").arg(source.toLocalFile()));
        return;
    }
    m_player->setSource(source);
}

void LoopingClip::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    attachAudio();
    emit mutedChanged();
}

// A muted clip has no audio output at all: it then plays the same with or
// without a sound device.
void LoopingClip::attachAudio()
{
    if (m_muted) {
        m_player->setAudioOutput(nullptr);
        m_audio.reset();
        return;
    }
    // Without a sound device the clip plays silently: the media backend
    // writes into a sink with nowhere to go and crashes.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    if (!m_audio)
        m_audio = std::make_unique<QAudioOutput>(device);
    m_player->setAudioOutput(m_audio.get());
}

void LoopingClip::setLooping(bool looping)
{
    if (looping == m_looping)
        return;
    m_looping = looping;
    emit loopingChanged();
}

qreal LoopingClip::rate() const
{
    return isPlaying() ? m_playbackRate : 0.0;
}

void LoopingClip::setRate(qreal rate)
{
    if (rate <= 0) {
        pause();
        return;
    }
    const bool changed = !qFuzzyCompare(rate, m_playbackRate);
    m_playbackRate = rate;
    m_player->setPlaybackRate(rate);
    if (hasError())
        return;
    m_playRequested = true;
    m_heldAtStart = false;
    m_player->play();
    if (changed)
        emit rateChanged();
}

qint64 LoopingClip::position() const
{
    return m_player->position();
}

bool LoopingClip::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void LoopingClip::setVideoOutput(QObject *output)
{
    if (output == m_videoOutput)
        return;
    clearOutput();
    m_videoOutput = output;
    m_outputSink = qobject_cast<QVideoSink *>(output);
    if (!m_outputSink && output)
        m_outputSink = output->property("videoSink").value<QVideoSink *>();
    if (m_lastFrame.isValid())
        showFrame(m_lastFrame);
    emit videoOutputChanged();
}

void LoopingClip::showFrame(const QVideoFrame &frame)
{
    if (!m_firstFrame.isValid())
        m_firstFrame = frame;
    m_lastFrame = frame;
    if (m_outputSink)
        m_outputSink->setVideoFrame(frame);
}

void LoopingClip::clearOutput()
{
    if (m_outputSink)
        m_outputSink->setVideoFrame(QVideoFrame());
}

void LoopingClip::releaseVideoOutput(QObject *output)
{
    if (output && output == m_videoOutput)
        setVideoOutput(nullptr);
}

// Plays at the normal rate, as the loop's restart does.
void LoopingClip::play()
{
    setRate(1.0);
}

void LoopingClip::pause()
{
    m_playRequested = false;
    m_player->pause();
}

void LoopingClip::seekToStart()
{
    m_heldAtStart = !m_playRequested;
    m_player->setPosition(0);
    if (!isPlaying() && m_firstFrame.isValid())
        showFrame(m_firstFrame);
}

void LoopingClip::followStatus(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::InvalidMedia:
        fail(m_player->errorString().isEmpty() ? QStringLiteral("the clip cannot be played")
                                               : m_player->errorString());
        break;
    case QMediaPlayer::LoadedMedia:
        if (!m_player->hasVideo())
            fail(QStringLiteral("%1 holds no video").arg(m_source.toString()));
        break;
    case QMediaPlayer::EndOfMedia: {
        const QPointer<LoopingClip> self(this);
        emit ended();
        if (!self)
            break;
        // The end can overtake a rewind made while paused near it; the clip
        // goes back to the start it was asked to rest on.
        if (!m_playRequested && m_heldAtStart) {
            seekToStart();
            break;
        }
        if (!m_looping)
            break;
        // Later, off the player's own notification; a player released by then
        // is left alone.
        QPointer<QMediaPlayer> player = m_player.get();
        QMetaObject::invokeMethod(
            this,
            [this, player] {
                if (!player || !m_looping || hasError() || !m_playRequested)
                    return;
                player->setPosition(0);
                play();
            },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
}

void LoopingClip::fail(const QString &reason)
{
    if (hasError())
        return;
    m_error = reason.isEmpty() ? QStringLiteral("the clip cannot be played") : reason;
    m_player->stop();
    m_lastFrame = QVideoFrame();
    m_firstFrame = QVideoFrame();
    clearOutput();
    emit errorChanged();
}
