#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

// One named cast in the workspace bar.
struct WorkspaceTab
{
    QString id;
    QString label;

    friend bool operator==(const WorkspaceTab &, const WorkspaceTab &) = default;
};

// The casts of the workspace bar and which one is active. The list only
// grows, so a new cast's number (the count of tabs) never repeats; nothing
// is saved, and nothing outside the bar reads the active cast.
class WorkspaceViewModel : public QObject
{
    Q_OBJECT
    // Each tab as {"id", "label"}, in bar order.
    Q_PROPERTY(QVariantList tabs READ tabsValue NOTIFY tabsChanged)
    // Not tied to an element of tabs.
    Q_PROPERTY(QString activeTabID READ activeTabID WRITE setActiveTabID NOTIFY activeTabIDChanged)

public:
    using Tab = WorkspaceTab;

    explicit WorkspaceViewModel(QObject *parent = nullptr);

    const QList<Tab> &tabs() const { return m_tabs; }
    const QString &activeTabID() const { return m_activeTabID; }
    void setActiveTabID(const QString &id);

    // Appends "cast-<n>" / "Cast <n>", n being the new number of tabs, and
    // makes it active.
    Q_INVOKABLE void addNewTab();

signals:
    void tabsChanged();
    void activeTabIDChanged();

private:
    QVariantList tabsValue() const;

    QList<Tab> m_tabs;
    QString m_activeTabID;
};
