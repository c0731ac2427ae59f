/*
 * Backs the brief block in QML by computing every property on each read from the project view
 * model, the chat view model and the live-design service. It holds these by guarded pointer and,
 * on componentComplete, looks up any left unset in the QML environment. The setters rewire
 * connections so that project and chat changes come back out as this object's notify signals.
 * sketchFirstCut wraps the trimmed brief in a fixed prompt and sends it through the chat in design
 * mode, and isFirstCutPrompt lets the conversation helpers recognise that prompt by its opening.
 */
#include "DefineBlockState.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/ConversationBrief.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/LiveDesignService.h"

namespace {

// isFirstCutPrompt matches this exact opening, so after a change to the text, prompts already in a
// chat no longer count as the studio's and are read as the user's brief.
const QString firstCutOpening = QStringLiteral(
    "You are an Apple-style UI designer. Emit a SINGLE ```html code block (no commentary before or after) with a "
    "first-cut design for the brief below. Keep it self-contained — inline <style> in <head>, no external "
    "scripts. Dark theme. SF system fonts. Generous whitespace. Real, semantic HTML.\n\nBrief:\n");

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Unlike QString::trimmed, this removes only spaces and tabs, so "Dashboard\n" with chip "Mobile
// app" becomes "Dashboard\n · Mobile app".
QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

DefineBlockState::DefineBlockState(QObject *parent)
    : QObject(parent)
{
}

void DefineBlockState::componentComplete()
{
    // Only links still unset are looked up, so values bound in QML take precedence. A lookup may
    // give null, and every getter copes with that.
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_liveDesign)
        setLiveDesign(QmlEnvironment::lookup<LiveDesignService>(this, "LiveDesignService"));
}

void DefineBlockState::setProject(DesignProjectViewModel *project)
{
    if (m_project == project)
        return;
    // Old connections are cut first, so a replaced project stops driving this block.
    for (const QMetaObject::Connection &link : std::as_const(m_projectLinks))
        disconnect(link);
    m_projectLinks.clear();
    m_project = project;
    if (project) {
        // Brief changes go through relayBrief so the live preview hears them too. A change of
        // current project affects only the title here.
        m_projectLinks << connect(project, &DesignProjectViewModel::briefChanged, this, &DefineBlockState::relayBrief)
                       << connect(project, &DesignProjectViewModel::currentChanged, this,
                                  &DefineBlockState::projectTitleChanged);
    }
    // Every dependent property is announced, because each one now reads through the new pointer.
    emit projectChanged();
    emit briefChanged();
    emit projectTitleChanged();
    emit canSketchChanged();
}

void DefineBlockState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    for (const QMetaObject::Connection &link : std::as_const(m_chatLinks))
        disconnect(link);
    m_chatLinks.clear();
    m_chat = chat;
    if (chat) {
        // Sending state and target agent drive canSketch and sketching. Message and artifact
        // changes drive the conversation brief and sketching, and sketchingChanged also notifies
        // hint, briefInChat, showsSentBrief and sentBrief.
        m_chatLinks << connect(chat, &ChatViewModel::isSendingChanged, this, &DefineBlockState::canSketchChanged)
                    << connect(chat, &ChatViewModel::targetAgentChanged, this, &DefineBlockState::canSketchChanged)
                    << connect(chat, &ChatViewModel::messagesChanged, this,
                               &DefineBlockState::conversationBriefChanged)
                    << connect(chat, &ChatViewModel::isSendingChanged, this, &DefineBlockState::sketchingChanged)
                    << connect(chat, &ChatViewModel::targetAgentChanged, this, &DefineBlockState::sketchingChanged)
                    << connect(chat, &ChatViewModel::messagesChanged, this, &DefineBlockState::sketchingChanged)
                    << connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this,
                               &DefineBlockState::sketchingChanged);
    }
    emit chatChanged();
    emit canSketchChanged();
    emit conversationBriefChanged();
    emit sketchingChanged();
}

void DefineBlockState::setLiveDesign(LiveDesignService *liveDesign)
{
    if (m_liveDesign == liveDesign)
        return;
    m_liveDesign = liveDesign;
    emit liveDesignChanged();
}

// The value shown when the block is built is not a change: only later ones
// reach the preview, untrimmed.
void DefineBlockState::relayBrief()
{
    emit briefChanged();
    emit canSketchChanged();
    emit sketchingChanged();
    if (m_liveDesign && m_project)
        m_liveDesign->onBriefChanged(m_project->brief());
}

QString DefineBlockState::brief() const
{
    return m_project ? m_project->brief() : QString();
}

