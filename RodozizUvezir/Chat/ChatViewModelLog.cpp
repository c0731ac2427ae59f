// The conversation store the chat logs to, and whether it has been given the backlog.

#include "ChatViewModel.h"

bool ChatViewModel::hasBeenGivenBacklog(DazerorConversationStore *store)
{
    m_storesGivenBacklog.removeAll(nullptr);
    return m_storesGivenBacklog.contains(store);
}

// The conversation held before the log was linked is written once, stamped
// with the moment of linking and the targets of that moment. Linking the same
// store again must not write it a second time (a reopened window links again).
void ChatViewModel::attachConversationStore(DazerorConversationStore *store)
{
    m_conversationStore = store;
    if (!store || hasBeenGivenBacklog(store))
        return;
    m_storesGivenBacklog.append(store);
    const std::optional<QString> llmTarget = selectedLLMID();
    for (const Message &message : messages())
        store->record(message.author(), message.body(), message.isError(), m_targetAgent, llmTarget);
}
