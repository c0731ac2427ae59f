/*
 * Holds the workflow builder's working copy and drives it from QML. componentComplete finds the
 * store and chat object when they were not set, then appear loads the store and picks its first
 * workflow. Chain edits (drops, moves, removals) copy the working copy, rechain it, make it the
 * working copy and upsert it into the store, while rename changes only the working copy until
 * persist stores it. runWorkflow snapshots the goal and steps, and runChain awaits the chat
 * object's chain runner and posts its results. The constructor's connections re-notify derived
 * properties whenever the state they read changes.
 */
#include "SkillWorkflowBuilderController.h"

#include "Core/Colours.h"
#include "Core/QmlEnvironment.h"
#include "Skills/SkillRegistry.h"
#include "Skills/SkillWorkflowStore.h"

#include <QTimer>

#include <algorithm>
#include <QVariantMap>

namespace {

QColor srgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

QVariantMap glow(const QColor &colour, double opacity, double x, double y, double radius)
{
    return {{"colour", colour}, {"opacity", opacity}, {"x", x}, {"y", y}, {"radius", radius}};
}

// The first piece of a skill id cut at its full stops, which names its agent.
QString agentOfSkillID(const QString &skillID)
{
    // Empty pieces are skipped, so ".x" gives "x", while "", "." or "..." give "unknown".
    const QStringList pieces = skillID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("unknown") : pieces.first();
}

} // namespace

SkillWorkflowBuilderController::SkillWorkflowBuilderController(QObject *parent)
    : QObject(parent)
{
    // Derived properties have no setters of their own, so each source signal is relayed: a working
    // copy change also re-notifies pills (their selected flag) and canRun, and a run change
    // re-notifies canRun and showResults.
    connect(this, &SkillWorkflowBuilderController::editingChanged, this,
            &SkillWorkflowBuilderController::pillsChanged);
    connect(this, &SkillWorkflowBuilderController::editingChanged, this,
            &SkillWorkflowBuilderController::canRunChanged);
    connect(this, &SkillWorkflowBuilderController::runningChanged, this,
            &SkillWorkflowBuilderController::canRunChanged);
    connect(this, &SkillWorkflowBuilderController::runningChanged, this,
            &SkillWorkflowBuilderController::showResultsChanged);
    connect(this, &SkillWorkflowBuilderController::runResultsChanged, this,
            &SkillWorkflowBuilderController::showResultsChanged);
    connect(this, &SkillWorkflowBuilderController::activeAgentChanged, this,
            &SkillWorkflowBuilderController::headerChanged);
}

void SkillWorkflowBuilderController::componentComplete()
{
    // Partners set from QML before completion are kept; only the missing ones are looked up by
    // name in the view's environment.
    if (!m_store)
        setStore(QmlEnvironment::lookup<SkillWorkflowStore>(this, "SkillWorkflowStore"));
    if (!m_chat)
        setChat(QmlEnvironment::lookupObject(this, "ChatViewModel"));
    appear();
}

void SkillWorkflowBuilderController::setStore(SkillWorkflowStore *store)
{
    if (m_store == store)
        return;
    // Cuts every connection from the old store to this object, so its doc and error signals stop
    // reaching here.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &SkillWorkflowStore::docChanged, this, &SkillWorkflowBuilderController::pillsChanged);
        connect(m_store, &SkillWorkflowStore::lastErrorChanged, this,
                &SkillWorkflowBuilderController::storeNoticeChanged);
    }
    // All three notify on any pointer change, because pills and the notice are read through the
    // store.
    emit storeChanged();
    emit pillsChanged();
    emit storeNoticeChanged();
}

QString SkillWorkflowBuilderController::storeNotice() const
{
    // lastError is an optional; a store without one, or no store at all, gives an empty notice.
    return m_store && m_store->lastError() ? *m_store->lastError() : QString();
}

void SkillWorkflowBuilderController::setChat(QObject *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    emit chatChanged();
}

SkillRegistry *SkillWorkflowBuilderController::registry() const
{
    // Falls back to the shared registry when none was set or the set one was destroyed, since the
    // QPointer then reads null.
    return m_registry ? m_registry.data() : &SkillRegistry::shared();
}

