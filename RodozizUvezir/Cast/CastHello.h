#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

#include <memory>

class VoiceOutputService;

// One cast card's recorded hello ("voice-hello.mp3" in the agent's cast
// folder), played once at normal volume through Qt Multimedia. Each hello gets
// a player of its own, so a replay always starts from the beginning. Playing
// lasts until the end of the file, and also ends on a player error, a file
// that cannot be played, or a playback that overruns the file's length by
// more than a grace period (an output that never drains), so the card's
// Speak never stays disabled for good.
//
// An agent without a recorded hello says `spokenHello` in its own voice
// through the studio's speech output instead (the one a view finds in its
// environment, unless one is set); that hello lasts while the output speaks,
// and at most `spokenLimit`.
class CastHello : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(QString spokenHello READ spokenHello WRITE setSpokenHello NOTIFY spokenHelloChanged)
    Q_PROPERTY(QObject *voiceOutput READ voiceOutput WRITE setVoiceOutput NOTIFY voiceOutputChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // How many hellos have started a player, for those who watch the replays.
    Q_PROPERTY(int playerCount READ playerCount NOTIFY isPlayingChanged)
public:
    static constexpr std::chrono::milliseconds overrunGrace{3000};
    static constexpr std::chrono::milliseconds spokenLimit{20000};

    explicit CastHello(QObject *parent = nullptr);
    ~CastHello() override;

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    QString spokenHello() const { return m_spokenHello; }
    void setSpokenHello(const QString &text);
    QObject *voiceOutput() const;
    void setVoiceOutput(QObject *voiceOutput);
    bool isPlaying() const { return m_isPlaying; }
    int playerCount() const { return m_playerCount; }
    // The player of the most recent hello; none before the first.
    QMediaPlayer *player() const { return m_player.get(); }

    // Plays the hello from the start, or says the spoken hello when the
    // agent has no hello file; nothing while one plays, or with neither.
    Q_INVOKABLE void speakHello();

signals:
    void agentIDChanged();
    void spokenHelloChanged();
    void voiceOutputChanged();
    void isPlayingChanged();

private:
    void sayHello();
    void followSpeaking();
    void follow(QMediaPlayer::MediaStatus status);
    void armDeadline(qint64 durationMs);
    void finish();
    void setPlaying(bool playing);

    QString m_agentID;
    QString m_spokenHello;
    QPointer<VoiceOutputService> m_voiceOutput;
    QMetaObject::Connection m_speaking;
    bool m_heardSpeaking = false;
    bool m_isPlaying = false;
    int m_playerCount = 0;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    QTimer m_deadline;
};
