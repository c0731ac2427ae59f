/*
 * Backs the landing screen shown before a design conversation. It follows the profile store for
 * the greeting, passes the brief to the chat engine, and leaves through markSeen.
 * componentComplete fills only the links QML left unset, so links bound in QML are kept. The
 * profile link is one stored connection, replaced whenever the store changes, so greetingChanged
 * follows only the current store. Every setter emits only on a real change.
 */
#include "ChatLandingModel.h"

#include "Core/QmlEnvironment.h"

#include <QTimer>

ChatLandingModel::ChatLandingModel(QObject *parent)
    : QObject(parent)
{
}

void ChatLandingModel::componentComplete()
{
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
}

void ChatLandingModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    // The old store's connection is dropped first, so an earlier store's profile changes no longer
    // move the greeting.
    disconnect(m_profileConnection);
    m_profileStore = store;
    if (store)
        m_profileConnection = connect(store, &ProfileStore::profileChanged, this, &ChatLandingModel::greetingChanged);
    emit profileStoreChanged();
    // The new store may hold another profile, or none, so the greeting is announced again.
    emit greetingChanged();
}

void ChatLandingModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    emit chatChanged();
}

void ChatLandingModel::setDraft(const QString &draft)
{
    if (m_draft == draft)
        return;
    // canSendChanged fires only when the draft crosses between blank and non-blank. For example,
    // "a" to "ab" emits only draftChanged, while "" to "a" emits both.
    const bool couldSend = canSend();
    m_draft = draft;
    emit draftChanged();
    if (canSend() != couldSend)
        emit canSendChanged();
}

QString ChatLandingModel::greeting() const
{
    return greetingFor(m_profileStore ? m_profileStore->profile() : std::nullopt);
}

QStringList ChatLandingModel::chipSeeds()
{
    return {
        QStringLiteral("Sketch a dashboard for a startup admin"),
        QStringLiteral("Design a landing page for a SaaS tool"),
        QStringLiteral("Mobile onboarding for a fintech app"),
        QStringLiteral("Marketing site for an AI product"),
        QStringLiteral("Settings screen for a Mac app"),
    };
}

QString ChatLandingModel::greetingFor(const std::optional<Profile> &profile)
{
    // An empty display name gives just "HI ". For example, "design team" gives "HI DESIGN TEAM".
    const QString name = profile ? profile->displayName.toUpper() : QStringLiteral("FRIEND");
    return QStringLiteral("HI ") + name;
}

void ChatLandingModel::pickStarter(const QString &brief)
{
    setDraft(brief);
}

void ChatLandingModel::sendAndOpenDesign()
{
    const QString brief = sendableBrief(m_draft);
    if (brief.isEmpty())
        return;
    // The turn belongs to the engine, not to this screen: it goes on even
    // when the landing is gone before it starts.
    if (ChatViewModel *chat = m_chat.data())
        QTimer::singleShot(0, chat, [chat, brief] { chat->send(brief); });
    // The landing is marked seen even when no chat is linked and nothing was handed over.
    markSeen();
}

void ChatLandingModel::openPlane()
{
    markSeen();
}

void ChatLandingModel::markSeen()
{
    if (m_profileStore)
        m_profileStore->markChatLandingSeen();
    emit left();
}
