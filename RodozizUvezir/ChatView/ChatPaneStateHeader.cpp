// The chat pane's header: interaction mode, model badges and agent picker.

#include "ChatPaneState.h"

#include "Core/StandardAgents.h"

namespace {

// Ids the picker never offers from a loaded cast.
const QSet<QString> &hiddenAgentIDs()
{
    static const QSet<QString> ids{StandardAgents::overlordID, StandardAgents::vidediID};
    return ids;
}

} // namespace

void ChatPaneState::linkHeader()
{
    // Drops every connection from the previous call so that relinking after a service change never
    // leaves duplicate or stale connections behind.
    for (const QMetaObject::Connection &link : std::as_const(m_headerLinks))
        disconnect(link);
    m_headerLinks.clear();
    // Connects only when the sender exists, so a service left unset simply contributes no links;
    // each connection is kept in m_headerLinks for the next relink.
    const auto follow = [this](auto *sender, auto signal, auto slot) {
        if (sender)
            m_headerLinks << connect(sender, signal, this, slot);
    };
    // The QPointer is read into a raw pointer so the lambda's auto* parameter can deduce the
    // sender type; a cleared QPointer gives nullptr and is skipped.
    ChatViewModel *chat = m_chat;
    follow(chat, &ChatViewModel::modeChanged, &ChatPaneState::emitModeInputsChanged);
    // All four inputs of the quality badge feed one notification, since the badge is recomputed
    // from all of them together.
    for (auto changed : {&ChatViewModel::effectiveLLMNameChanged, &ChatViewModel::effectiveLLMReasonChanged,
                         &ChatViewModel::pinManualOnlyChanged, &ChatViewModel::autoCriticEnabledChanged})
        follow(chat, changed, &ChatPaneState::qualityBadgeChanged);
    follow(chat, &ChatViewModel::selectedLLMIDsChanged, &ChatPaneState::routingBadgeChanged);
    follow(chat, &ChatViewModel::targetAgentChanged, &ChatPaneState::routingBadgeChanged);
    follow(chat, &ChatViewModel::targetAgentChanged, &ChatPaneState::agentPickerLabelChanged);
    ClusterClient *cluster = m_cluster;
    follow(cluster, &ClusterClient::llmsChanged, &ChatPaneState::routingBadgeChanged);
    follow(cluster, &ClusterClient::agentsChanged, &ChatPaneState::selectableAgentSlugsChanged);
    MeetingService *meeting = m_meeting;
    follow(meeting, &MeetingService::isActiveChanged, &ChatPaneState::emitModeInputsChanged);
    VoiceModeService *voiceMode = m_voiceMode;
    follow(voiceMode, &VoiceModeService::continuousModeChanged, &ChatPaneState::emitModeInputsChanged);

    // After relinking, every header property is announced once, because the new services may
    // already hold different values than the old ones.
    emitModeInputsChanged();
    emit qualityBadgeChanged();
    emit routingBadgeChanged();
    emit selectableAgentSlugsChanged();
    emit agentPickerLabelChanged();
}

// Mode and participant-chip visibility share these inputs: chat mode, meeting activity and the
// continuous flag.
void ChatPaneState::emitModeInputsChanged()
{
    emit currentChatModeChanged();
    emit showsParticipantChipsChanged();
}

bool ChatPaneState::meetingActive() const { return m_meeting && m_meeting->isActive(); }

// Reads every input fresh on each call, so unset links fall back to defaults rather than stale
// values.
ChatModeChoice ChatPaneState::currentChatMode() const
{
    // Without a voice loop the continuous flag counts as off.
    const bool continuous = m_voiceMode && m_voiceMode->continuousMode();
    // Without a chat view model the engine mode defaults to design.
    const ChatMode chatMode = m_chat ? m_chat->mode() : ChatMode::design;
    // Without a meeting service an armed pane could never start one.
    const bool meeting = meetingActive() || (m_meetingArmed && m_meeting);
    return ChatModeChoice::derive(m_lineageActive, m_twinActive, m_workflowActive, meeting, continuous, chatMode);
}

