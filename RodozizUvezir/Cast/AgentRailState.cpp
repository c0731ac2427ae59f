/*
 * Answers the agent rail's questions from a fixed per-agent table and from its linked partners,
 * and carries out card clicks. The card state is derived on demand from the voice mode's state,
 * the voice output's isSpeaking property and the chat's sending flag. refreshSelectedState caches
 * that state so selectedStateChanged fires only on a real change, and each setter rewires the
 * signals that trigger the refresh. A click runs selectAgent and then fireGreeting, which either
 * opens the agent's first brief of the UTC day or appends a greeting line; a requested brief is
 * remembered in m_briefsAwaited until it shows or fails.
 */
#include "AgentRailState.h"

#include "Cast/BriefFiles.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatMode.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/NotificationCenter.h"
#include "Platform/TextCase.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QQmlEngine>

#include <algorithm>

namespace {

// One card's fixed facts. An empty role and skill list mean the card shows none, but the partner
// is still used when a dialogue starts.
struct RailEntry
{
    QString id;
    QString role;
    QStringList skills;
    QString partner;
};

// Linear scan of a static table built on first use. It returns a pointer into that table, which
// stays valid for the program's life, or null for an id not listed; matching is exact and
// case-sensitive.
const RailEntry *railEntry(const QString &agentID)
{
    using namespace StandardAgents;
    // Overlord and zoruvizClaude pair with each other, as do companion and designer; the remaining
    // listed agents all pair with the companion.
    static const RailEntry entries[] = {
        {overlordID, "Your voice", {"directives", "north-star", "lock-decisions"}, zoruvizClaudeID},
        {zoruvizClaudeID, "Build partner", {"plan", "judgment", "code", "cross-domain"}, overlordID},
        {companionID, "Warm partner", {"guide", "recall", "voice-first", "hardware-recommend"}, designerID},
        {designerID, "All-knowing partner", {"plan", "design", "build", "research", "compose"}, companionID},
        {oID, "", {}, companionID},
        {vidediID, "", {}, companionID},
        {lexID, "", {}, companionID},
    };
    for (const RailEntry &entry : entries) {
        if (entry.id == agentID)
            return &entry;
    }
    return nullptr;
}

void registerAgentRailQmlTypes()
{
    // Registered as version 1.0 of the module's URI, so QML can instantiate the rail by this type
    // name.
    qmlRegisterType<AgentRailState>(QmlEnvironment::moduleUri, 1, 0, "AgentRailState");
}

} // namespace

// Runs the registration at application startup, so no caller has to remember to do it.
Q_COREAPP_STARTUP_FUNCTION(registerAgentRailQmlTypes)

AgentRailState::AgentRailState(QObject *parent) : QObject(parent)
{
    // An empty clock makes setClock install the system UTC clock, so m_clock is never empty when
    // today() calls it.
    setClock({});
}

void AgentRailState::componentComplete()
{
    // Runs after QML has set the declared properties, so links bound in QML win and only the
    // still-unset ones are looked up.
    lookUpPartners(this);
}

void AgentRailState::lookUpPartners(const QObject *viewObject)
{
    // Each link is filled only while unset, so a repeated call never replaces a link already
    // given.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(viewObject, "ChatViewModel"));
    if (!m_meeting)
        setMeeting(QmlEnvironment::lookup<MeetingService>(viewObject, "MeetingService"));
    if (!m_voiceMode)
        setVoiceMode(QmlEnvironment::lookup<VoiceModeService>(viewObject, "VoiceModeService"));
    if (!m_voiceOutput)
        setVoiceOutput(QmlEnvironment::lookupObject(viewObject, "VoiceOutputService"));
    if (!m_greeting)
        setGreeting(QmlEnvironment::lookupObject(viewObject, "AgentGreetingService"));
    if (!m_briefing)
        setBriefing(QmlEnvironment::lookupObject(viewObject, "AgentBriefingService"));
}

// ---- The cards' fixed facts ------------------------------------------------

QString AgentRailState::railRole(const QString &agentID) const
{
    const RailEntry *entry = railEntry(agentID);
    return entry ? entry->role : QString();
}

QStringList AgentRailState::railSkills(const QString &agentID) const
{
    const RailEntry *entry = railEntry(agentID);
    return entry ? entry->skills : QStringList();
}

QString AgentRailState::defaultPartner(const QString &agentID) const
{
    const RailEntry *entry = railEntry(agentID);
    // An id missing from the table pairs with the companion, matching the table's own default for
    // the minor agents.
    return entry ? entry->partner : StandardAgents::companionID;
}

