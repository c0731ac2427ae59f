/*
 * Plays one local audio file through Qt Multimedia, with a factory that refuses missing,
 * unreadable or empty files. Each player owns its QMediaPlayer and QAudioOutput and maps the
 * player's status and error changes onto finished or decodeError. At most one of these signals
 * goes out, and none after stop().
 */
#include "AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class MediaAudioPlayer : public AudioPlayer
{
public:
    explicit MediaAudioPlayer(const QString &path)
        : m_path(path)
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                report(&AudioPlayer::finished);
            else if (status == QMediaPlayer::InvalidMedia)
                report(&AudioPlayer::decodeError);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error error, const QString &) {
                    if (error != QMediaPlayer::NoError)
                        report(&AudioPlayer::decodeError);
                });
    }

    bool play() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        m_output.setDevice(device);
        // The source is set only now, so that a file the backend rejects at
        // once is reported to someone listening.
        m_player.setSource(QUrl::fromLocalFile(m_path));
        m_player.play();
        // Returns false when the player already holds an error right after play; later errors
        // arrive as decodeError.
        return m_player.error() == QMediaPlayer::NoError;
    }

    void stop() override
    {
        // Set before stopping, so status changes caused by the stop itself stay unreported.
        m_stopped = true;
        m_player.stop();
    }

    void setVolume(float volume) override { m_output.setVolume(volume); }

private:
    // One report per player, and none after a stop.
    void report(void (AudioPlayer::*signal)())
    {
        if (m_reported || m_stopped)
            return;
        m_reported = true;
        // Emits through a member pointer, so finished and decodeError share the once-only guard.
        emit(this->*signal)();
    }

    QString m_path;
    // Declared before m_player, so the output outlives the player during destruction.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    bool m_reported = false;
    bool m_stopped = false;
};

class MediaAudioPlayerFactory : public AudioPlayerFactory
{
public:
    std::unique_ptr<AudioPlayer> open(const QString &path) override
    {
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable() || file.size() == 0)
            return nullptr;
        return std::make_unique<MediaAudioPlayer>(path);
    }
};

} // namespace

std::shared_ptr<AudioPlayerFactory> AudioPlayerFactory::platformDefault()
{
    return std::make_shared<MediaAudioPlayerFactory>();
}

void AudioPlayerFactory::selectMediaBackend()
{
    // A value the user set, even an empty one, is left as it is.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
