#include "NotificationObserver.h"

#include "Platform/NotificationCenter.h"

NotificationObserver::NotificationObserver(QObject *parent)
    : QObject(parent)
{
    // An automatic connection queues a post made on another thread onto ours.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, &NotificationObserver::onPosted);
}

void NotificationObserver::setNames(const QStringList &names)
{
    if (names == m_names)
        return;
    m_names = names;
    emit namesChanged();
}

void NotificationObserver::onPosted(const QString &name, const QVariantMap &userInfo)
{
    if (m_names.contains(name))
        emit received(name, userInfo);
}
