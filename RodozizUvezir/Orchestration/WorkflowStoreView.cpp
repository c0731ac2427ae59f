/*
 * Holds one store pointer and a single connection that re-emits the store's currentChanged as
 * documentChanged; the colour getters only pass the look's values through.
 */
#include "WorkflowStoreView.h"

#include "Core/QmlEnvironment.h"
#include "Orchestration/OrchestrationLook.h"

WorkflowStoreView::WorkflowStoreView(QObject *parent)
    : QObject(parent)
{
}

void WorkflowStoreView::setWorkflowStore(WorkflowStateStore *store)
{
    if (m_store == store)
        return;
    // Dropped first so a replaced store no longer fires documentChanged here.
    disconnect(m_connection);
    m_store = store;
    if (store)
        m_connection = connect(store, &WorkflowStateStore::currentChanged, this, &WorkflowStoreView::documentChanged);
    emit workflowStoreChanged();
    // Emitted even for a null store, since current() then turns to the blank document.
    emit documentChanged();
}

const WorkflowState &WorkflowStoreView::current() const
{
    static const WorkflowState blank;
    return m_store ? m_store->current() : blank;
}

void WorkflowStoreView::componentComplete()
{
    // Only a store still unset once QML finishes is looked up.
    if (!m_store)
        setWorkflowStore(QmlEnvironment::lookup<WorkflowStateStore>(this, "WorkflowStateStore"));
}

QColor WorkflowStoreView::amber()
{
    return OrchestrationLook::amber();
}

QColor WorkflowStoreView::pageBackground()
{
    return OrchestrationLook::pageBackground();
}

QColor WorkflowStoreView::black(qreal opacity) const
{
    return OrchestrationLook::black(opacity);
}