QString AgentRailState::displayName(const QString &agentID) const
{
    return StandardAgents::displayTitle(agentID).value_or(TextCase::capitalisedWords(agentID));
}

QColor AgentRailState::accent(const QString &agentID) const
{
    return StandardAgents::accentColor(agentID).value_or(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

QStringList AgentRailState::agentIDs() const
{
    return StandardAgents::publicIDs();
}

// ---- Card state --------------------------------------------------------------

QString AgentRailState::selectedAgent() const
{
    return m_chat ? m_chat->targetAgent() : QString();
}

AgentRailState::InteractionState AgentRailState::selectedState() const
{
    // The voice mode takes precedence: listening and transcribing both show as listening. In idle,
    // interrupt-pending and ended it has nothing to show, so the voice output and then the chat
    // decide; for example, voice idle, output silent and chat sending gives thinking. wakingUp is
    // never produced here.
    switch (voiceState()) {
    case VoiceModeService::State::listening:
    case VoiceModeService::State::transcribing:
        return InteractionState::listening;
    case VoiceModeService::State::thinking:
        return InteractionState::thinking;
    case VoiceModeService::State::speaking:
        return InteractionState::speaking;
    case VoiceModeService::State::idle:
    case VoiceModeService::State::interruptPending:
    case VoiceModeService::State::ended:
        break;
    }
    if (outputIsSpeaking())
        return InteractionState::speaking;
    if (m_chat && m_chat->isSending())
        return InteractionState::thinking;
    return InteractionState::idle;
}

AgentRailState::InteractionState AgentRailState::interactionState(const QString &agentID) const
{
    // Only the chat's current target can show anything but idle; without a chat every card is
    // idle.
    if (!m_chat || m_chat->targetAgent() != agentID)
        return InteractionState::idle;
    return selectedState();
}

QString AgentRailState::interactionStateName(const QString &agentID) const
{
    // Uses the enum's meta-object key, so the name follows the enumerator spelling; speaking gives
    // "speaking".
    return QString::fromLatin1(
        QMetaEnum::fromType<InteractionState>().valueToKey(static_cast<int>(interactionState(agentID))));
}

VoiceModeService::State AgentRailState::voiceState() const
{
    // A missing voice mode counts as idle, which hands the decision to the output and chat checks.
    return m_voiceMode ? m_voiceMode->state() : VoiceModeService::State::idle;
}

bool AgentRailState::outputIsSpeaking() const
{
    // Read dynamically: an object lacking isSpeaking yields an invalid QVariant, which converts to
    // false.
    return m_voiceOutput && m_voiceOutput->property("isSpeaking").toBool();
}

void AgentRailState::refreshSelectedState()
{
    const InteractionState state = selectedState();
    // Emits only on a real change, so the many triggers (chat, voice mode, voice output) may call
    // this freely.
    if (state == m_selectedState)
        return;
    m_selectedState = state;
    emit selectedStateChanged();
}

// ---- A click on a card -------------------------------------------------------

void AgentRailState::selectAgent(const QString &agentID)
{
    // Retargets first, so the dialogue below and the greeting that follows act on the newly
    // selected agent.
    targetAndDesign(agentID);
    if (agentID == StandardAgents::oID)
        NotificationCenter::shared().post(NotificationNames::dazerorOpenOBrain);
    // A sustained dialogue starts only during a live hands-free conversation and never over a
    // meeting already running.
    if (isInActiveConversation() && m_meeting && !m_meeting->isActive())
        startSustainedDialogue(agentID);
}

void AgentRailState::fireGreeting(const QString &agentID)
{
    // fireGreeting may arrive without a prior selectAgent. Retargeting only on a mismatch leaves
    // the chat's mode alone when the agent is already the target.
    if (m_chat && m_chat->targetAgent() != agentID)
        targetAndDesign(agentID);
    // Without a briefing service the first touch of the day greets instead.
    if (m_briefing && shouldOpenBriefForFirstTouch(agentID)) {
        // Keyed by the brief key that briefFailed will carry, so greetAfterFailedBrief can map a
        // failure back to the agent id.
        m_briefsAwaited.insert(BriefFiles::agentKey(agentID), agentID);
        openBrief(agentID);
        // Recorded at once, before the brief shows or fails, so a second touch the same day greets
        // instead of opening it again.
        recordBriefShown(agentID);
        return;
    }
    appendGreeting(agentID);
}

void AgentRailState::targetAndDesign(const QString &agentID)
{
    if (!m_chat)
        return;
    m_chat->setTargetAgent(agentID);
    // Every rail selection also switches the chat into design mode.
    m_chat->setMode(ChatMode::design);
}

void AgentRailState::openBrief(const QString &agentID)
{
    // Called by name: a briefing object without an invokable openBrief(QString) makes the call
    // fail, which only logs a warning.
    if (!QMetaObject::invokeMethod(m_briefing, "openBrief", Q_ARG(QString, agentID)))
        qWarning("[AgentRail] the briefing service has no openBrief(agentID)");
}

void AgentRailState::appendGreeting(const QString &agentID)
{
    if (!m_greeting || !m_chat)
        return;
    QString text;
    // The kind argument is an empty string, meaning no particular kind. A failed invocation
    // returns early, so nothing is appended.
    if (!QMetaObject::invokeMethod(m_greeting, "generate", Q_RETURN_ARG(QString, text), Q_ARG(QString, agentID),
                                   Q_ARG(QString, QString()))) {
        qWarning("[AgentRail] the greeting service has no generate(agentID, kind)");
        return;
    }
    // The card's accent colour travels with the greeting line.
    m_chat->appendAgentGreeting(text, agentID, accent(agentID));
}

bool AgentRailState::isInActiveConversation() const
{
    // All three must hold: a voice mode exists, it is in continuous mode and its state counts as
    // active.
    return m_voiceMode && m_voiceMode->continuousMode() && VoiceModeService::isActive(m_voiceMode->state());
}

void AgentRailState::startSustainedDialogue(const QString &seedAgentID)
{
    if (!m_meeting)
        return;
    const QString partner = defaultPartner(seedAgentID);
    // The user's newest message becomes the topic. With none, the topic names the pair: seeding
    // the companion gives "an open, useful exchange between " plus the companion's id, " and ",
    // and the designer's id.
    const QString topic = lastUserUtterance().value_or(dialogueTopicStart + seedAgentID + " and " + partner);
    // dialogueSeconds is 1800, so the dialogue is given thirty minutes.
    m_meeting->startSustained(topic, {seedAgentID, partner}, dialogueSeconds, false);
}

std::optional<QString> AgentRailState::lastUserUtterance() const
{
    if (!m_chat)
        return std::nullopt;
    const QList<ChatViewModel::Message> &messages = m_chat->messages();
    // Walks backwards so the first match is the newest. The author must be exactly "You".
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->author() == QLatin1String("You"))
            return it->body();
    }
    return std::nullopt;
}

