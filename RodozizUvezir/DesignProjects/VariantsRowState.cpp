/*
 * Derives the row's four display flags from the service's in-flight state and variant list, and
 * announces them again through lookChanged whenever the service reports either change. Links set
 * from QML are kept; componentComplete fills only those still null. Promotion looks the variant up
 * by id, posts it to the chat and its log, tells the service and empties it.
 */
#include "VariantsRowState.h"

#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/VariantsService.h"

VariantsRowState::VariantsRowState(QObject *parent)
    : QObject(parent)
{
}

void VariantsRowState::componentComplete()
{
    if (!m_service)
        setService(QmlEnvironment::lookup<VariantsService>(this, "VariantsService"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
}

void VariantsRowState::setService(VariantsService *service)
{
    if (m_service == service)
        return;
    // The old service's connections go first, so it no longer drives lookChanged.
    disconnect(m_inFlightConnection);
    disconnect(m_variantsConnection);
    m_service = service;
    if (service) {
        m_inFlightConnection = connect(service, &VariantsService::inFlightChanged, this, &VariantsRowState::lookChanged);
        m_variantsConnection = connect(service, &VariantsService::variantsChanged, this, &VariantsRowState::lookChanged);
    }
    emit serviceChanged();
    // Emitted on every swap, since all four flags depend on which service is linked.
    emit lookChanged();
}

void VariantsRowState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    emit chatChanged();
}

bool VariantsRowState::shown() const
{
    // In flight with no variants: shown, placeholders, spinner. In flight with some: shown,
    // spinner, clear. Idle with some: shown, clear. Idle with none, or no service: all false.
    return m_service && (m_service->inFlight() || !m_service->variants().isEmpty());
}

bool VariantsRowState::showsPlaceholders() const
{
    return m_service && m_service->inFlight() && m_service->variants().isEmpty();
}

bool VariantsRowState::showsSpinner() const
{
    return m_service && m_service->inFlight();
}

bool VariantsRowState::showsClear() const
{
    return m_service && !m_service->variants().isEmpty();
}

bool VariantsRowState::promote(const QString &variantId)
{
    if (!m_service || !m_chat)
        return false;
    // A linear search; the first variant whose id text matches is promoted.
    for (const DesignVariant &variant : m_service->variants()) {
        if (variant.idText() == variantId) {
            promote(*m_service, *m_chat, variant);
            return true;
        }
    }
    return false;
}

void VariantsRowState::clear()
{
    if (m_service)
        m_service->clear();
}

QString VariantsRowState::promotedBody(const QString &html)
{
    return QStringLiteral("```html\n") + html + QStringLiteral("\n```");
}

// The pick is logged like any other entry of the chat; nothing is spoken or
// asked of a model.
void VariantsRowState::promote(VariantsService &service, ChatViewModel &chat, const DesignVariant &variant)
{
    const ChatMessage message = chat.makeMessage(QStringLiteral("Variants"), ChatColors::purple(),
                                                 promotedBody(variant.html));
    chat.appendMessage(message);
    // The log entry is written only when the chat has a conversation store.
    if (DazerorConversationStore *log = chat.conversationStore())
        log->record(message.author(), message.body(), message.isError(), chat.targetAgent(), chat.selectedLLMID());
    // The variant may be a reference into the service's own list, as from the id lookup, so it is
    // used before clear() empties that list.
    service.notePromoted(variant);
    service.clear();
}
