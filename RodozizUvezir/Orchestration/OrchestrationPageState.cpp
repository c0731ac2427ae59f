/*
 * Keeps the orchestration page's view state on top of WorkflowStoreView: the shown tab, its pill
 * maps, and the workflow store's pending-changes and error signals passed on under this object's
 * own names. Whenever the view's store is replaced, followPendingChanges moves both signal
 * connections to the new store. The profile store is looked up in componentComplete only when
 * nothing set it. appear, apply and discard hand the call to the stores and do nothing without a
 * workflow store.
 */
#include "OrchestrationPageState.h"

#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Orchestration/OrchestrationLook.h"
#include "Orchestration/WorkflowStateStore.h"

#include <QVariantMap>

OrchestrationPageState::OrchestrationPageState(QObject *parent)
    : WorkflowStoreView(parent)
{
    // Re-wires the forwarded signals each time the view is pointed at another store, or at none.
    connect(this, &WorkflowStoreView::workflowStoreChanged, this, &OrchestrationPageState::followPendingChanges);
}

void OrchestrationPageState::followPendingChanges()
{
    // Cuts the old store's links first, so a replaced store can no longer drive this page's
    // signals; disconnecting an empty connection does nothing.
    disconnect(m_pendingConnection);
    disconnect(m_noticeConnection);
    if (workflowStore()) {
        m_pendingConnection = connect(workflowStore(), &WorkflowStateStore::hasPendingChangesChanged, this,
                                      &OrchestrationPageState::hasPendingChangesChanged);
        m_noticeConnection = connect(workflowStore(), &WorkflowStateStore::lastErrorChanged, this,
                                     &OrchestrationPageState::storeNoticeChanged);
    }
    // Emitted even with no store, because both values then fall to false and empty and bindings
    // must re-read them.
    emit hasPendingChangesChanged();
    emit storeNoticeChanged();
}

QString OrchestrationPageState::storeNotice() const
{
    // lastError is optional; a missing store or a store without an error both give an empty
    // notice.
    return workflowStore() && workflowStore()->lastError() ? *workflowStore()->lastError() : QString();
}

// Out of line: the pointer's conversion needs the whole class, which a file
// that includes only this header may not have.
ProfileStore *OrchestrationPageState::profileStore() const
{
    return m_profileStore;
}

void OrchestrationPageState::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    m_profileStore = store;
    emit profileStoreChanged();
}

void OrchestrationPageState::selectTab(const QString &raw)
{
    const std::optional<OrchestrationPage::Tab> tab = OrchestrationPage::tabFromRaw(raw);
    // Unknown text and a re-pick of the shown tab both return before the signal, so
    // selectedTabChanged fires only on a real change.
    if (!tab || *tab == m_tab)
        return;
    m_tab = *tab;
    emit selectedTabChanged();
}

QVariantList OrchestrationPageState::pills() const
{
    using OrchestrationLook::alpha;
    using OrchestrationLook::white;
    QVariantList pills;
    for (const OrchestrationPage::Tab tab : OrchestrationPage::allTabs()) {
        // The shown tab's pill is drawn in amber with a faint amber fill; the others get white at
        // 0.7 ink, 0.04 fill and 0.15 border.
        const bool selected = tab == m_tab;
        pills.append(QVariantMap{
            {QStringLiteral("value"), OrchestrationPage::rawValue(tab)},
            {QStringLiteral("title"), OrchestrationPage::pillTitle(tab)},
            {QStringLiteral("symbol"), OrchestrationPage::pillSymbol(tab)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("ink"), QVariant::fromValue(selected ? amber() : white(0.7))},
            {QStringLiteral("fill"), QVariant::fromValue(selected ? alpha(amber(), 0.14) : white(0.04))},
            {QStringLiteral("border"), QVariant::fromValue(selected ? amber() : white(0.15))},
        });
    }
    return pills;
}

bool OrchestrationPageState::hasPendingChanges() const
{
    return workflowStore() && workflowStore()->hasPendingChanges();
}

void OrchestrationPageState::appear()
{
    // Without a workflow store the step is skipped entirely, so the profile is not marked seen
    // either.
    if (workflowStore())
        OrchestrationPage::appear(*workflowStore(), m_profileStore);
}

void OrchestrationPageState::apply()
{
    if (workflowStore())
        workflowStore()->apply();
}

void OrchestrationPageState::discard()
{
    if (workflowStore())
        workflowStore()->discardDraft();
}

void OrchestrationPageState::componentComplete()
{
    WorkflowStoreView::componentComplete();
    // The base class runs first; the environment lookup fills the profile store only when QML left
    // it unset, so an explicit binding always wins.
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}
