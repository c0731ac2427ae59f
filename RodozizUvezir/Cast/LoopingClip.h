#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

// A short clip of an agent's face for a cast view: a media player that is
// muted unless told otherwise, stands on its last frame at the end and, when
// looping, goes back to time zero and plays on at every end. A file that
// cannot be played as video puts it in its error state once; it never tries
// again on its own.
//
// The player draws into the clip's own sink, which keeps the newest frame and
// hands it on to the output it is shown in: an output attached to a paused
// clip shows its standing frame at once. It keeps the first frame as well,
// since a paused player draws nothing when it is sent back to the start.
//
// `rate` reads as the player's rate does on the studio's other platform: 0
// while paused or stopped, the playback rate while playing. Setting a rate
// above 0 plays at that rate; 0 pauses.
class LoopingClip : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(bool looping READ isLooping WRITE setLooping NOTIFY loopingChanged)
    Q_PROPERTY(qreal rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY rateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorChanged)
    // Where the frames go: a VideoOutput, or a QVideoSink.
    Q_PROPERTY(QObject *videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)

public:
    explicit LoopingClip(QObject *parent = nullptr);
    ~LoopingClip() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);
    bool isLooping() const { return m_looping; }
    void setLooping(bool looping);
    qreal rate() const;
    void setRate(qreal rate);
    qint64 position() const;
    bool isPlaying() const;
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    QObject *videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject *output);

    // Hands the frames to nothing when `output` is where they go now.
    Q_INVOKABLE void releaseVideoOutput(QObject *output);

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seekToStart();

    // The player underneath (a fresh one after an error), for the views' tests.
    QMediaPlayer *player() const { return m_player.get(); }

signals:
    void sourceChanged();
    void mutedChanged();
    void loopingChanged();
    void rateChanged();
    void positionChanged();
    void errorChanged();
    void videoOutputChanged();
    // The clip reached its end (before any restart).
    void ended();

private:
    void makePlayer();
    void replacePlayer();
    void followStatus(QMediaPlayer::MediaStatus status);
    void fail(const QString &reason);
    void attachAudio();
    void showFrame(const QVideoFrame &frame);
    void clearOutput();

    QUrl m_source;
    bool m_muted = true;
    bool m_looping = false;
    // Whether the clip was last asked to play: a restart queued at its end
    // goes ahead only while it still is, so a pause near the end holds.
    bool m_playRequested = false;
    // Whether, since the last play, it was asked to rest on its first frame.
    bool m_heldAtStart = false;
    qreal m_playbackRate = 1.0;
    QString m_error;
    QPointer<QObject> m_videoOutput;
    QPointer<QVideoSink> m_outputSink;
    QVideoSink m_sink;
    QVideoFrame m_lastFrame;
    QVideoFrame m_firstFrame;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
};
