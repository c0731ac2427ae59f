/*
 * Connects a chat pane to the services behind its reply chips and turns chip taps into calls on
 * them. Iterate runs the design loop on a reply's first html block; the feedback chips rewrite the
 * target agent's preferences in the profile and send the label to capture; speak reads prose
 * through voice output. Each setter swaps its own connection list, relays its partner's change
 * signals as this object's notify signals, and emits them once so QML re-reads. Links are weak
 * pointers filled by the setters, by resolveLinks or from the chat engine, and the only state kept
 * here is the feedback revision counter.
 */
#include "ChatReplyActions.h"

#include "Core/QmlEnvironment.h"
#include "Capture/CaptureService.h"
#include "Chat/ChatViewModel.h"
#include "Chat/HTMLCodeExtractor.h"
#include "Core/ProfileStore.h"
#include "DesignProjects/DesignLoop.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QCoro/QCoroTask>

using ReplyActionRules::Feedback;

namespace {

// Shared by iterateLabel and iterateLabelFor, so every reply the loop is not working on reads the
// idle label.
const QString idleIterateLabel = QStringLiteral("Iterate");

// Holds only weak links, so a pane closed while the loop runs still gets
// its message into the chat.
QCoro::Task<> runIteration(QPointer<DesignLoop> loop, QPointer<ChatViewModel> chat, QString brief, QString html)
{
    // Only the loop's result is used; it becomes a chat message through ReplyActionRules.
    auto run = loop->runLoop(brief, html);
    const DesignLoop::LoopResult result = co_await run;
    if (chat)
        chat->appendIteratedDesign(ReplyActionRules::iteratedDesignMessage(result));
}

void disconnectAll(QList<QMetaObject::Connection> &links)
{
    // Each connection is dropped and the list emptied, so the next setter starts from nothing.
    for (const QMetaObject::Connection &link : std::as_const(links))
        QObject::disconnect(link);
    links.clear();
}

} // namespace

ChatReplyActions::ChatReplyActions(QObject *parent) : QObject(parent)
{
    // The label depends on whether the loop runs, so every running-state change also notifies the
    // label.
    connect(this, &ChatReplyActions::iteratingChanged, this, &ChatReplyActions::iterateLabelChanged);
}

void ChatReplyActions::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    disconnectAll(m_chatLinks);
    m_chat = chat;
    if (chat) {
        // Ratings are read per target agent, so a change of agent bumps the revision.
        m_chatLinks << connect(chat, &ChatViewModel::targetAgentChanged, this,
                               &ChatReplyActions::bumpFeedbackRevision);
        fillLinksFromChat();
    }
    // Bumped even when the chat is cleared, so the chips re-read an empty state.
    bumpFeedbackRevision();
}

void ChatReplyActions::fillLinksFromChat()
{
    if (!m_chat)
        return;
    // Only links still unset are filled, so explicit setters and environment lookups win over the
    // engine's links.
    if (!m_designLoop)
        setDesignLoop(qobject_cast<DesignLoop *>(m_chat->designLoop()));
    if (!m_profileStore)
        setProfileStore(m_chat->profileStore());
    if (!m_capture)
        setCapture(m_chat->captureService());
    if (!m_voiceOutput)
        setVoiceOutput(m_chat->voiceOutput());
}

void ChatReplyActions::setDesignLoop(DesignLoop *loop)
{
    if (m_designLoop == loop)
        return;
    disconnectAll(m_loopLinks);
    m_designLoop = loop;
    if (loop) {
        m_loopLinks << connect(loop, &DesignLoop::isRunningChanged, this, &ChatReplyActions::iteratingChanged);
        m_loopLinks << connect(loop, &DesignLoop::currentIterationChanged, this,
                               &ChatReplyActions::iterateLabelChanged);
        m_loopLinks << connect(loop, &DesignLoop::missingModelLineChanged, this,
                               &ChatReplyActions::iterateBlockedChanged);
    }
    // Emitted even when the loop is cleared, so QML re-reads availability, running and blocked
    // state together.
    emit iterateAvailableChanged();
    emit iteratingChanged();
    emit iterateBlockedChanged();
}

void ChatReplyActions::setDesignProject(DesignProjectViewModel *project)
{
    // Plain assignment, with no equality check or signal, since no property depends on the
    // project.
    m_designProject = project;
}

