/*
 * Shows the agent the chat is addressing: its name, initial, still image, looping talking-head
 * clip and an idle or thinking mode. The chat is any QObject found through string-based signals
 * and properties, looked up as "ChatViewModel" when none was set. Nothing is followed until appear
 * runs. After that, target changes reload the image and clip, and sending changes recompute the
 * mode.
 */
#include "ActiveAgentPresence.h"

#include "Cast/CastMedia.h"
#include "Cast/EmbodiedAgentFigure.h"
#include "Core/Colours.h"
#include "Core/QmlEnvironment.h"
#include "Core/StandardAgents.h"

#include <QImageReader>

ActiveAgentPresence::ActiveAgentPresence(QObject *parent)
    : QObject(parent)
{
}

ActiveAgentPresence::~ActiveAgentPresence() = default;

QString ActiveAgentPresence::agentName() const
{
    return EmbodiedAgentFigure::nameFor(m_currentAgentID);
}

QColor ActiveAgentPresence::accentFor(const QString &agentID)
{
    return StandardAgents::accentColor(agentID).value_or(Colours::shared().light()->purple);
}

QString ActiveAgentPresence::initial() const
{
    const QString name = agentName();
    // A name starting with a surrogate pair keeps both halves, so the initial is one whole
    // character.
    return name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1);
}

void ActiveAgentPresence::setChat(QObject *chat)
{
    if (chat == m_chat)
        return;
    // Drops every connection from the old chat to this object before taking the new one.
    if (m_chat)
        disconnect(m_chat, nullptr, this, nullptr);
    m_chat = chat;
    if (m_chat) {
        // String-based connections let any object with these signals serve as the chat; a missing
        // signal fails only at run time.
        connect(m_chat, SIGNAL(targetAgentChanged()), this, SLOT(followTarget()));
        connect(m_chat, SIGNAL(isSendingChanged()), this, SLOT(recomputeMode()));
    }
    emit chatChanged();
    // Before appear, a new chat is only connected; appear does the first follow.
    if (m_shown) {
        followTarget();
        recomputeMode();
    }
}

void ActiveAgentPresence::componentComplete()
{
    // Only when no chat was set explicitly.
    if (!m_chat)
        setChat(QmlEnvironment::lookupObject(this, "ChatViewModel"));
}

void ActiveAgentPresence::appear()
{
    m_shown = true;
    followTarget();
    recomputeMode();
}

QString ActiveAgentPresence::targetAgent() const
{
    return m_chat ? m_chat->property("targetAgent").toString() : QString();
}

bool ActiveAgentPresence::isSending() const
{
    return m_chat && m_chat->property("isSending").toBool();
}

void ActiveAgentPresence::followTarget()
{
    if (!m_shown)
        return;
    m_currentAgentID = targetAgent();
    // The still is read afresh for every agent shown.
    const QUrl still = CastMedia::agentResourceURL(m_currentAgentID, QStringLiteral("avatar"), QStringLiteral("png"));
    // The still is kept only if it actually decodes; a missing or unreadable file leaves an empty
    // URL.
    m_imageURL = !still.isEmpty() && !QImageReader(still.toLocalFile()).read().isNull() ? still : QUrl();
    emit agentChanged();
    setupPlayer();
}

void ActiveAgentPresence::setupPlayer()
{
    // The old player is moved out first, so the signal below already sees the new player, or none
    // when the agent has no clip.
    std::unique_ptr<LoopingClip> old = std::move(m_player);
    const QUrl clip = CastMedia::agentResourceURL(m_currentAgentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    if (!clip.isEmpty()) {
        m_player = std::make_unique<LoopingClip>();
        m_player->setLooping(true);
        m_player->setSource(clip);
        m_player->play();
    }
    // The view lets go of the old clip first, then it goes.
    emit playerChanged();
    if (old)
        old.release()->deleteLater();
}

void ActiveAgentPresence::recomputeMode()
{
    if (!m_shown)
        return;
    // Thinking while the chat is sending, Idle otherwise; an unchanged mode emits nothing.
    const Mode mode = isSending() ? Thinking : Idle;
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}