void SkillWorkflowBuilderController::setRegistry(SkillRegistry *registry)
{
    if (m_registry == registry)
        return;
    m_registry = registry;
    emit registryChanged();
    // Titles and accents come from the registry, so the header and the step cards (through
    // editingChanged) must be redrawn.
    emit headerChanged();
    emit editingChanged();
}

void SkillWorkflowBuilderController::setActiveAgent(const QString &agentID)
{
    if (m_activeAgent == agentID)
        return;
    m_activeAgent = agentID;
    emit activeAgentChanged();
}

QString SkillWorkflowBuilderController::headerText() const
{
    if (m_activeAgent.isEmpty())
        return tr("drag skills to build a chain");
    return tr("%1's capabilities — drag to build a chain").arg(agentTitle(m_activeAgent));
}

QColor SkillWorkflowBuilderController::headerAccent() const
{
    return agentAccent(m_activeAgent);
}

QVariant SkillWorkflowBuilderController::editingValue() const
{
    // Wraps a copy of the working copy as its gadget type; QML sees undefined when there is none.
    return m_editing ? QVariant::fromValue(*m_editing) : QVariant();
}

QVariantList SkillWorkflowBuilderController::steps() const
{
    QVariantList cards;
    if (!m_editing)
        return cards;
    const qsizetype total = m_editing->nodes.size();
    // Cards number from 1. With three nodes, the first can only move down and the third only up
    // (for index 2, 2 < 3 − 1 is false).
    for (qsizetype index = 0; index < total; ++index) {
        const SkillNode &node = m_editing->nodes.at(index);
        cards << QVariantMap{{"id", node.id},
                             {"number", index + 1},
                             {"agentID", node.agentID},
                             {"agentTitle", agentTitle(node.agentID)},
                             {"title", node.title},
                             {"accent", agentAccent(node.agentID)},
                             {"canMoveUp", index > 0},
                             {"canMoveDown", index < total - 1}};
    }
    return cards;
}

QVariantList SkillWorkflowBuilderController::pills() const
{
    QVariantList list;
    if (!m_store)
        return list;
    // One pill per stored workflow, in the store's order. Selection matches by id, so a working
    // copy with an unsaved rename still selects its stored pill.
    for (const SkillWorkflow &workflow : m_store->doc().workflows) {
        list << QVariantMap{{"id", workflow.id},
                            {"name", workflow.name},
                            {"selected", m_editing && m_editing->id == workflow.id}};
    }
    return list;
}

void SkillWorkflowBuilderController::setGoal(const QString &goal)
{
    if (m_goal == goal)
        return;
    m_goal = goal;
    emit goalChanged();
}

QVariantList SkillWorkflowBuilderController::runResultsValue() const
{
    QVariantList cards;
    for (const WorkflowStepResult &result : m_runResults) {
        cards << QVariantMap{{"id", result.id.toString(QUuid::WithoutBraces)},
                             {"agentID", result.agentID},
                             {"title", result.title},
                             {"output", result.output},
                             {"viaLLM", result.viaLLM},
                             {"heading", agentTitle(result.agentID) + QStringLiteral(" · ") + result.title},
                             {"accent", agentAccent(result.agentID)}};
    }
    return cards;
}

QString SkillWorkflowBuilderController::resultsHeading() const
{
    return m_running ? tr("Producing…") : tr("Result");
}

void SkillWorkflowBuilderController::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    emit dropTargetedChanged();
}

QColor SkillWorkflowBuilderController::accentTeal()
{
    return srgb(0.02, 0.71, 0.83);
}

QColor SkillWorkflowBuilderController::backdrop()
{
    return srgb(0.045, 0.05, 0.07);
}

QVariantList SkillWorkflowBuilderController::glows()
{
    return {glow(srgb(0.18, 0.42, 0.92), 0.28, 0.18, 0.12, 520),
            glow(srgb(0.55, 0.30, 0.92), 0.22, 0.85, 0.22, 560),
            glow(srgb(0.05, 0.72, 0.74), 0.16, 0.65, 0.92, 600)};
}

void SkillWorkflowBuilderController::appear()
{
    if (!m_store)
        return;
    // Loads at most once per store; a later appear keeps the working copy and any unsaved rename.
    if (!m_store->isLoaded())
        m_store->loadFromDisk();
    if (!m_editing && !m_store->doc().workflows.isEmpty())
        setEditing(m_store->doc().workflows.first());
}

