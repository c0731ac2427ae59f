#include "WorkspaceViewModel.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QVariantMap>

namespace {

// No screen presents the bar and no service makes its model; the type is
// registered on its own so that a host can build one in QML.
void registerWorkspaceType()
{
    qmlRegisterType<WorkspaceViewModel>("RodozizUvezir", 1, 0, "WorkspaceViewModel");
}
Q_COREAPP_STARTUP_FUNCTION(registerWorkspaceType)

} // namespace

WorkspaceViewModel::WorkspaceViewModel(QObject *parent)
    : QObject(parent),
      m_tabs{{QStringLiteral("os"), QStringLiteral("OS")},
             {QStringLiteral("lex"), QStringLiteral("Lex")},
             {QStringLiteral("universe"), QStringLiteral("Universe")}},
      m_activeTabID(QStringLiteral("os"))
{
}

void WorkspaceViewModel::setActiveTabID(const QString &id)
{
    if (m_activeTabID == id)
        return;
    m_activeTabID = id;
    emit activeTabIDChanged();
}

void WorkspaceViewModel::addNewTab()
{
    const QString number = QString::number(m_tabs.size() + 1);
    m_tabs.append({QStringLiteral("cast-") + number, QStringLiteral("Cast ") + number});
    emit tabsChanged();
    setActiveTabID(m_tabs.constLast().id);
}

QVariantList WorkspaceViewModel::tabsValue() const
{
    QVariantList list;
    list.reserve(m_tabs.size());
    for (const Tab &tab : m_tabs)
        list.append(QVariantMap{{QStringLiteral("id"), tab.id}, {QStringLiteral("label"), tab.label}});
    return list;
}
