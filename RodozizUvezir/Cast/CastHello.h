#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <memory>

// One cast card's recorded hello ("voice-hello.mp3" in the agent's cast
// folder), played once at normal volume through Qt Multimedia. Each hello gets
// a player of its own, so a replay always starts from the beginning. Playing
// lasts until the end of the file, and also ends on a player error, a file
// that cannot be played, or a playback that overruns the file's length by
// more than a grace period (an output that never drains), so the card's
// Speak never stays disabled for good.
class CastHello : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // How many hellos have started a player, for those who watch the replays.
    Q_PROPERTY(int playerCount READ playerCount NOTIFY isPlayingChanged)
public:
    static constexpr std::chrono::milliseconds overrunGrace{3000};

    explicit CastHello(QObject *parent = nullptr);
    ~CastHello() override;

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    bool isPlaying() const { return m_isPlaying; }
    int playerCount() const { return m_playerCount; }
    // The player of the most recent hello; none before the first.
    QMediaPlayer *player() const { return m_player.get(); }

    // Plays the hello from the start; nothing while one plays or when the
    // agent has no hello file.
    Q_INVOKABLE void speakHello();

signals:
    void agentIDChanged();
    void isPlayingChanged();

private:
    void follow(QMediaPlayer::MediaStatus status);
    void armDeadline(qint64 durationMs);
    void finish();
    void setPlaying(bool playing);

    QString m_agentID;
    bool m_isPlaying = false;
    int m_playerCount = 0;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    QTimer m_deadline;
};