// ---- First-touch record --------------------------------------------------------

QString AgentRailState::today() const
{
    // A UTC instant's ISO text begins with yyyy-MM-dd, so its first ten characters are the date.
    return m_clock().toUTC().toString(Qt::ISODate).left(10);
}

void AgentRailState::setClock(Clock clock)
{
    // Falls back to the system UTC clock, so tests can pass an empty function to undo an injected
    // one.
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); });
}

bool AgentRailState::shouldOpenBriefForFirstTouch(const QString &agentID)
{
    const QString date = today();
    // A new day clears the record before the check, so each agent's first touch on a new UTC day
    // opens a brief again. The rollover emits briefShownChanged even when no agent is added.
    if (m_briefShownDate != date) {
        m_briefShownToday.clear();
        m_briefShownDate = date;
        emit briefShownChanged();
    }
    return !m_briefShownToday.contains(agentID);
}

void AgentRailState::recordBriefShown(const QString &agentID)
{
    const QString date = today();
    // A repeated record for the same day is ignored without a signal.
    if (m_briefShownDate == date && m_briefShownToday.contains(agentID))
        return;
    m_briefShownDate = date;
    m_briefShownToday.insert(agentID);
    emit briefShownChanged();
}

void AgentRailState::setBriefShownDate(const QString &date)
{
    if (date == m_briefShownDate)
        return;
    m_briefShownDate = date;
    emit briefShownChanged();
}

void AgentRailState::setBriefShownToday(const QStringList &agentIDs)
{
    // Compared as a set, so list order and duplicates never count as a change.
    const QSet<QString> ids(agentIDs.begin(), agentIDs.end());
    if (ids == m_briefShownToday)
        return;
    m_briefShownToday = ids;
    emit briefShownChanged();
}