void SkillWorkflowBuilderController::choose(const QString &workflowID)
{
    if (!m_store)
        return;
    // An unknown id leaves the working copy as it is.
    if (std::optional<SkillWorkflow> stored = m_store->workflow(workflowID))
        setEditing(std::move(stored));
}

void SkillWorkflowBuilderController::newWorkflow()
{
    if (!m_store)
        return;
    SkillWorkflow workflow;
    workflow.id = SkillWorkflow::newID();
    workflow.name = newWorkflowName;
    // The empty workflow is stored at once, so it shows as a pill before any edit.
    m_store->upsert(workflow);
    setEditing(std::move(workflow));
}

void SkillWorkflowBuilderController::rename(const QString &text)
{
    // Not stored here; the pills keep the stored name until persist upserts the working copy.
    if (!m_editing || m_editing->name == text)
        return;
    m_editing->name = text;
    emit editingChanged();
}

void SkillWorkflowBuilderController::persist()
{
    if (!m_editing || !m_store)
        return;
    m_store->upsert(*m_editing);
    setSavedFlash(true);
    // Each save schedules its own reset; the controller owns the timer, so a
    // reset never outlives the screen.
    QTimer::singleShot(savedFlashDuration, this, [this] { setSavedFlash(false); });
}

void SkillWorkflowBuilderController::deleteCurrent()
{
    if (!m_editing || !m_store)
        return;
    m_store->deleteWorkflow(m_editing->id);
    // Read after the deletion: the working copy moves to the first remaining workflow, or becomes
    // empty when none is left.
    const QList<SkillWorkflow> &remaining = m_store->doc().workflows;
    setEditing(remaining.isEmpty() ? std::nullopt : std::optional<SkillWorkflow>(remaining.first()));
}

void SkillWorkflowBuilderController::runWorkflow()
{
    // Refuses with no working copy, an empty chain, or a run in progress; the last check keeps two
    // runs from overlapping.
    if (!canRun())
        return;
    QList<SkillChainStep> chainSteps;
    // The steps are snapshotted now, so edits made while the run is queued or running do not
    // change it.
    for (const SkillNode &node : m_editing->nodes)
        chainSteps << SkillChainStep{node.agentID, node.title};
    setRunning(true);
    // Clearing while running keeps showResults true, so the panel shows the "Producing…" heading
    // instead of the previous output.
    setRunResults({});
    // The run starts on the next turn of the event loop, so "Producing…" shows
    // even when every step answers at once (no model lane).
    QTimer::singleShot(0, this, [this, goal = m_goal, chainSteps = std::move(chainSteps)] {
        runChain(goal, chainSteps);
    });
}

QCoro::Task<> SkillWorkflowBuilderController::runChain(QString goal, QList<SkillChainStep> chainSteps)
{
    // The guard is taken before the first co_await, because this object may be destroyed while the
    // coroutine is suspended.
    QPointer self(this);
    QList<WorkflowStepResult> results;
    // If the chat object is missing or is not a SkillChainRunner, results stay empty and the run
    // ends at once with no cards.
    if (auto *runner = qobject_cast<SkillChainRunner *>(m_chat.data()))
        results = co_await runner->runSkillChain(std::move(goal), std::move(chainSteps));
    // The screen left Workflow mode while the chain ran: its results go with it.
    if (!self)
        co_return;
    setRunResults(std::move(results));
    setRunning(false);
}

void SkillWorkflowBuilderController::handleDrop(const QString &text)
{
    // Example: "agent:writer" appends an agent step for "writer", while "writer.draft" goes to
    // appendSkill.
    if (text.startsWith(agentPrefix))
        appendAgent(text.mid(agentPrefix.size()));
    else
        appendSkill(text);
}

void SkillWorkflowBuilderController::appendAgent(const QString &agentID)
{
    // Fields in declaration order: a fresh id, the prefixed skillID, the agent id, its display
    // name as the title, and position 0,0 (appendNode sets y).
    appendNode({SkillWorkflow::newID(), agentPrefix + agentID, agentID, agentTitle(agentID), 0, 0});
}