void DefineBlockState::setBrief(const QString &brief)
{
    // Writing the same text back is skipped, so echoing bindings start no new briefChanged round.
    // Without a project the text is dropped.
    if (m_project && m_project->brief() != brief)
        m_project->setBrief(brief);
}

QString DefineBlockState::conversationBrief() const
{
    return m_chat ? ConversationBrief::leadingToDesign(m_chat->messages()) : QString();
}

bool DefineBlockState::sketching() const
{
    // Sketching ends as soon as any design HTML has arrived. It also needs a non-empty sentBrief,
    // so a turn with no brief anywhere does not count.
    return m_chat && m_chat->isSending() && !m_chat->latestArtifactHTML() && !sentBrief().isEmpty();
}

bool DefineBlockState::briefInChat() const
{
    // The typed brief must be blank after full trimming, and some user message in the chat must be
    // non-empty.
    return m_chat && !m_chat->latestArtifactHTML() && brief().trimmed().isEmpty()
           && !ConversationBrief::newestAsked(m_chat->messages()).isEmpty();
}

QString DefineBlockState::hint() const
{
    // m_chat is non-null here because sketching checks it first.
    if (sketching())
        return m_chat->agentDisplayName(m_chat->targetAgent()) + QStringLiteral(" is sketching…");
    return briefInChat() ? QString() : hintText;
}

QString DefineBlockState::sentBrief() const
{
    // A typed brief wins over the chat: with "  CRM  " typed, the sent brief is "CRM" whatever the
    // chat holds.
    if (const QString typed = brief().trimmed(); !typed.isEmpty())
        return typed;
    return m_chat ? ConversationBrief::newestAsked(m_chat->messages()) : QString();
}

QString DefineBlockState::projectTitle() const
{
    return m_project && m_project->current() ? m_project->current()->title : QString();
}

bool DefineBlockState::canSketch() const
{
    // Without a chat this can still be true, though sketchFirstCut then returns without sending.
    return !brief().trimmed().isEmpty() && !(m_chat && m_chat->isSending());
}

QString DefineBlockState::sketchHelp() const
{
    // With no chat, the help names ChatViewModel's default target agent.
    return sketchHelpFor(canSketch(), m_chat ? m_chat->targetAgent() : ChatViewModel::defaultTargetAgent);
}

void DefineBlockState::addChip(const QString &chip)
{
    setBrief(withChip(brief(), chip));
}

void DefineBlockState::sketchFirstCut()
{
    const QString trimmed = brief().trimmed();
    // The same conditions as canSketch, plus a chat to send through. A blank brief or a running
    // turn makes the call do nothing.
    if (trimmed.isEmpty() || !m_chat || m_chat->isSending())
        return;
    // Design mode is set before the prompt is sent.
    m_chat->setMode(ChatMode::design);
    m_chat->send(firstCutPrompt(trimmed));
}

void DefineBlockState::newProject()
{
    if (m_project)
        m_project->createNewProject();
}

QStringList DefineBlockState::chipTexts()
{
    return {QStringLiteral("Dashboard"), QStringLiteral("Marketing site"), QStringLiteral("Mobile app"),
            QStringLiteral("Internal tool")};
}

QString DefineBlockState::withChip(const QString &brief, const QString &chip)
{
    const QString rest = trimmedOfSpacesAndTabs(brief);
    // An empty brief plus "Dashboard" gives "Dashboard — ", ready for more typing; "Notes app"
    // plus "Mobile app" gives "Notes app · Mobile app".
    return rest.isEmpty() ? chip + QStringLiteral(" — ") : rest + QStringLiteral(" · ") + chip;
}

QString DefineBlockState::firstCutPrompt(const QString &trimmedBrief)
{
    // The brief sits between the fixed opening and a closing instruction, so every prompt built
    // here starts with firstCutOpening.
    return firstCutOpening + trimmedBrief + QStringLiteral("\n\nOutput: one ```html block, full document.");
}

bool DefineBlockState::isFirstCutPrompt(const QString &body)
{
    // This is a prefix match, so any message that begins with the same opening is treated as the
    // studio's.
    return body.startsWith(firstCutOpening);
}

QString DefineBlockState::sketchHelpFor(bool canSketch, const QString &targetAgent)
{
    // When canSketch is false, the agent is ignored and the fixed noBriefHelp text is returned.
    return canSketch ? QStringLiteral("Send the brief to ") + targetAgent
                           + QStringLiteral(" and ask for a first HTML cut (Ctrl+Return)")
                     : noBriefHelp;
}
