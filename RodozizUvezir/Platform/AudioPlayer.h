#pragma once

#include <QObject>
#include <QString>

#include <memory>

// One audio file being played. The player reports its end and a decode error
// as signals; it never reports anything from inside play().
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    // Starts playback; false when the output cannot open (no sound server,
    // no device), in which case no signal follows.
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;

signals:
    void finished();
    void decodeError();

protected:
    explicit AudioPlayer(QObject *parent = nullptr) : QObject(parent) {}
};

// Opens audio files for playback.
class AudioPlayerFactory
{
public:
    virtual ~AudioPlayerFactory() = default;
    // A player for the file, or nothing when there is no file or it is empty.
    virtual std::unique_ptr<AudioPlayer> open(const QString &path) = 0;

    // Qt Multimedia on the media backend the studio uses.
    static std::shared_ptr<AudioPlayerFactory> platformDefault();

    // Chooses Qt Multimedia's FFmpeg backend for the process unless the user
    // named one in QT_MEDIA_BACKEND; call before the first media object exists.
    static void selectMediaBackend();
};
