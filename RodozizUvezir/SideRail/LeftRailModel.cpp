/*
 * Drives the left side rail: the selectable agents with their per-row display maps, the count of
 * available LLMs, the router chip, and the soul-editor, meditation and fresh-briefs flows. Partner
 * services arrive through setters, and each setter wires change signals to recompute or to the
 * narrower recomputeRows or recomputeChip before recomputing at once. recompute rebuilds the agent
 * list first and then the rows and the chip, which read it. User actions either write through to
 * the chat model or start coroutines that check a QPointer to this object after their await.
 */
#include "LeftRailModel.h"

#include "Chat/ChatViewModel.h"
#include "Core/CastAccent.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Core/OnDeviceModelName.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/ClusterClient.h"
#include "Lanes/DazerorRouterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace {

const QString leftRailCameoTooltip = QStringLiteral("Cameo — graduating from the cast soon.");
constexpr double leftRailCameoOpacity = 0.32;

QString leftRailTrimmedTopic(const QString &topic) { return topic.trimmed(); }

// Spaces and tabs only: a topic of line breaks leaves the button enabled.
bool leftRailBlankOfSpacesAndTabs(const QString &topic)
{
    // all_of over an empty string is true, so an empty topic also disables the button.
    return std::all_of(topic.cbegin(), topic.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Outside text on one line: the rail draws brief topics in a single row.
QString leftRailOneLine(QString text)
{
    // Each CR and each LF becomes one space, so a CRLF pair turns into two spaces.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QVariantMap leftRailAgentMap(const Agent &agent)
{
    // The small map that soulEditingAgent and meditateAgent publish: only id, title and accent.
    return {{QStringLiteral("id"), agent.id},
            {QStringLiteral("title"), agent.title},
            {QStringLiteral("accent"), agent.accentColor()}};
}

} // namespace

LeftRailModel::LeftRailModel(QObject *parent)
    : QObject(parent)
{
    // An adapter update flashes that agent's row; a missing or non-string agentID is ignored, and
    // flash does not check that the id is listed.
    NotificationCenter::shared().addObserver(NotificationNames::dazerorTrainedAdapterUpdated, this,
                                             [this](const QVariantMap &userInfo) {
                                                 const QVariant id = userInfo.value(QStringLiteral("agentID"));
                                                 if (id.typeId() == QMetaType::QString)
                                                     flash(id.toString());
                                             });
    // The first pass runs with no partners, so the rows start from the bundled fallback list.
    recompute();
}

// Cancels any briefs request in flight so its coroutine sees the cancel once it resumes.
LeftRailModel::~LeftRailModel() { m_briefsCancel.cancel(); }

// ---- Partners ----------------------------------------------------------------

void LeftRailModel::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    m_cluster = cluster;
    if (cluster) {
        connect(cluster, &ClusterClient::agentsChanged, this, &LeftRailModel::recompute);
        connect(cluster, &ClusterClient::llmsChanged, this, &LeftRailModel::recompute);
        connect(cluster, &ClusterClient::availabilityChanged, this, &LeftRailModel::recompute);
        // Key presence answers come through keyPresence(), so that object's own signal is
        // connected.
        connect(&cluster->keyPresence(), &KeyPresenceCache::answersChanged, this, &LeftRailModel::recompute);
    }
    recompute();
    // recompute emits its own signals first, so listeners of partnersChanged already see the new
    // rows and counts.
    emit partnersChanged();
}

void LeftRailModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    // From chat only the target agent matters, so a target change rebuilds the rows alone and
    // skips the list and the chip.
    if (chat)
        connect(chat, &ChatViewModel::targetAgentChanged, this, &LeftRailModel::recomputeRows);
    recompute();
    emit partnersChanged();
}

