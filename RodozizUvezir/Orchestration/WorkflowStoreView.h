#pragma once

#include "Orchestration/WorkflowStateStore.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

// The base of the orchestration tabs' models: each follows the store's
// applied document (`current`, never the draft) and takes the studio's store
// from the QML environment when none is set.
class WorkflowStoreView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(WorkflowStateStore *workflowStore READ workflowStore WRITE setWorkflowStore NOTIFY
                   workflowStoreChanged)
    // The page's own colours; the rest come from the dark palette.
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)

public:
    explicit WorkflowStoreView(QObject *parent = nullptr);

    WorkflowStateStore *workflowStore() const { return m_store; }
    void setWorkflowStore(WorkflowStateStore *store);
    // The applied document, or a blank one without a store.
    const WorkflowState &current() const;
    static QColor amber();
    static QColor pageBackground();
    Q_INVOKABLE QColor black(qreal opacity) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void workflowStoreChanged();
    // The applied document was replaced (or the store changed).
    void documentChanged();

private:
    QPointer<WorkflowStateStore> m_store;
    QMetaObject::Connection m_connection;
};