QVariantList ChatPaneState::chatModeChoices() const
{
    QVariantList rows;
    for (const ChatModeChoice choice : ChatModeChoice::allCases())
        rows << QVariant::fromValue(choice);
    return rows;
}

void ChatPaneState::setMode(ChatModeChoice choice)
{
    // Switching away from Meeting stops a running meeting first; choosing Meeting again leaves it
    // running.
    if (meetingActive() && choice != ChatModeChoice::meeting)
        m_meeting->stop();
    setWorkflowActive(choice == ChatModeChoice::workflow);
    setLineageActive(choice == ChatModeChoice::lineage);
    setTwinActive(choice == ChatModeChoice::twin);
    setMeetingArmed(choice == ChatModeChoice::meeting);
    // Each pane flag is set to match the choice, so exactly the chosen flag ends up true, or none
    // when the choice maps to no flag.
    if (m_chat)
        m_chat->setMode(choice.chatMode());
    // The loop's declaration only reads the flag; the loop itself makes it
    // writable. Without a loop there is nothing to write.
    if (m_voiceMode)
        m_voiceMode->setProperty("continuousMode", choice == ChatModeChoice::conversation);
}

void ChatPaneState::setMode(const QString &rawValue)
{
    // An unknown raw value yields no choice, so nothing is changed or stopped.
    if (const std::optional<ChatModeChoice> choice = ChatModeChoice::fromRawValue(rawValue))
        setMode(*choice);
}

std::optional<ModelBadges::QualityBadge> ChatPaneState::qualityBadge() const
{
    if (!m_chat)
        return std::nullopt;
    return ModelBadges::qualityBadge(m_chat->effectiveLLMName(), m_chat->effectiveLLMReason(),
                                     m_chat->pinManualOnly(), m_chat->autoCriticEnabled());
}

std::optional<ModelBadges::RoutingBadge> ChatPaneState::routingBadge() const
{
    // The routing badge needs both the chat's selection and the cluster's model list, so it is
    // absent unless both links are set.
    if (!m_chat || !m_cluster)
        return std::nullopt;
    return ModelBadges::routingBadge(m_chat->selectedLLMIDs(), m_cluster->llms(), m_chat->targetAgent());
}

QVariant ChatPaneState::qualityBadgeValue() const
{
    const auto badge = qualityBadge();
    // An absent badge becomes an invalid QVariant, which QML reads as null.
    return badge ? QVariant::fromValue(*badge) : QVariant();
}

QVariant ChatPaneState::routingBadgeValue() const
{
    const auto badge = routingBadge();
    return badge ? QVariant::fromValue(*badge) : QVariant();
}

void ChatPaneState::togglePinManualOnly()
{
    if (m_chat)
        m_chat->setPinManualOnly(!m_chat->pinManualOnly());
}

void ChatPaneState::toggleAutoCritic()
{
    if (m_chat)
        m_chat->setAutoCriticEnabled(!m_chat->autoCriticEnabled());
}

// Example: a cast of [overlord, a, b] gives [a, b]; an empty cast, or one holding only hidden ids,
// gives StandardAgents::publicIDs() instead, so the picker is never empty for that reason.
QStringList ChatPaneState::selectableSlugs(const QList<Agent> &cast)
{
    QStringList slugs;
    for (const Agent &member : cast) {
        if (!hiddenAgentIDs().contains(member.id))
            slugs << member.id;
    }
    return slugs.isEmpty() ? StandardAgents::publicIDs() : slugs;
}

QStringList ChatPaneState::selectableAgentSlugs() const
{
    // With no cluster the empty cast makes the picker fall back to the public ids.
    return selectableSlugs(m_cluster ? m_cluster->agents() : QList<Agent>());
}

QString ChatPaneState::agentPickerLabel() const
{
    // With no chat the label is just the arrow followed by an empty name.
    return QStringLiteral("→ ") + (m_chat ? m_chat->targetAgent() : QString());
}

void ChatPaneState::chooseAgent(const QString &agentID)
{
    if (m_chat)
        m_chat->setTargetAgent(agentID);
}