void LeftRailModel::setKnowledge(BundledKnowledgeService *knowledge)
{
    if (m_knowledge == knowledge)
        return;
    m_knowledge = knowledge;
    if (knowledge) {
        // Library and overlay counts feed only the chip, so these six signals recompute the chip
        // alone.
        for (auto changed : {&BundledKnowledgeService::patternsLoadedChanged,
                             &BundledKnowledgeService::aestheticsLoadedChanged,
                             &BundledKnowledgeService::heuristicsLoadedChanged,
                             &BundledKnowledgeService::overlayPatternsChanged,
                             &BundledKnowledgeService::overlayAestheticsChanged,
                             &BundledKnowledgeService::overlayHeuristicsChanged})
            connect(knowledge, changed, this, &LeftRailModel::recomputeChip);
    }
    recompute();
    emit partnersChanged();
}

void LeftRailModel::setAdapterStatus(DesignerAdapterStatusService *status)
{
    if (m_adapterStatus == status)
        return;
    m_adapterStatus = status;
    if (status)
        connect(status, &DesignerAdapterStatusService::statusChanged, this, &LeftRailModel::recompute);
    recompute();
    emit partnersChanged();
}

void LeftRailModel::setAppleAI(AppleIntelligenceService *appleAI)
{
    if (m_appleAI == appleAI)
        return;
    m_appleAI = appleAI;
    if (appleAI)
        connect(appleAI, &AppleIntelligenceService::availabilityChanged, this, &LeftRailModel::recomputeChip);
    recompute();
    emit partnersChanged();
}

void LeftRailModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    if (m_ollamaCatalog == catalog)
        return;
    m_ollamaCatalog = catalog;
    // The catalog is used only by refreshFromChip, so no recompute is needed.
    emit partnersChanged();
}

// ---- Rules -------------------------------------------------------------------

QList<Agent> LeftRailModel::selectableAgents(const QList<Agent> &cast)
{
    const QSet<QString> &publicIDs = StandardAgents::publicIDSet();
    QHash<QString, Agent> castByID;
    // The first entry wins for a repeated id, and ids outside the public set are dropped.
    for (const Agent &agent : cast) {
        if (publicIDs.contains(agent.id) && !castByID.contains(agent.id))
            castByID.insert(agent.id, agent);
    }
    // A cast with no public agent, including an empty one when there is no cluster, falls back to
    // the bundled list unchanged.
    if (castByID.isEmpty())
        return StandardAgents::fallbackBundled();

    QHash<QString, Agent> bundledByID;
    for (const Agent &agent : StandardAgents::fallbackBundled())
        bundledByID.insert(agent.id, agent);
    QList<Agent> listed;
    // Output follows the public id order, not the cast's; each id takes the cast's agent, else the
    // bundled one, else gets no row.
    for (const QString &id : StandardAgents::publicIDs()) {
        if (castByID.contains(id))
            listed << castByID.value(id);
        else if (bundledByID.contains(id))
            listed << bundledByID.value(id);
    }
    return listed;
}

QString LeftRailModel::agentHover(const Agent &agent, const AgentTier &tier)
{
    QStringList lines{QStringLiteral("● %1 — available").arg(agent.title)};
    // A tier line needs a number of 1 or more and a score; e.g. score 0.8127 shows "eval 0.813"
    // here, while the row shows 0.81.
    if (tier.number >= 1 && tier.score) {
        lines << QStringLiteral("Tier %1 · %2 — eval %3")
                     .arg(tier.number)
                     .arg(tier.title)
                     .arg(QString::number(*tier.score, 'f', 3));
    }
    // Role and charter are added only when non-empty, and the charter follows a blank line.
    if (agent.role && !agent.role->isEmpty())
        lines << *agent.role;
    if (agent.backingModel)
        lines << QStringLiteral("backing: %1").arg(*agent.backingModel);
    if (agent.charterSnippet && !agent.charterSnippet->isEmpty())
        lines << QString() << *agent.charterSnippet;
    return lines.join(u'\n');
}

