/*
 * Feeds the workflows tab with a row per applied workflow and its done/total step counts, and a
 * detail map for the picked workflow's lanes of step cards. The pick is only an id:
 * selectedWorkflow looks it up in current() on every read, so a pick whose workflow is gone makes
 * detail report found false. Document changes and pick changes both end in rowsChanged, the one
 * signal that rows and detail notify on.
 */
#include "OrchestrationWorkflowsModel.h"

#include "Orchestration/StepCardLook.h"

#include <QCoreApplication>

OrchestrationWorkflowsModel::OrchestrationWorkflowsModel(QObject *parent)
    : WorkflowStoreView(parent)
{
    // Rows and detail are both read from the document, so a new document must refresh them.
    connect(this, &WorkflowStoreView::documentChanged, this, &OrchestrationWorkflowsModel::rowsChanged);
    // A new pick changes the rows' selected flags and the whole detail map.
    connect(this, &OrchestrationWorkflowsModel::selectionChanged, this, &OrchestrationWorkflowsModel::rowsChanged);
}

QString OrchestrationWorkflowsModel::Progress::text() const
{
    return QCoreApplication::translate("OrchestrationWorkflowsModel", "%1/%2").arg(done).arg(total);
}

double OrchestrationWorkflowsModel::Progress::fraction() const
{
    // For example, 3 of 7 steps done gives about 0.43; with no steps the result is 0 rather than a
    // division by zero.
    return total < 1 ? 0.0 : double(done) / double(total);
}

OrchestrationWorkflowsModel::Progress OrchestrationWorkflowsModel::progress(const WorkflowState::Lane &lane)
{
    Progress progress;
    for (const WorkflowState::Step &step : lane.steps) {
        // Every step counts toward total; a done step also counts toward done.
        ++progress.total;
        progress.done += step.done ? 1 : 0;
    }
    return progress;
}

OrchestrationWorkflowsModel::Progress OrchestrationWorkflowsModel::progress(const WorkflowState::Workflow &workflow)
{
    // A workflow's counts are its lanes' counts summed: lanes at 2/3 and 1/4 give 3/7.
    Progress sum;
    for (const WorkflowState::Lane &lane : workflow.lanes) {
        const Progress part = progress(lane);
        sum.done += part.done;
        sum.total += part.total;
    }
    return sum;
}

QVariantList OrchestrationWorkflowsModel::rows() const
{
    QVariantList rows;
    // Each row's selected flag compares the optional pick with the id, so with no pick every row
    // shows false.
    for (const WorkflowState::Workflow &workflow : current().workflows) {
        const Progress counts = progress(workflow);
        rows.append(QVariantMap{
            {QStringLiteral("id"), workflow.id},
            {QStringLiteral("name"), workflow.name},
            {QStringLiteral("subtitle"), workflow.subtitle},
            {QStringLiteral("countText"), counts.text()},
            {QStringLiteral("fraction"), counts.fraction()},
            {QStringLiteral("selected"), m_selected == workflow.id},
        });
    }
    return rows;
}

const WorkflowState::Workflow *OrchestrationWorkflowsModel::selectedWorkflow() const
{
    if (!m_selected)
        return nullptr;
    for (const WorkflowState::Workflow &workflow : current().workflows) {
        // If two workflows share an id, the first one in document order is the one shown.
        if (workflow.id == *m_selected)
            return &workflow;
    }
    return nullptr;
}

QVariantMap OrchestrationWorkflowsModel::detail() const
{
    const WorkflowState::Workflow *workflow = selectedWorkflow();
    // When nothing matches, the map holds only "found"; name, subtitle and lanes are absent.
    if (!workflow)
        return {{QStringLiteral("found"), false}};
    QVariantList lanes;
    for (const WorkflowState::Lane &lane : workflow->lanes) {
        QVariantList steps;
        steps.reserve(lane.steps.size());
        for (const WorkflowState::Step &step : lane.steps)
            steps.append(StepCardLook::look(step));
        lanes.append(QVariantMap{
            {QStringLiteral("id"), lane.id},
            {QStringLiteral("title"), lane.name.toUpper()},
            {QStringLiteral("countText"), progress(lane).text()},
            {QStringLiteral("steps"), steps},
        });
    }
    return {
        {QStringLiteral("found"), true},
        {QStringLiteral("name"), workflow->name},
        {QStringLiteral("subtitle"), workflow->subtitle},
        {QStringLiteral("lanes"), lanes},
    };
}

void OrchestrationWorkflowsModel::select(const QString &id)
{
    // Any id is stored, even one missing from the document; the signal fires only when the pick
    // really changes.
    if (m_selected == id)
        return;
    m_selected = id;
    emit selectionChanged();
}

void OrchestrationWorkflowsModel::selectFirstIfEmpty()
{
    // A pick that is already set is kept, even if its workflow is gone; with no workflows the pick
    // stays empty.
    if (m_selected)
        return;
    if (!current().workflows.isEmpty())
        select(current().workflows.first().id);
}
