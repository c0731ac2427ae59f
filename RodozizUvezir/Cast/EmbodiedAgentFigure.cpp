/*
 * Holds the corner figure's state (agent, speaking, working, on stage) and derives every bound
 * value from it on each read. Media is looked up only once the view calls appear; after that, each
 * agent change drops the old media and loads the new. The speaking flag chooses between the clip
 * and the still and drives playback. The motion helpers are static and depend only on their
 * arguments.
 */
#include "EmbodiedAgentFigure.h"

#include "Cast/CastMedia.h"
#include "Cast/LoopingClip.h"
#include "Core/Colours.h"
#include "Core/StandardAgents.h"
#include "Platform/TextCase.h"

#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <cmath>

EmbodiedAgentFigure::EmbodiedAgentFigure(QObject *parent)
    : QObject(parent)
{
}

EmbodiedAgentFigure::~EmbodiedAgentFigure() = default;

qreal EmbodiedAgentFigure::bob(qreal t, bool speaking)
{
    // Speaking bobs 6 points at 2 rad/s, a swing of about 3.1 s; idle bobs 3 points at 0.9 rad/s,
    // about 7 s.
    return speaking ? 6 * std::sin(t * 2.0) : 3 * std::sin(t * 0.9);
}

qreal EmbodiedAgentFigure::pulse(qreal t)
{
    // The scale swings between 0.95 and 1.05.
    return 1 + 0.05 * std::sin(t * 2.6);
}

qreal EmbodiedAgentFigure::stageScale(qreal room)
{
    // For example, room 97 gives 0.5 and is shown, room 60 gives 0.31 and becomes 0, and room 300
    // is capped at 1.
    const qreal scale = std::min<qreal>(1, room / stageHeight);
    return scale >= smallestStageScale ? scale : 0;
}

QString EmbodiedAgentFigure::nameFor(const QString &agentID)
{
    // Ids without a standard title fall back to TextCase::capitalisedWords of the id itself.
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QColor EmbodiedAgentFigure::accentFor(const QString &agentID)
{
    // Ids without a standard accent use the light palette's cyan.
    return StandardAgents::accentColor(agentID).value_or(Colours::shared().light()->cyan);
}

void EmbodiedAgentFigure::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    emit stateChanged();
    // Before appear only the id is stored; appear loads that agent's media later.
    if (!m_shown)
        return;
    setSteppedOut(false);
    clearMedia();
    loadMedia();
    // The timer is tied to this object, so it is dropped if the figure is destroyed first.
    QTimer::singleShot(returnDelayMs, this, &EmbodiedAgentFigure::returnToStage);
}

void EmbodiedAgentFigure::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    emit stateChanged();
    emit avatarChanged();
    // Starting to speak plays the clip; stopping pauses it and rewinds it.
    updatePlayback();
}

void EmbodiedAgentFigure::setWorking(bool working)
{
    if (working == m_working)
        return;
    m_working = working;
    emit stateChanged();
}

QString EmbodiedAgentFigure::statusText() const
{
    // Speaking takes priority over working, so a figure that is both reads "speaking".
    const char *state = m_speaking ? " speaking" : m_working ? " routing" : " ready";
    return name() + QLatin1String(state);
}

QSizeF EmbodiedAgentFigure::frameSize() const
{
    return m_speaking ? QSizeF(148, 194) : QSizeF(128, 168);
}

EmbodiedAgentFigure::DotRole EmbodiedAgentFigure::dotRole() const
{
    if (m_speaking)
        return GreenDot;
    return m_working ? AccentDot : SecondaryDot;
}

EmbodiedAgentFigure::Avatar EmbodiedAgentFigure::avatar() const
{
    // Priority is model, then the clip (only while speaking and a clip exists), then the still,
    // then the tile.
    if (m_hasModel)
        return ModelAvatar;
    if (m_speaking && m_player)
        return ClipAvatar;
    return m_imageURL.isEmpty() ? TileAvatar : ImageAvatar;
}

void EmbodiedAgentFigure::appear()
{
    m_shown = true;
    loadMedia();
    setSteppedOut(true);
    updatePlayback();
}

void EmbodiedAgentFigure::loadMedia()
{
    // Only the presence of a URL counts here; the file is not opened.
    m_hasModel = !CastMedia::castURL(m_agentID, QStringLiteral("avatar-3d"), QStringLiteral("glb")).isEmpty();
    QUrl still = CastMedia::agentResourceURL(m_agentID, QStringLiteral("avatar-cut"), QStringLiteral("png"));
    if (still.isEmpty())
        still = CastMedia::agentResourceURL(m_agentID, QStringLiteral("avatar"), QStringLiteral("png"));
    // If neither still is found, m_imageURL keeps its value; after an agent change clearMedia has
    // already emptied it. An unreadable file empties it, which falls back to the tile.
    if (!still.isEmpty())
        m_imageURL = QImageReader(still.toLocalFile()).canRead() ? still : QUrl();
    const QUrl clip = CastMedia::agentResourceURL(m_agentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    if (!clip.isEmpty()) {
        m_player = std::make_unique<LoopingClip>();
        m_player->setLooping(true);
        m_player->setSource(clip);
    }
    emit mediaChanged();
    emit avatarChanged();
}

void EmbodiedAgentFigure::updatePlayback()
{
    if (!m_player)
        return;
    if (m_speaking) {
        m_player->play();
    } else {
        // Rewinding while paused makes the clip show its first frame, and the next turn starts
        // from the beginning.
        m_player->pause();
        m_player->seekToStart();
    }
}

void EmbodiedAgentFigure::setSteppedOut(bool steppedOut)
{
    if (steppedOut == m_steppedOut)
        return;
    m_steppedOut = steppedOut;
    emit steppedOutChanged();
}

void EmbodiedAgentFigure::clearMedia()
{
    m_imageURL.clear();
    m_hasModel = false;
    // The view lets go of the clip first, then it goes.
    std::unique_ptr<LoopingClip> old = std::move(m_player);
    emit mediaChanged();
    emit avatarChanged();
    if (old)
        old.release()->deleteLater();
}

void EmbodiedAgentFigure::returnToStage()
{
    // If the agent is still speaking, the new clip starts playing once the figure is back on
    // stage.
    setSteppedOut(true);
    updatePlayback();
}
