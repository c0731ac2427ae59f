// Designer turns always yield a page: forcing the artifact, its fallback, block snippets and splicing.

#include "ChatViewModel.h"

#include "DesignerArtifacts.h"

// The engine's side of design artifacts: the rules themselves live in
// DesignerArtifacts; here they meet the conversation, the mode and the voice loop.

namespace {

DesignerArtifacts::IntentContext intentContext(const ChatViewModel &chat)
{
    const VoiceModeService *voice = chat.voiceMode();
    DesignerArtifacts::IntentContext context;
    context.targetAgent = chat.targetAgent();
    context.designMode = chat.mode() == ChatMode::design;
    context.voiceModeActive = voice && VoiceModeService::isActive(voice->state());
    context.voiceContinuousMode = voice && voice->continuousMode();
    context.hasLatestArtifact = chat.latestArtifactHTML().has_value();
    return context;
}

} // namespace

bool ChatViewModel::shouldForceDesignerArtifact(const QString &prompt) const
{
    return DesignerArtifacts::shouldForceDesignerArtifact(prompt, intentContext(*this));
}

QString ChatViewModel::enforceDesignerArtifactIfNeeded(const QString &reply, const QString &userPrompt) const
{
    return DesignerArtifacts::enforceDesignerArtifactIfNeeded(reply, userPrompt, intentContext(*this));
}

void ChatViewModel::insertBlockSnippet(const QString &snippet, const QString &sourceLabel)
{
    const QString document = DesignerArtifacts::documentWithSnippet(m_latestArtifactHTML, snippet);
    // Straight into the conversation, not through the turn's append: canvas
    // edits are not part of the logged dialogue.
    appendMessage(makeMessage(QString::fromLatin1(DesignerArtifacts::designPlaneAuthor), ChatColors::cyan(),
                              DesignerArtifacts::snippetMessageBody(sourceLabel, document)));
}

QString ChatViewModel::designArtifactTitle(const QString &prompt)
{
    return DesignerArtifacts::designArtifactTitle(prompt);
}

QString ChatViewModel::fallbackDesignerHTML(const QString &prompt, const QString &modelNotes)
{
    return DesignerArtifacts::fallbackDesignerHTML(prompt, modelNotes);
}

QString ChatViewModel::spliceHTMLArtifact(const QString &text, const QString &newHTML)
{
    return DesignerArtifacts::spliceHTMLArtifact(text, newHTML);
}
