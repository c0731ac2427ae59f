#pragma once

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "VoiceInput/VoiceModeService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

// Decides whether the chat column greets with the landing: only while the
// conversation is empty and neither the profile nor this session has seen
// it. The first message
// of a conversation, wherever it was typed, counts as seeing it. Links left
// unset are taken from the QML environment when the column is built.
class ChatLandingGate : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    Q_PROPERTY(bool showsLanding READ showsLanding NOTIFY showsLandingChanged)
    // A voice conversation that starts leaves the landing, so its card shows.
    Q_PROPERTY(VoiceModeService *voiceMode READ voiceMode WRITE setVoiceMode NOTIFY voiceModeChanged)

public:
    explicit ChatLandingGate(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);
    VoiceModeService *voiceMode() const { return m_voiceMode; }
    void setVoiceMode(VoiceModeService *voiceMode);

    bool showsLanding() const { return m_showsLanding; }
    // The user went on from the landing: it stays away for this session
    // even when no profile can record it.
    Q_INVOKABLE void leave();

signals:
    void chatChanged();
    void profileStoreChanged();
    void showsLandingChanged();
    void voiceModeChanged();

private:
    bool conversationEmpty() const;
    bool landingSeen() const;
    void messagesChanged();
    void refresh();

    QPointer<ChatViewModel> m_chat;
    QPointer<ProfileStore> m_profileStore;
    QPointer<VoiceModeService> m_voiceMode;
    QMetaObject::Connection m_voiceConnection;
    QMetaObject::Connection m_chatConnection, m_profileConnection;
    bool m_showsLanding = false;
    bool m_wasEmpty = true;
    bool m_left = false;
};
