/*
 * Decides whether the chat column shows its landing and publishes that as showsLanding. Three
 * non-owning links feed it: the chat's message changes, the profile's seen flag and the voice
 * service's state. Every change goes through refresh(), which recomputes the flag and emits only
 * when it flips. The first message of an empty conversation writes the seen flag to the profile. A
 * voice session that becomes active calls leave(), which hides the landing for the rest of this
 * object's life.
 */
#include "ChatLandingGate.h"

#include "Core/QmlEnvironment.h"

ChatLandingGate::ChatLandingGate(QObject *parent)
    : QObject(parent)
{
}

void ChatLandingGate::componentComplete()
{
    // Only links still unset after QML bindings are filled in, so a bound link wins; each setter
    // refreshes on its own.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_voiceMode)
        setVoiceMode(QmlEnvironment::lookup<VoiceModeService>(this, "VoiceModeService"));
}

void ChatLandingGate::setVoiceMode(VoiceModeService *voiceMode)
{
    if (m_voiceMode == voiceMode)
        return;
    // The old service's link goes first, so a replaced service can no longer call leave().
    disconnect(m_voiceConnection);
    m_voiceMode = voiceMode;
    if (voiceMode) {
        m_voiceConnection = connect(voiceMode, &VoiceModeService::stateChanged, this, [this] {
            // The guard re-reads the QPointer, which may have gone null, and leaves only while the
            // landing is shown, so later state changes do nothing.
            if (m_voiceMode && VoiceModeService::isActive(m_voiceMode->state()) && m_showsLanding)
                leave();
        });
    }
    emit voiceModeChanged();
}

void ChatLandingGate::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    disconnect(m_chatConnection);
    m_chat = chat;
    // Re-based on the new chat, so switching to a chat that already has messages does not count as
    // its first message and does not mark the landing seen.
    m_wasEmpty = conversationEmpty();
    if (chat)
        m_chatConnection = connect(chat, &ChatViewModel::messagesChanged, this, &ChatLandingGate::messagesChanged);
    emit chatChanged();
    refresh();
}

void ChatLandingGate::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    disconnect(m_profileConnection);
    m_profileStore = store;
    if (store)
        m_profileConnection = connect(store, &ProfileStore::profileChanged, this, &ChatLandingGate::refresh);
    emit profileStoreChanged();
    refresh();
}

bool ChatLandingGate::conversationEmpty() const
{
    // With no chat at all, the conversation counts as empty.
    return !m_chat || m_chat->messages().isEmpty();
}

bool ChatLandingGate::landingSeen() const
{
    if (!m_profileStore)
        return false;
    const std::optional<Profile> &profile = m_profileStore->profile();
    // No store, or no profile loaded yet, counts as not seen.
    return profile && profile->didSeeChatLanding;
}

void ChatLandingGate::messagesChanged()
{
    const bool empty = conversationEmpty();
    // A conversation's first message, however it was sent, leaves the
    // landing behind for good, as the landing's own send does.
    if (m_wasEmpty && !empty && m_profileStore && !landingSeen())
        m_profileStore->markChatLandingSeen();
    // Updated after the check, so only the empty-to-non-empty step marks the landing seen.
    m_wasEmpty = empty;
    refresh();
}

void ChatLandingGate::leave()
{
    // Nothing in this class clears m_left again.
    m_left = true;
    refresh();
}

void ChatLandingGate::refresh()
{
    // Without a chat the landing never shows. The early return keeps showsLandingChanged from
    // firing on recomputes that change nothing.
    const bool shows = m_chat && !m_left && conversationEmpty() && !landingSeen();
    if (shows == m_showsLanding)
        return;
    m_showsLanding = shows;
    emit showsLandingChanged();
}
