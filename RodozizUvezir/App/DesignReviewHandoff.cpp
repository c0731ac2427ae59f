/*
 * Forwards each new design block from the chat to the critic. It remembers the last block it saw
 * and compares on every latestArtifactHTMLChanged, so only a real change reaches the critic.
 */
#include "DesignReviewHandoff.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignCritic.h"

DesignReviewHandoff::DesignReviewHandoff(QObject *parent)
    : QObject(parent)
{
}

void DesignReviewHandoff::setChat(ChatViewModel *chat)
{
    if (chat == m_chat)
        return;
    // A replaced chat's signal must not keep feeding this object.
    disconnect(m_chatConnection);
    m_chat = chat;
    // A new chat is a new starting point: its current design is not news.
    m_recorded = chat ? chat->latestArtifactHTML() : std::nullopt;
    if (chat)
        m_chatConnection = connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this,
                                   &DesignReviewHandoff::onNewestBlockChanged);
    emit chatChanged();
}

void DesignReviewHandoff::setCritic(DesignCritic *critic)
{
    if (critic == m_critic)
        return;
    // The critic has no signal link; it is only called from onNewestBlockChanged.
    m_critic = critic;
    emit criticChanged();
}

void DesignReviewHandoff::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_critic)
        setCritic(QmlEnvironment::lookup<DesignCritic>(this, "DesignCritic"));
}

void DesignReviewHandoff::onNewestBlockChanged()
{
    if (!m_chat)
        return;
    const std::optional<QString> &newest = m_chat->latestArtifactHTML();
    // An identical text, or absent on both sides, is not news. A block that vanishes is still
    // recorded as absent, so the same text coming back is reported again.
    if (newest == m_recorded)
        return;
    m_recorded = newest;
    if (newest && m_critic)
        m_critic->onDesignChanged(*newest);
}
