#pragma once

#include "Skills/SkillChainRunner.h"
#include "Skills/SkillRegistry.h"
#include "Skills/SkillWorkflowDoc.h"
#include "Skills/SkillWorkflowStore.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <optional>

// The state and actions of the skill workflow builder: the working copy of
// one stored workflow, its chain edits (each stored at once), the goal, the
// run and its results. The view creates one and drops it when the chat pane
// leaves Workflow mode, which drops a rename, the goal and the results with
// it. Main thread only.
class SkillWorkflowBuilderController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Partners; found in the view's environment when not set.
    Q_PROPERTY(SkillWorkflowStore *store READ store WRITE setStore NOTIFY storeChanged)
    // The chain runner: the chat engine.
    Q_PROPERTY(QObject *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(SkillRegistry *registry READ registry WRITE setRegistry NOTIFY registryChanged)

    Q_PROPERTY(QString activeAgent READ activeAgent WRITE setActiveAgent NOTIFY activeAgentChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerChanged)
    // The store's last failure (a file kept aside, a save that failed), or empty.
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged)
    Q_PROPERTY(QColor headerAccent READ headerAccent NOTIFY headerChanged)

    // The working copy as a SkillWorkflow, or undefined.
    Q_PROPERTY(QVariant editing READ editingValue NOTIFY editingChanged)
    Q_PROPERTY(bool hasEditing READ hasEditing NOTIFY editingChanged)
    Q_PROPERTY(QString name READ name NOTIFY editingChanged)
    // One map per node card: id, number, agentID, agentTitle, title, accent,
    // canMoveUp, canMoveDown.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY editingChanged)
    // One map per stored workflow: id, name, selected.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY pillsChanged)
    Q_PROPERTY(bool canSave READ hasEditing NOTIFY editingChanged)
    Q_PROPERTY(bool canDelete READ hasEditing NOTIFY editingChanged)
    Q_PROPERTY(bool chainHasSteps READ chainHasSteps NOTIFY editingChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)

    Q_PROPERTY(QString goal READ goal WRITE setGoal NOTIFY goalChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // One map per result: id, agentID, title, output, viaLLM, heading, accent.
    Q_PROPERTY(QVariantList runResults READ runResultsValue NOTIFY runResultsChanged)
    Q_PROPERTY(bool showResults READ showResults NOTIFY showResultsChanged)
    Q_PROPERTY(QString resultsHeading READ resultsHeading NOTIFY runningChanged)
    Q_PROPERTY(bool savedFlash READ savedFlash NOTIFY savedFlashChanged)
    Q_PROPERTY(bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged)

    // The screen's own colours.
    Q_PROPERTY(QColor accentTeal READ accentTeal CONSTANT)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT)
    // Maps with colour, opacity, x and y (fractions of the screen) and radius.
    Q_PROPERTY(QVariantList glows READ glows CONSTANT)

public:
    static constexpr double stepSpacing = 120;
    static constexpr std::chrono::milliseconds savedFlashDuration{1400};
    static inline const QString agentPrefix = QStringLiteral("agent:");
    static inline const QString newWorkflowName = QStringLiteral("New workflow");

    explicit SkillWorkflowBuilderController(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    SkillWorkflowStore *store() const { return m_store; }
    void setStore(SkillWorkflowStore *store);
    QObject *chat() const { return m_chat; }
    void setChat(QObject *chat);
    SkillRegistry *registry() const;
    void setRegistry(SkillRegistry *registry);

    QString activeAgent() const { return m_activeAgent; }
    void setActiveAgent(const QString &agentID);
    QString headerText() const;
    QString storeNotice() const;
    QColor headerAccent() const;

    const std::optional<SkillWorkflow> &editing() const { return m_editing; }
    QVariant editingValue() const;
    bool hasEditing() const { return m_editing.has_value(); }
    QString name() const { return m_editing ? m_editing->name : QString(); }
    QVariantList steps() const;
    QVariantList pills() const;
    bool chainHasSteps() const { return m_editing && !m_editing->nodes.isEmpty(); }
    bool canRun() const { return chainHasSteps() && !m_running; }

    QString goal() const { return m_goal; }
    void setGoal(const QString &goal);
    bool running() const { return m_running; }
    const QList<WorkflowStepResult> &runResults() const { return m_runResults; }
    QVariantList runResultsValue() const;
    bool showResults() const { return m_running || !m_runResults.isEmpty(); }
    QString resultsHeading() const;
    bool savedFlash() const { return m_savedFlash; }
    bool dropTargeted() const { return m_dropTargeted; }
    void setDropTargeted(bool targeted);

    static QColor accentTeal();
    static QColor backdrop();
    static QVariantList glows();

    // The screen came on screen: loads the store when it is not yet and
    // takes its first workflow when there is no working copy.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void choose(const QString &workflowID);
    Q_INVOKABLE void newWorkflow();
    // Changes only the working copy's name.
    Q_INVOKABLE void rename(const QString &text);
    Q_INVOKABLE void persist();
    Q_INVOKABLE void deleteCurrent();
    Q_INVOKABLE void runWorkflow();

    // Chain edits; each stores the whole working copy.
    // A dropped text: "agent:<id>" adds an agent step, anything else a skill step.
    Q_INVOKABLE void handleDrop(const QString &text);
    Q_INVOKABLE void appendAgent(const QString &agentID);
    Q_INVOKABLE void appendSkill(const QString &skillID);
    // `step` is −1 (up) or +1 (down).
    Q_INVOKABLE void move(const QString &nodeID, int step);
    Q_INVOKABLE void remove(const QString &nodeID);
    // Positions the nodes down one column and links each to the next with fresh edges.
    static void rechain(SkillWorkflow &workflow);

signals:
    void storeChanged();
    void storeNoticeChanged();
    void chatChanged();
    void registryChanged();
    void activeAgentChanged();
    void headerChanged();
    void editingChanged();
    void pillsChanged();
    void canRunChanged();
    void goalChanged();
    void runningChanged();
    void runResultsChanged();
    void showResultsChanged();
    void savedFlashChanged();
    void dropTargetedChanged();

private:
    void ensureWorkingCopy();
    // Replaces the working copy and stores it.
    void commitChain(SkillWorkflow workflow);
    void appendNode(SkillNode node);
    void setEditing(std::optional<SkillWorkflow> workflow);
    void setRunning(bool running);
    void setRunResults(QList<WorkflowStepResult> results);
    void setSavedFlash(bool on);
    QString agentTitle(const QString &agentID) const;
    QColor agentAccent(const QString &agentID) const;
    QCoro::Task<> runChain(QString goal, QList<SkillChainStep> steps);

    QPointer<SkillWorkflowStore> m_store;
    QPointer<QObject> m_chat;
    QPointer<SkillRegistry> m_registry;
    QString m_activeAgent;
    std::optional<SkillWorkflow> m_editing;
    QString m_goal;
    bool m_running = false;
    QList<WorkflowStepResult> m_runResults;
    bool m_savedFlash = false;
    bool m_dropTargeted = false;
};