QColor LeftRailModel::tierColor(int tierNumber)
{
    // Tiers 1 through 5 each get a fixed colour; 0, negative numbers and anything above 5 get the
    // secondary colour at 45% alpha.
    switch (tierNumber) {
    case 1:
        return QColor::fromRgbF(0.6f, 0.63f, 0.68f);
    case 2:
        return QColor::fromRgbF(0.78f, 0.55f, 0.36f);
    case 3:
        return QColor::fromRgbF(0.79f, 0.81f, 0.85f);
    case 4:
        return QColor::fromRgbF(0.92f, 0.75f, 0.27f);
    case 5:
        return QColor::fromRgbF(0.16f, 0.78f, 0.5f);
    default: {
        QColor untrained = secondaryColor();
        untrained.setAlphaF(0.45f);
        return untrained;
    }
    }
}

QString LeftRailModel::chipLabelFor(bool appleOn, bool trainedActive)
{
    // Two flags give four labels: on-device adds " + specialist" when an adapter is also active,
    // and an adapter alone reads "trained brain".
    if (appleOn)
        return QStringLiteral("DAZEROR · auto · ") + OnDeviceModelName::inSentence
               + (trainedActive ? QStringLiteral(" + specialist") : QString());
    return trainedActive ? QStringLiteral("DAZEROR · auto · trained brain") : QStringLiteral("DAZEROR · auto");
}

QString LeftRailModel::helpText(bool appleOn, bool trainedActive, int overlayTotal, const LibraryCounts &counts,
                                const QString &adapterName)
{
    // All four texts share this library sentence; overlayTotal appears only in the last one, when
    // neither the on-device model nor an adapter is on.
    const QString library = QStringLiteral("%1 patterns + %2 aesthetics + %3 heuristics in the index")
                                .arg(counts.patterns)
                                .arg(counts.aesthetics)
                                .arg(counts.heuristics);
    // Branches run from most specific to least, so adapterName is used only where trainedActive is
    // set.
    if (appleOn && trainedActive)
        return QStringLiteral("The Dazeror — bundled tier runs this machine's %1 with the trained Designer "
                              "'%2' as specialist fallback. %3. Click to refresh.")
            .arg(OnDeviceModelName::inSentence, adapterName, library);
    if (appleOn)
        return QStringLiteral("The Dazeror — bundled tier runs this machine's %1 (private, fast). %2. "
                              "Click to refresh.")
            .arg(OnDeviceModelName::inSentence, library);
    if (trainedActive)
        return QStringLiteral("The Dazeror — bundled tier is the trained Designer '%1' (vs scripted fallback). %2. "
                              "Click to refresh.")
            .arg(adapterName, library);
    return QStringLiteral("The Dazeror — Smart Router auto-picks LLM tier per task. %1 (%2 from the training corpus). "
                          "Click to refresh from the overlay dir.")
        .arg(library)
        .arg(overlayTotal);
}

QString LeftRailModel::helpText(const LLM &model)
{
    // Only models hosted on mac are described as local; every other host routes through the
    // cluster.
    const QString route = model.host == LLMHost::mac
                              ? QStringLiteral("fast local — bypasses cluster, calls localhost:11434")
                              : QStringLiteral("routes via cluster agent-call");
    return QStringLiteral("● Available · %1 lane\n%2").arg(model.lane.rawValue(), route);
}

int LeftRailModel::availableCount(const ClusterClient &cluster)
{
    const QList<LLM> &models = cluster.llms();
    // Counts only the models the cluster reports as available; this is the number behind
    // llmsTooltip.
    return int(std::count_if(models.cbegin(), models.cend(),
                             [&cluster](const LLM &model) { return cluster.isAvailable(model); }));
}

std::optional<QMap<QString, QString>> LeftRailModel::parseBriefs(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Anything but a JSON object whose agents value is an object gives nullopt, so loadBriefs
    // keeps the previous briefs for such a body.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue agents = document.object().value(QStringLiteral("agents"));
    if (!agents.isObject())
        return std::nullopt;
    QMap<QString, QString> topics;
    const QJsonObject byAgent = agents.toObject();
    for (auto entry = byAgent.begin(); entry != byAgent.end(); ++entry) {
        const QJsonValue topic = entry.value().toObject().value(QStringLiteral("topic"));
        // Entries that are not objects, or whose topic is not a string, are skipped; e.g.
        // {"agents":{"a":{"topic":"x"},"b":5}} gives {a: "x"}.
        if (entry.value().isObject() && topic.isString())
            topics.insert(entry.key(), topic.toString());
    }
    // An empty agents object gives an empty map, not nullopt, and so clears every row's brief.
    return topics;
}