void SkillWorkflowBuilderController::appendSkill(const QString &skillID)
{
    // A skill the registry does not know is still added: its agent is the id's first dotted piece
    // and its title the raw id.
    if (const std::optional<SkillRegistry::Skill> skill = registry()->skill(skillID))
        appendNode({SkillWorkflow::newID(), skillID, skill->agentID, skill->title, 0, 0});
    else
        appendNode({SkillWorkflow::newID(), skillID, agentOfSkillID(skillID), skillID, 0, 0});
}

void SkillWorkflowBuilderController::move(const QString &nodeID, int step)
{
    if (!m_editing)
        return;
    const QList<SkillNode> &nodes = m_editing->nodes;
    // Linear search by node id; an unknown id does nothing.
    const auto found = std::find_if(nodes.cbegin(), nodes.cend(), [&](const SkillNode &node) { return node.id == nodeID; });
    if (found == nodes.cend())
        return;
    const qsizetype from = found - nodes.cbegin();
    // Example: index 0 moved by −1 gives −1 and is ignored; index 1 moved by +1 among three nodes
    // gives 2 and swaps with it.
    const qsizetype to = from + step;
    if (to < 0 || to >= nodes.size())
        return;
    // Edits a copy, so the working copy changes only through setEditing, which notifies.
    SkillWorkflow workflow = *m_editing;
    workflow.nodes.swapItemsAt(from, to);
    commitChain(std::move(workflow));
}

void SkillWorkflowBuilderController::remove(const QString &nodeID)
{
    if (!m_editing)
        return;
    SkillWorkflow workflow = *m_editing;
    // Removes every node with that id; commitChain rebuilds the edges, so none is left pointing at
    // a removed node.
    workflow.nodes.removeIf([&](const SkillNode &node) { return node.id == nodeID; });
    commitChain(std::move(workflow));
}

void SkillWorkflowBuilderController::rechain(SkillWorkflow &workflow)
{
    for (qsizetype index = 0; index < workflow.nodes.size(); ++index)
        workflow.nodes[index].y = double(index) * stepSpacing;
    // Old edges are discarded rather than reused, so each edit gives every link a new id; n nodes
    // get n − 1 edges.
    workflow.edges.clear();
    for (qsizetype index = 0; index + 1 < workflow.nodes.size(); ++index)
        workflow.edges << SkillEdge{SkillWorkflow::newID(), workflow.nodes.at(index).id, workflow.nodes.at(index + 1).id};
}

void SkillWorkflowBuilderController::ensureWorkingCopy()
{
    // Without a store, newWorkflow returns early and there is still no working copy afterwards.
    if (!m_editing)
        newWorkflow();
}

void SkillWorkflowBuilderController::commitChain(SkillWorkflow workflow)
{
    rechain(workflow);
    // setEditing receives a copy, because workflow itself is still needed for the upsert.
    setEditing(workflow);
    if (m_store)
        m_store->upsert(workflow);
}

void SkillWorkflowBuilderController::appendNode(SkillNode node)
{
    ensureWorkingCopy();
    // Still empty when there is no store; the drop is then ignored.
    if (!m_editing)
        return;
    SkillWorkflow workflow = *m_editing;
    // rechain later writes the same value, index × stepSpacing, since the node lands at index
    // size.
    node.y = stepSpacing * double(workflow.nodes.size());
    workflow.nodes << std::move(node);
    commitChain(std::move(workflow));
}

void SkillWorkflowBuilderController::setEditing(std::optional<SkillWorkflow> workflow)
{
    // Compares with SkillWorkflow's defaulted ==, so an identical copy raises no editingChanged.
    if (m_editing == workflow)
        return;
    m_editing = std::move(workflow);
    emit editingChanged();
}

void SkillWorkflowBuilderController::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged();
}

void SkillWorkflowBuilderController::setRunResults(QList<WorkflowStepResult> results)
{
    if (m_runResults == results)
        return;
    m_runResults = std::move(results);
    emit runResultsChanged();
}

void SkillWorkflowBuilderController::setSavedFlash(bool on)
{
    if (m_savedFlash == on)
        return;
    m_savedFlash = on;
    emit savedFlashChanged();
}

QString SkillWorkflowBuilderController::agentTitle(const QString &agentID) const
{
    return registry()->displayName(agentID);
}

QColor SkillWorkflowBuilderController::agentAccent(const QString &agentID) const
{
    // The builder is drawn dark: the secondary colour of the dark tone.
    return registry()->accentColor(agentID, Colours::shared().dark());
}
