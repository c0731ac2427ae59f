#include "AgentIdleAudio.h"

#include "Cast/CastMedia.h"

#include <QAudioDevice>
#include <QMediaDevices>

const QStringList &AgentIdleAudio::baseNames()
{
    static const QStringList names{QStringLiteral("idle-hum"), QStringLiteral("idle-type"),
                                   QStringLiteral("idle-sketch"), QStringLiteral("idle-ambient"),
                                   QStringLiteral("idle")};
    return names;
}

AgentIdleAudio::AgentIdleAudio(QObject *parent)
    : QObject(parent)
{
}

AgentIdleAudio::~AgentIdleAudio()
{
    dropPlayer();
}

void AgentIdleAudio::setAgentID(const QString &agentID)
{
    if (m_loaded && agentID == m_loadedAgent)
        return;
    const bool changed = agentID != m_loadedAgent;
    m_loadedAgent = agentID;
    m_loaded = true;
    load();
    if (changed)
        emit agentIDChanged();
}

void AgentIdleAudio::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit isActiveChanged();
    applyActive();
}

bool AgentIdleAudio::isPlaying() const
{
    return m_player && !m_source.isEmpty() && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void AgentIdleAudio::load()
{
    dropPlayer();
    if (!m_source.isEmpty()) {
        m_source.clear();
        emit sourceChanged();
    }
    m_candidates.clear();
    for (const QString &name : baseNames()) {
        const QUrl url = CastMedia::castURL(m_loadedAgent, name, QStringLiteral("mp3"));
        if (!url.isEmpty())
            m_candidates.append(url);
    }
    tryNext();
}

void AgentIdleAudio::tryNext()
{
    dropPlayer();
    if (m_candidates.isEmpty())
        return;
    const QUrl url = m_candidates.takeFirst();
    m_player = std::make_unique<QMediaPlayer>();
    m_audio = std::make_unique<QAudioOutput>();
    m_audio->setVolume(volume);
    // Without a sound device the player runs silent: the media backend cannot
    // be stopped safely with an output that has nowhere to go.
    if (!QMediaDevices::defaultAudioOutput().isNull())
        m_player->setAudioOutput(m_audio.get());
    m_player->setLoops(QMediaPlayer::Infinite);
    QMediaPlayer *player = m_player.get();
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &AgentIdleAudio::followStatus);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &AgentIdleAudio::playingChanged);
    // Before the sound has won, any error means this candidate cannot be used.
    connect(player, &QMediaPlayer::errorOccurred, this, [this, player] {
        if (m_source.isEmpty() && m_player.get() == player)
            QMetaObject::invokeMethod(this, &AgentIdleAudio::tryNext, Qt::QueuedConnection);
    });
    m_player->setSource(url);
}

void AgentIdleAudio::followStatus(QMediaPlayer::MediaStatus status)
{
    if (!m_player)
        return;
    // Not every media backend honours the player's loop count; the sound
    // starts over here, and only while the agent is idle.
    if (status == QMediaPlayer::EndOfMedia && !m_source.isEmpty()) {
        if (m_active)
            m_player->play();
        return;
    }
    if (!m_source.isEmpty())
        return;
    if (status == QMediaPlayer::InvalidMedia) {
        // Not from inside the player's own signal: the player goes away.
        QMetaObject::invokeMethod(this, &AgentIdleAudio::tryNext, Qt::QueuedConnection);
        return;
    }
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
        m_candidates.clear();
        m_source = m_player->source();
        emit sourceChanged();
        applyActive();
    }
}

void AgentIdleAudio::dropPlayer()
{
    if (!m_player)
        return;
    const bool wasPlaying = isPlaying();
    m_player->disconnect(this);
    m_player->stop();
    // The player may be inside one of its own signals: it goes once that returns.
    m_player.release()->deleteLater();
    m_audio.release()->deleteLater();
    if (wasPlaying)
        emit playingChanged();
}

void AgentIdleAudio::applyActive()
{
    if (!m_player || m_source.isEmpty())
        return;
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    if (m_active && !playing)
        m_player->play();
    else if (!m_active && playing)
        m_player->pause();
}