void ChatReplyActions::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    disconnectAll(m_profileLinks);
    m_profileStore = store;
    if (store)
        m_profileLinks << connect(store, &ProfileStore::profileChanged, this, &ChatReplyActions::bumpFeedbackRevision);
    bumpFeedbackRevision();
}

void ChatReplyActions::setCapture(CaptureService *capture)
{
    m_capture = capture;
}

void ChatReplyActions::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    disconnectAll(m_voiceLinks);
    m_voiceOutput = voiceOutput;
    if (voiceOutput) {
        m_voiceLinks << connect(voiceOutput, &VoiceOutputService::isSpeakingChanged, this,
                                &ChatReplyActions::speakingMessageIDChanged);
        m_voiceLinks << connect(voiceOutput, &VoiceOutputService::currentMessageIDChanged, this,
                                &ChatReplyActions::speakingMessageIDChanged);
    }
    emit speakAvailableChanged();
    emit speakingMessageIDChanged();
}

void ChatReplyActions::resolveLinks(const QObject *viewObject)
{
    // The environment is tried first for each link, and the chat engine fills whatever is still
    // missing afterward.
    if (!m_designLoop)
        setDesignLoop(QmlEnvironment::lookup<DesignLoop>(viewObject, "DesignLoop"));
    if (!m_designProject)
        setDesignProject(QmlEnvironment::lookup<DesignProjectViewModel>(viewObject, "DesignProjectViewModel"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(viewObject, "ProfileStore"));
    if (!m_capture)
        setCapture(QmlEnvironment::lookup<CaptureService>(viewObject, "CaptureService"));
    if (!m_voiceOutput)
        setVoiceOutput(QmlEnvironment::lookup<VoiceOutputService>(viewObject, "VoiceOutputService"));
    // The engine's links stand in for what the environment does not offer.
    fillLinksFromChat();
}

bool ChatReplyActions::iterating() const
{
    return m_designLoop && m_designLoop->isRunning();
}

QString ChatReplyActions::iterateLabel() const
{
    if (!iterating())
        return idleIterateLabel;
    // With the loop on iteration 2 of 3 this reads "Iter 2/3".
    return QStringLiteral("Iter %1/%2").arg(m_designLoop->currentIteration()).arg(m_designLoop->maxIterations());
}

bool ChatReplyActions::iteratesOn(const QString &body) const
{
    // False when the loop has no subject; otherwise the reply matches only if its first html
    // block, trimmed, equals the subject exactly.
    if (!iterating() || m_designLoop->subjectHTML().isEmpty())
        return false;
    const std::optional<QString> html = HTMLCodeExtractor::firstHTMLBlock(body);
    return html && html->trimmed() == m_designLoop->subjectHTML();
}

QString ChatReplyActions::iterateLabelFor(const QString &body) const
{
    return iteratesOn(body) ? iterateLabel() : idleIterateLabel;
}

QString ChatReplyActions::speakingMessageID() const
{
    // Empty when there is no output, nothing is speaking, or the current speech has no message id.
    if (!m_voiceOutput || !m_voiceOutput->isSpeaking() || !m_voiceOutput->currentMessageID())
        return {};
    return m_voiceOutput->currentMessageID()->toString(QUuid::WithoutBraces);
}

void ChatReplyActions::triggerIterate(const ChatMessage &message)
{
    triggerIterate(message.body());
}

void ChatReplyActions::triggerIterate(const QString &body)
{
    // Refused while a loop runs, so only one iteration is ever in flight from these chips.
    if (!m_designLoop || m_designLoop->isRunning() || iterateBlocked())
        return;
    const std::optional<QString> html = ReplyActionRules::firstIterableHTML(body);
    if (!html)
        return;
    // An empty history is used when there is no chat.
    const QList<ChatMessage> none;
    const QString brief = ReplyActionRules::iterateBrief(m_designProject ? m_designProject->brief() : QString(),
                                                         m_chat ? m_chat->messages() : none);
    // The task is not awaited; it holds only weak links and finishes on its own.
    runIteration(m_designLoop, m_chat, brief, *html);
}

QString ChatReplyActions::targetAgent() const
{
    return m_chat ? m_chat->targetAgent() : QString();
}

std::optional<AgentPreferences> ChatReplyActions::targetPreferences() const
{
    // Nullopt when there is no store or profile, or the current target agent has no preferences
    // entry.
    if (!m_profileStore || !m_profileStore->profile())
        return std::nullopt;
    const auto &all = m_profileStore->profile()->agentPreferences;
    const auto found = all.constFind(targetAgent());
    if (found == all.constEnd())
        return std::nullopt;
    return *found;
}

Feedback ChatReplyActions::feedbackState(const ChatMessage &message) const
{
    return ReplyActionRules::feedbackState(targetPreferences(), message.body());
}

QString ChatReplyActions::feedbackStateOf(const QString &body) const
{
    return ReplyActionRules::captureLabel(ReplyActionRules::feedbackState(targetPreferences(), body));
}

void ChatReplyActions::recordFeedback(const ChatMessage &message, Feedback feedback)
{
    recordFeedback(message.body(), ReplyActionRules::captureLabel(feedback));
}

void ChatReplyActions::recordFeedback(const QString &body, const QString &label)
{
    const std::optional<Feedback> feedback = ReplyActionRules::feedbackFromLabel(label);
    // A label that does not parse changes nothing in the profile or in capture.
    if (!feedback)
        return;
    const QString agent = targetAgent();
    // One change and one save for the whole rating.
    if (m_profileStore) {
        // The read, change and insert happen in one update; value() starts from default
        // preferences for an agent with no entry yet.
        m_profileStore->update([&](Profile &profile) {
            AgentPreferences preferences = profile.agentPreferences.value(agent);
            ReplyActionRules::applyFeedback(preferences, body, *feedback);
            profile.agentPreferences.insert(agent, preferences);
        });
    }
    // Capture gets the text label under the chat's conversation id, and only when both capture and
    // chat are linked.
    if (m_capture && m_chat)
        m_capture->updateFeedback(m_chat->captureConversationID(), body, label);
}

void ChatReplyActions::tapFeedback(const QString &body, const QString &chipLabel)
{
    const std::optional<Feedback> chip = ReplyActionRules::feedbackFromLabel(chipLabel);
    // A "none" chip or an unknown label is ignored; only real chips can be tapped.
    if (!chip || *chip == Feedback::none)
        return;
    const Feedback current = ReplyActionRules::feedbackState(targetPreferences(), body);
    // feedbackAfterTap turns a tap on the lit chip into a clear and a tap on any other chip into
    // that chip.
    recordFeedback(body, ReplyActionRules::captureLabel(ReplyActionRules::feedbackAfterTap(current, *chip)));
}

QString ChatReplyActions::feedbackHelp(const QString &chipLabel, bool active)
{
    if (active)
        return QStringLiteral("Click to clear");
    if (chipLabel == QLatin1String("up"))
        return QStringLiteral("Helpful — Companion learns your taste");
    if (chipLabel == QLatin1String("down"))
        return QStringLiteral("Off the mark — agent will avoid this");
    if (chipLabel == QLatin1String("saved"))
        return QStringLiteral("Save as an example to match later");
    return {};
}

bool ChatReplyActions::isPlaying(const QString &messageID) const
{
    const QUuid id(messageID);
    // An unparsable id is null and returns false, so an empty id never matches the empty speaking
    // id of idle output.
    return !id.isNull() && speakingMessageID() == id.toString(QUuid::WithoutBraces);
}

void ChatReplyActions::tapSpeak(const QString &messageID, const QString &prose)
{
    if (!m_voiceOutput)
        return;
    // Tapping the reply being read stops all speech rather than restarting it.
    if (isPlaying(messageID)) {
        m_voiceOutput->stopAll();
        return;
    }
    if (prose.trimmed().isEmpty())
        return;
    const QUuid id(messageID);
    // An id that does not parse is passed as no id, and the prose is still read.
    m_voiceOutput->speak(prose, id.isNull() ? std::nullopt : std::optional<QUuid>(id), targetAgent(), false);
}

QString ChatReplyActions::speakHelp(bool playing)
{
    return playing ? QStringLiteral("Stop speaking") : QStringLiteral("Read aloud");
}

void ChatReplyActions::bumpFeedbackRevision()
{
    // Only the change matters to QML; the value itself carries no meaning.
    ++m_feedbackRevision;
    emit feedbackRevisionChanged();
}