QString LeftRailModel::meditationGreeting(const QString &topic)
{
    return QStringLiteral("Got it — I'll sit with “%1” and bake what I find into my mind. I'll brief you on it.")
        .arg(topic);
}

QString LeftRailModel::meditationRefusedText(const QString &title)
{
    return QStringLiteral("[%1] Couldn't start the meditation — the routing daemon on port 8997 did not accept it.")
        .arg(title);
}

// ---- The pass ----------------------------------------------------------------

void LeftRailModel::recompute()
{
    // Without a cluster, the empty cast makes the list the bundled fallback.
    const QList<Agent> listed = selectableAgents(m_cluster ? m_cluster->agents() : QList<Agent>{});
    const QStringList oldIDs = agentIDs();
    m_agents = listed;
    // Fires only when the id sequence changes; other changes to an agent with the same id still
    // reach QML through the row rebuild below.
    if (agentIDs() != oldIDs)
        emit agentIDsChanged();

    // The count signal fires only when the available number actually changes.
    const int available = m_cluster ? availableCount(*m_cluster) : 0;
    if (available != m_llmAvailableCount) {
        m_llmAvailableCount = available;
        emit countsChanged();
    }
    // Rows are built after m_agents is replaced because recomputeRows iterates it and takes the
    // active dot from it.
    recomputeRows();
    recomputeChip();
}

void LeftRailModel::refreshAvailability()
{
    recompute();
    // The learnKeys task runs detached with an empty continuation that discards its result;
    // recompute has already run on the current state.
    if (m_cluster)
        QCoro::connect(m_cluster->learnKeys(std::chrono::milliseconds(0)), this, [] {});
}

AgentTier LeftRailModel::tierOf(const QString &agentID) const
{
    // Without the adapter status service, every agent gets a default-constructed AgentTier.
    return m_adapterStatus ? m_adapterStatus->tierForAgent(agentID) : AgentTier{};
}

QVariantMap LeftRailModel::rowFor(const Agent &agent, const QSet<QString> &activeIDs) const
{
    // The pencil needs a highlight (target or hovered) and an active agent; inactive agents draw
    // as cameos at leftRailCameoOpacity with the fixed cameo tooltip.
    const bool isTarget = m_chat && m_chat->targetAgent() == agent.id;
    const bool isActive = activeIDs.contains(agent.id);
    const bool highlighted = isTarget || m_hoveredAgentID == agent.id;
    const AgentTier tier = tierOf(agent.id);
    // An agent with no brief gets an empty string from the map.
    const QString brief = m_freshBriefs.value(agent.id);
    return {
        {QStringLiteral("id"), agent.id},
        {QStringLiteral("title"), agent.title},
        {QStringLiteral("accent"), agent.accentColor()},
        {QStringLiteral("isTarget"), isTarget},
        {QStringLiteral("isActive"), isActive},
        {QStringLiteral("showsPencil"), highlighted && isActive},
        {QStringLiteral("pencilTooltip"), QStringLiteral("Edit %1's soul").arg(agent.title)},
        {QStringLiteral("tierLine"),
         tier.number >= 1 ? QStringLiteral("Tier %1 · %2").arg(tier.number).arg(tier.title) : QString()},
        {QStringLiteral("tierScore"), tier.number >= 1 && tier.score ? QString::number(*tier.score, 'f', 2) : QString()},
        {QStringLiteral("tierColor"), tierColor(tier.number)},
        {QStringLiteral("brief"), leftRailOneLine(brief)},
        {QStringLiteral("flashing"), m_flashing.contains(agent.id)},
        {QStringLiteral("opacity"), isActive ? 1.0 : leftRailCameoOpacity},
        {QStringLiteral("tooltip"), isActive ? agentHover(agent, tier) : leftRailCameoTooltip},
    };
}

