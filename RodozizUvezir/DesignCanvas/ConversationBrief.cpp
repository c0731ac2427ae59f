/*
 * Finds the user's own request in a chat history by scanning backwards and skipping messages the
 * studio sent in the user's name, which isStudioPrompt recognises through the first-cut and
 * revision prompt checks. leadingToDesign first finds the newest message that may hold a design
 * and has an HTML block, then looks only at the rows above it; newestAsked searches the whole
 * list.
 */
#include "ConversationBrief.h"

#include "Chat/HTMLCodeExtractor.h"
#include "DesignCanvas/DefineBlockState.h"
#include "DesignProjects/RevisionPrompt.h"

namespace ConversationBrief {

bool isStudioPrompt(const QString &body)
{
    return DefineBlockState::isFirstCutPrompt(body) || RevisionPrompt::isRevisionPrompt(body);
}

namespace {

// The newest brief the user typed in the rows before `end`.
QString askedBefore(const QList<ChatMessage> &messages, qsizetype end)
{
    for (qsizetype row = end - 1; row >= 0; --row) {
        const ChatMessage &message = messages.at(row);
        if (message.author() != ChatAuthors::user || isStudioPrompt(message.body()))
            continue;
        // Whitespace-only user messages are passed over rather than returned.
        if (const QString brief = message.body().trimmed(); !brief.isEmpty())
            return brief;
    }
    return {};
}

} // namespace

QString leadingToDesign(const QList<ChatMessage> &messages)
{
    qsizetype design = messages.size();
    while (--design >= 0) {
        const ChatMessage &message = messages.at(design);
        if (ChatAuthors::mayHoldDesign(message) && HTMLCodeExtractor::firstHTMLBlock(message.body()))
            break;
    }
    return design < 0 ? QString() : askedBefore(messages, design);
}

QString newestAsked(const QList<ChatMessage> &messages)
{
    return askedBefore(messages, messages.size());
}

} // namespace ConversationBrief