QStringList AgentRailState::briefShownTodayIDs() const
{
    // Sorted so the published list does not depend on QSet's hash order.
    QStringList ids(m_briefShownToday.begin(), m_briefShownToday.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- Links ---------------------------------------------------------------------

void AgentRailState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    // Every connection to the old chat is cut first, so it can no longer drive this rail.
    for (const QMetaObject::Connection &link : std::as_const(m_chatLinks))
        disconnect(link);
    m_chatLinks.clear();
    m_chat = chat;
    if (chat) {
        m_chatLinks << connect(chat, &ChatViewModel::targetAgentChanged, this, &AgentRailState::selectedAgentChanged)
                    << connect(chat, &ChatViewModel::isSendingChanged, this, &AgentRailState::refreshSelectedState)
                    << connect(chat, &QObject::destroyed, this, [this] {
                           emit selectedAgentChanged();
                           refreshSelectedState();
                       });
    }
    // Also announced for a null chat, so views drop the old target.
    emit chatChanged();
    emit selectedAgentChanged();
    refreshSelectedState();
}

void AgentRailState::setMeeting(MeetingService *meeting)
{
    if (m_meeting == meeting)
        return;
    m_meeting = meeting;
    emit meetingChanged();
}

void AgentRailState::setVoiceMode(VoiceModeService *voiceMode)
{
    if (m_voiceMode == voiceMode)
        return;
    // Disconnecting a default-constructed connection does nothing, so the first assignment needs
    // no special case.
    disconnect(m_voiceModeLink);
    m_voiceMode = voiceMode;
    if (voiceMode)
        m_voiceModeLink =
            connect(voiceMode, &VoiceModeService::stateChanged, this, &AgentRailState::refreshSelectedState);
    emit voiceModeChanged();
    refreshSelectedState();
}

void AgentRailState::setVoiceOutput(QObject *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    disconnect(m_voiceOutputLink);
    m_voiceOutput = voiceOutput;
    // The output is a plain QObject, so its isSpeaking notify signal is found by name. An object
    // without one gets no link, and its state is read only when another trigger refreshes.
    m_voiceOutputLink = followProperty(voiceOutput, "isSpeaking");
    emit voiceOutputChanged();
    refreshSelectedState();
}

void AgentRailState::setGreeting(QObject *greeting)
{
    if (m_greeting == greeting)
        return;
    m_greeting = greeting;
    emit greetingChanged();
}

void AgentRailState::setBriefing(QObject *briefing)
{
    if (m_briefing == briefing)
        return;
    disconnect(m_briefFailureLink);
    disconnect(m_briefPresentedLink);
    // Pending briefs belong to the old service, so they are forgotten when it changes.
    m_briefsAwaited.clear();
    m_briefing = briefing;
    // Each signal is looked up first, so a service lacking it is simply left unlinked rather than
    // triggering a failed string-based connect.
    if (briefing && briefing->metaObject()->indexOfSignal("briefFailed(QString)") >= 0)
        m_briefFailureLink = connect(briefing, SIGNAL(briefFailed(QString)), this, SLOT(greetAfterFailedBrief(QString)));
    if (briefing && briefing->metaObject()->indexOfSignal("presentingURLChanged()") >= 0)
        m_briefPresentedLink = connect(briefing, SIGNAL(presentingURLChanged()), this, SLOT(forgetPresentedBrief()));
    emit briefingChanged();
}

void AgentRailState::forgetPresentedBrief()
{
    // Only a non-empty presentingURL counts as shown. Removal hits only when presentingAgent holds
    // the same brief key fireGreeting stored.
    if (m_briefing && !m_briefing->property("presentingURL").toUrl().isEmpty())
        m_briefsAwaited.remove(m_briefing->property("presentingAgent").toString());
}

void AgentRailState::greetAfterFailedBrief(const QString &agentKey)
{
    // Only briefs a first touch asked for lead to a greeting. The entry is erased before greeting,
    // so a repeated failure for the same key is ignored.
    const auto awaited = m_briefsAwaited.constFind(agentKey);
    if (awaited == m_briefsAwaited.cend())
        return;
    const QString agentID = *awaited;
    m_briefsAwaited.erase(awaited);
    appendGreeting(agentID);
}

QMetaObject::Connection AgentRailState::followProperty(QObject *object, const char *property)
{
    if (!object)
        return {};
    // An unknown property gives index -1, and property(-1) is invalid, so the validity check
    // covers both a missing property and one without a notify signal.
    const QMetaProperty published = object->metaObject()->property(object->metaObject()->indexOfProperty(property));
    if (!published.isValid() || !published.hasNotifySignal())
        return {};
    // Connected through meta-methods because the notify signal's type is known only at run time.
    const QMetaMethod refresh = metaObject()->method(metaObject()->indexOfSlot("refreshSelectedState()"));
    return connect(object, published.notifySignal(), this, refresh);
}