void LeftRailModel::recomputeRows()
{
    QVariantMap rows;
    // The dot is the first listed agent whose id matches the chat's target; with no chat or an
    // unlisted target it is cleared.
    std::optional<Agent> dot;
    const QString target = m_chat ? m_chat->targetAgent() : QString();
    // Read once per pass: the active set follows a defaults file on disk.
    const QSet<QString> activeIDs = StandardAgents::activeIDSet();
    for (const Agent &agent : std::as_const(m_agents)) {
        rows.insert(agent.id, rowFor(agent, activeIDs));
        if (!dot && agent.id == target)
            dot = agent;
    }
    m_rows = rows;
    m_activeDot = dot;
    // rowsChanged fires on every pass, even when nothing differs.
    emit rowsChanged();
}

bool LeftRailModel::isApple() const
{
    return m_appleAI && m_appleAI->isAvailable();
}

void LeftRailModel::recomputeChip()
{
    LibraryCounts counts;
    int overlay = 0;
    if (m_knowledge) {
        // With no knowledge service, counts keep LibraryCounts' defaults and overlay stays 0.
        counts = {m_knowledge->patternsLoaded(), m_knowledge->aestheticsLoaded(), m_knowledge->heuristicsLoaded()};
        overlay = m_knowledge->overlayPatterns() + m_knowledge->overlayAesthetics() + m_knowledge->overlayHeuristics();
    }
    const std::optional<QString> adapter = m_adapterStatus ? m_adapterStatus->activeAdapter() : std::nullopt;
    const bool apple = isApple();
    m_chipLabel = chipLabelFor(apple, adapter.has_value());
    m_chipSecondLine = QStringLiteral("%1 patterns · %2 aesthetics · %3 heuristics")
                           .arg(counts.patterns)
                           .arg(counts.aesthetics)
                           .arg(counts.heuristics);
    // E.g. overlay counts of 2, 0 and 3 give "+5 from O"; a total of 0 gives an empty string.
    m_chipOverlayText = overlay >= 1 ? QStringLiteral("+%1 from O").arg(overlay) : QString();
    m_chipTooltip = helpText(apple, adapter.has_value(), overlay, counts, adapter.value_or(QString()));
    // The chip is lit by the on-device model or an active adapter; library counts play no part.
    m_chipLit = apple || adapter.has_value();
    emit chipChanged();
}

// ---- Published state ---------------------------------------------------------

QStringList LeftRailModel::agentIDs() const
{
    QStringList ids;
    for (const Agent &agent : m_agents)
        ids << agent.id;
    return ids;
}

QString LeftRailModel::agentsTooltip() const
{
    return QStringLiteral("%1 agents — click to expand").arg(m_agents.size());
}

QString LeftRailModel::llmsTooltip() const { return QStringLiteral("%1 LLMs available").arg(m_llmAvailableCount); }

QColor LeftRailModel::activeDotColor() const { return m_activeDot ? m_activeDot->accentColor() : QColor(); }

QString LeftRailModel::activeDotTooltip() const
{
    return m_activeDot ? QStringLiteral("Active: %1").arg(m_activeDot->title) : QString();
}

QStringList LeftRailModel::flashingAgentsList() const
{
    // The set has no order, so the ids are sorted to give QML a stable list.
    QStringList ids(m_flashing.cbegin(), m_flashing.cend());
    ids.sort();
    return ids;
}

QVariantMap LeftRailModel::soulEditingAgent() const
{
    return m_soulEditingAgent ? leftRailAgentMap(*m_soulEditingAgent) : QVariantMap();
}

QVariantMap LeftRailModel::meditateAgent() const
{
    return m_meditateAgent ? leftRailAgentMap(*m_meditateAgent) : QVariantMap();
}

