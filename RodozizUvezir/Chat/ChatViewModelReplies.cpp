// Appending replies: saving them, speaking them aloud, the agent's greeting and the conversation id.

#include "ChatViewModel.h"

#include "Chat/ChatRecords.h"
#include "Platform/TextCase.h"

#include "Core/StandardAgents.h"

#include <QSet>

// Reply completion: the one road by which the conversation grows. Every
// partner is optional; a missing one skips its own step and the rest run.

namespace {

// Exact, case-sensitive: the engine's own "system" notices (the cancel notice)
// count as agent messages and are spoken and scanned like one.
bool isNonAgentAuthor(const QString &author)
{
    static const QSet<QString> authors{ChatAuthors::user, QStringLiteral("Design Plane"), QStringLiteral("System")};
    return authors.contains(author);
}

} // namespace

void ChatViewModel::appendAndPersist(const Message &message)
{
    appendMessage(message);
    if (m_conversationStore)
        m_conversationStore->record(message.author(), message.body(), message.isError(), m_targetAgent,
                                    selectedLLMID());

    const bool voiceActive = isVoiceModeActive();
    if (m_voiceCaptureTags && m_voiceCaptureTags->isCapturing() && !message.isError()) {
        const bool byUser = message.author() == ChatAuthors::user;
        m_voiceCaptureTags->recordTurn(byUser ? QStringLiteral("user") : QStringLiteral("assistant"),
                                       byUser ? std::nullopt : std::optional<QString>(m_targetAgent), message.body(),
                                       voiceActive ? QStringLiteral("voice-mode") : QStringLiteral("typed"));
    }
    if (m_voiceOutput && shouldAutoSpeak(message))
        m_voiceOutput->speak(message.prose(), message.id(), m_targetAgent, voiceActive);

    if (message.isError() || isNonAgentAuthor(message.author()))
        return;
    dispatchToolCalls(message.body());

    if (!CaptureService::looksLikeCapabilityGap(message.body()))
        return;
    // The reply is the last entry (or was, before the tool calls added notices);
    // the prompt is the newest user message before it.
    const QList<Message> &all = messages();
    for (qsizetype index = all.size() - 2; index >= 0; --index) {
        const Message &candidate = all.at(index);
        if (candidate.author() != ChatAuthors::user)
            continue;
        if (!candidate.body().isEmpty() && m_captureService)
            m_captureService->recordGap(m_targetAgent, candidate.body(), message.body(), captureConversationID());
        return;
    }
}

bool ChatViewModel::shouldAutoSpeak(const Message &message) const
{
    if (message.isError() || isNonAgentAuthor(message.author()) || message.prose().trimmed().isEmpty())
        return false;
    if (isVoiceModeActive())
        return true;
    if (m_profileStore && m_profileStore->profile())
        return m_profileStore->profile()->autoSpeakAgentMessages;
    return true;
}

void ChatViewModel::appendAgentGreeting(const QString &text, const QString &agentID, const QColor &accent)
{
    const QString author = StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
    appendAndPersist(makeMessage(author, accent, text));
}

QString ChatViewModel::captureConversationID() const
{
    return m_conversationStore ? m_conversationStore->activeSessionID() : QStringLiteral("no-session");
}
