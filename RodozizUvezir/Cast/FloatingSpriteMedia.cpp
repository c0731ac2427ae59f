/*
 * Loads one sprite's still and clip lazily, once the view has called appear. The speaking flag
 * then drives the clip: each turn rewinds and plays it, and the end of a turn pauses it. A URL or
 * player that was found is kept; one that was missing is looked up again on the next call.
 */
#include "FloatingSpriteMedia.h"

#include "Cast/CastMedia.h"

#include <QImageReader>

FloatingSpriteMedia::FloatingSpriteMedia(QObject *parent)
    : QObject(parent)
{
}

FloatingSpriteMedia::~FloatingSpriteMedia() = default;

void FloatingSpriteMedia::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
}

void FloatingSpriteMedia::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    emit speakingChanged();
    // Before the first appear, only the flag is recorded; appear starts playback if the sprite is
    // speaking by then.
    if (!m_shown)
        return;
    if (m_speaking) {
        // The clip is created on the first speaking turn if appear found none.
        ensurePlayer();
        if (m_player) {
            m_player->seekToStart();
            m_player->play();
        }
    } else if (m_player) {
        // It keeps its place; the next turn starts it over.
        m_player->pause();
    }
}

void FloatingSpriteMedia::appear()
{
    m_shown = true;
    loadImage();
    ensurePlayer();
    // Appearing again resumes from where the clip paused, without rewinding.
    if (m_speaking && m_player)
        m_player->play();
}

void FloatingSpriteMedia::loadImage()
{
    // Once a still is set, later calls skip the lookup and the read.
    if (!m_imageURL.isEmpty())
        return;
    // Only the cut-out: the sprite's card has no frame of its own. A file
    // that does not load leaves the disc.
    const QUrl still = CastMedia::agentResourceURL(m_agentID, QStringLiteral("avatar-cut"), QStringLiteral("png"));
    // The whole image is decoded, so a file with a readable header but damaged data is also
    // rejected.
    if (still.isEmpty() || QImageReader(still.toLocalFile()).read().isNull())
        return;
    m_imageURL = still;
    emit imageChanged();
}

void FloatingSpriteMedia::ensurePlayer()
{
    if (m_player)
        return;
    const QUrl clip = CastMedia::agentResourceURL(m_agentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    // Without a clip no player is made, and the next call looks again.
    if (clip.isEmpty())
        return;
    m_player = std::make_unique<LoopingClip>();
    m_player->setLooping(true);
    m_player->setSource(clip);
    emit playerChanged();
}
