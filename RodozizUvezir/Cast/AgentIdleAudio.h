#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

// An agent's idle sound behind its figure: the first of its idle MP3 files
// that opens loops quietly while the agent is neither speaking nor working,
// and pauses (to resume from the same point) while it is. Another agent
// loads its own sound from the start.
//
// Opening a file is asynchronous here: a candidate that the player reports
// as invalid gives way to the next name, each tried once per agent, and an
// agent none of whose files opens stays silent.
class AgentIdleAudio : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    // The sound that won; empty while none has (yet).
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)

public:
    static constexpr float volume = 0.18f;
    // Tried in this order, each as "<name>.mp3" in the agent's cast folder.
    static const QStringList &baseNames();

    explicit AgentIdleAudio(QObject *parent = nullptr);
    ~AgentIdleAudio() override;

    QString agentID() const { return m_loadedAgent; }
    void setAgentID(const QString &agentID);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    QUrl source() const { return m_source; }
    bool isPlaying() const;

    // The player of the sound that won or is being tried, for tests.
    QMediaPlayer *player() const { return m_player.get(); }

signals:
    void agentIDChanged();
    void isActiveChanged();
    void sourceChanged();
    void playingChanged();

private:
    void load();
    void tryNext();
    void followStatus(QMediaPlayer::MediaStatus status);
    void dropPlayer();
    void applyActive();

    QString m_loadedAgent;
    bool m_loaded = false;
    bool m_active = true;
    QList<QUrl> m_candidates;
    QUrl m_source;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
};
