#pragma once

#include "Orchestration/OrchestrationPage.h"
#include "Orchestration/WorkflowStoreView.h"

#include <QPointer>
#include <QVariantList>

class ProfileStore;

// The orchestration page's view state: the shown tab (agents whenever a page
// is made, never saved), its pills, the pending-changes bar and the
// appearance step. Takes the studio's workflow and profile stores from the QML
// environment when they are left unset.
class OrchestrationPageState : public WorkflowStoreView
{
    Q_OBJECT
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    // The raw value of the shown tab: "agents", "training" or "workflows".
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE selectTab NOTIFY selectedTabChanged)
    // One map per tab in order: "value", "title", "symbol", "selected",
    // "ink", "fill", "border".
    Q_PROPERTY(QVariantList pills READ pills NOTIFY selectedTabChanged)
    Q_PROPERTY(bool hasPendingChanges READ hasPendingChanges NOTIFY hasPendingChangesChanged)
    // The store's last failure (its file kept aside, a save that failed), or empty.
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY storeNoticeChanged)

public:
    explicit OrchestrationPageState(QObject *parent = nullptr);

    ProfileStore *profileStore() const;
    void setProfileStore(ProfileStore *store);

    OrchestrationPage::Tab tab() const { return m_tab; }
    QString selectedTab() const { return OrchestrationPage::rawValue(m_tab); }
    // Any text but the three raw values changes nothing.
    void selectTab(const QString &raw);
    QVariantList pills() const;
    bool hasPendingChanges() const;
    QString storeNotice() const;

    // The appearance step, run by the page each time it is shown.
    Q_INVOKABLE void appear();
    // The bar's two buttons.
    Q_INVOKABLE void apply();
    Q_INVOKABLE void discard();

    void componentComplete() override;

signals:
    void profileStoreChanged();
    void selectedTabChanged();
    void hasPendingChangesChanged();
    void storeNoticeChanged();

private:
    void followPendingChanges();

    QPointer<ProfileStore> m_profileStore;
    QMetaObject::Connection m_pendingConnection;
    QMetaObject::Connection m_noticeConnection;
    OrchestrationPage::Tab m_tab = OrchestrationPage::Tab::agents;
};
