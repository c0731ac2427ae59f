#pragma once

#include "Orchestration/WorkflowStoreView.h"

#include <QVariantList>
#include <QVariantMap>

// The workflows tab: the applied workflows with their progress, the one the
// user picked, and that one's lanes of step cards. The pick lives as long as
// the tab and is never saved; a pick whose workflow is gone stays as it is and
// shows nothing.
class OrchestrationWorkflowsModel : public WorkflowStoreView
{
    Q_OBJECT
    Q_PROPERTY(QString selectedWorkflowId READ selectedWorkflowId NOTIFY selectionChanged)
    // One map per workflow: "id", "name", "subtitle", "countText",
    // "fraction" (0 to 1), "selected".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The picked workflow: "found", "name", "subtitle" and "lanes" (maps of
    // "id", "title", "countText" and "steps", each a step card's look).
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY rowsChanged)

public:
    struct Progress
    {
        int done = 0;
        int total = 0;
        // "3/7"
        QString text() const;
        // Of the bar's track; 0 without steps.
        double fraction() const;
    };

    explicit OrchestrationWorkflowsModel(QObject *parent = nullptr);

    static Progress progress(const WorkflowState::Lane &lane);
    static Progress progress(const WorkflowState::Workflow &workflow);

    QString selectedWorkflowId() const { return m_selected.value_or(QString()); }
    const std::optional<QString> &selection() const { return m_selected; }
    QVariantList rows() const;
    QVariantMap detail() const;

    Q_INVOKABLE void select(const QString &id);
    // On each showing: an empty pick takes the first workflow, if any.
    Q_INVOKABLE void selectFirstIfEmpty();

signals:
    void selectionChanged();
    void rowsChanged();

private:
    const WorkflowState::Workflow *selectedWorkflow() const;

    std::optional<QString> m_selected;
};