void LeftRailModel::setMeditateTopic(const QString &topic)
{
    if (topic == m_meditateTopic)
        return;
    m_meditateTopic = topic;
    emit meditateTopicChanged();
}

// Only spaces and tabs count as blank here, while beginMeditation trims all whitespace.
bool LeftRailModel::canBeginMeditation() const { return !leftRailBlankOfSpacesAndTabs(m_meditateTopic); }

QVariantMap LeftRailModel::freshBriefsMap() const
{
    QVariantMap map;
    for (auto it = m_freshBriefs.cbegin(); it != m_freshBriefs.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Finds only agents in the current list, so editSoul and openMeditation with an unlisted id clear
// their agent rather than keep the old one.
std::optional<Agent> LeftRailModel::listedAgent(const QString &id) const
{
    for (const Agent &agent : m_agents) {
        if (agent.id == id)
            return agent;
    }
    return std::nullopt;
}

QString LeftRailModel::helpTextFor(const QVariant &model) const
{
    // Anything from QML that cannot convert to LLM gives an empty tooltip.
    return model.canConvert<LLM>() ? helpText(model.value<LLM>()) : QString();
}

// ---- What the user does ------------------------------------------------------

void LeftRailModel::tap(const QString &agentID)
{
    // A tap needs a chat, a listed agent and an id in the active set, so cameo rows do nothing.
    if (!m_chat || !listedAgent(agentID) || !StandardAgents::activeIDSet().contains(agentID))
        return;
    m_chat->setTargetAgent(agentID);
    // Designer and builder switch chat to design mode and companion to plan; any other agent keeps
    // the current mode.
    if (agentID == StandardAgents::designerID || agentID == StandardAgents::builderID)
        m_chat->setMode(ChatMode::design);
    else if (agentID == StandardAgents::companionID)
        m_chat->setMode(ChatMode::plan);
}

void LeftRailModel::hoverEntered(const QString &agentID)
{
    // Repeated enters for the same id skip the signal and the rebuild.
    if (m_hoveredAgentID == agentID)
        return;
    m_hoveredAgentID = agentID;
    emit hoveredAgentIDChanged();
    recomputeRows();
}

void LeftRailModel::hoverExited(const QString &agentID)
{
    // An exit for an id that is no longer hovered is ignored, so a late exit from the previous row
    // cannot clear the new hover.
    if (m_hoveredAgentID != agentID)
        return;
    m_hoveredAgentID.clear();
    emit hoveredAgentIDChanged();
    recomputeRows();
}

void LeftRailModel::editSoul(const QString &agentID)
{
    m_soulEditingAgent = listedAgent(agentID);
    emit soulEditingAgentChanged();
}

void LeftRailModel::closeSoulEditor()
{
    m_soulEditingAgent.reset();
    emit soulEditingAgentChanged();
}

void LeftRailModel::openMeditation(const QString &agentID)
{
    // The topic is cleared before the agent is set, so the dialog never opens on an old topic.
    setMeditateTopic(QString());
    m_meditateAgent = listedAgent(agentID);
    emit meditateAgentChanged();
}

void LeftRailModel::cancelMeditation()
{
    m_meditateAgent.reset();
    emit meditateAgentChanged();
}

void LeftRailModel::beginMeditation()
{
    const QString topic = leftRailTrimmedTopic(m_meditateTopic);
    // The trimmed topic is checked, so a topic of only line breaks, which canBeginMeditation
    // allows, still starts nothing.
    if (!m_meditateAgent || topic.isEmpty())
        return;
    // Copied before the reset because the coroutine and the chat calls below still need the agent.
    const Agent agent = *m_meditateAgent;
    m_meditateAgent.reset();
    emit meditateAgentChanged();
    // The request runs detached, and the greeting below is posted at once, before the daemon
    // answers.
    QCoro::connect(meditate(agent, topic), this, [] {});
    if (m_chat) {
        m_chat->setTargetAgent(agent.id);
        m_chat->appendAgentGreeting(meditationGreeting(topic), agent.id, agent.accentColor());
    }
}

QCoro::Task<> LeftRailModel::meditate(Agent agent, QString topic)
{
    // Lets the coroutine stop if the model was destroyed during the await.
    QPointer self(this);
    auto request = DazerorRouterClient::meditate(agent.id, topic, meditationRounds);
    const bool started = co_await request;
    if (!self)
        co_return;
    // The greeting promised a brief; a daemon that did not take the topic
    // must not leave that promise standing unanswered.
    if (!started && m_chat) {
        m_chat->appendAndPersist(
            m_chat->makeMessage(agent.title, agent.accentColor(), meditationRefusedText(agent.title), true));
    }
    // Emitted for both outcomes, after any refusal message is posted.
    emit meditationFinished(agent.id, started);
}

void LeftRailModel::refreshFromChip()
{
    // Each service refreshes on its own; the chip updates when their change signals reach
    // recomputeChip or recompute.
    if (m_knowledge)
        m_knowledge->refresh();
    if (m_adapterStatus)
        m_adapterStatus->refresh();
    if (m_ollamaCatalog)
        m_ollamaCatalog->startRefresh();
}

void LeftRailModel::flash(const QString &agentID)
{
    // A repeat flash for an id that is already flashing adds a timer but emits nothing.
    if (!m_flashing.contains(agentID)) {
        m_flashing.insert(agentID);
        emit flashingAgentsChanged();
        recomputeRows();
    }
    // Each notification has its own timer; the first to end takes the badge.
    QTimer::singleShot(m_flashDuration, this, [this, agentID] {
        // remove reports whether the id was still present, so only the first timer to end emits
        // and rebuilds.
        if (m_flashing.remove(agentID)) {
            emit flashingAgentsChanged();
            recomputeRows();
        }
    });
}

// ---- Today's briefs ----------------------------------------------------------

void LeftRailModel::loadFreshBriefs()
{
    // The old request is cancelled and a new token made, so a stale response fails the isCancelled
    // check in loadBriefs and cannot overwrite newer briefs.
    m_briefsCancel.cancel();
    m_briefsCancel = CancelToken();
    QCoro::connect(loadBriefs(m_briefsCancel), this, [] {});
}

void LeftRailModel::cancelFreshBriefs() { m_briefsCancel.cancel(); }

void LeftRailModel::setListShown(bool shown)
{
    if (shown == m_listShown)
        return;
    m_listShown = shown;
    emit listShownChanged();
    if (!shown) {
        // Hiding the list cancels any request in flight.
        cancelFreshBriefs();
        return;
    }
    // A list shown and hidden again while the view settles asks nothing.
    const quint64 showing = ++m_showings;
    QTimer::singleShot(0, this, [this, showing] {
        // The zero timer defers the load to a later event-loop turn, and the counter drops
        // callbacks from any earlier showing.
        if (m_listShown && showing == m_showings)
            loadFreshBriefs();
    });
}

QCoro::Task<> LeftRailModel::loadBriefs(CancelToken cancel)
{
    QPointer self(this);
    Net::Options options;
    options.deadline = m_briefsDeadline;
    options.cancel = cancel;
    const QUrl url = UrlPath::appending(Endpoints::url(Endpoints::routerDaemon), QStringLiteral("briefs-today"));
    auto exchange = Net::get(Net::sharedManager(), url, options);
    const Net::Response response = co_await exchange;
    if (!self)
        co_return;
    // Only an uncancelled, finished 200 response with a parsable body replaces the briefs; every
    // other outcome keeps the previous ones.
    if (!cancel.isCancelled() && response.finished() && response.status == 200) {
        if (const std::optional<QMap<QString, QString>> topics = parseBriefs(response.body)) {
            m_freshBriefs = *topics;
            emit freshBriefsChanged();
            recomputeRows();
        }
    }
    // Emitted on every outcome once the QPointer check passes, including cancelled and failed
    // requests.
    emit freshBriefsLoadEnded();
}
