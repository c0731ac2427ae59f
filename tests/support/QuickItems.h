#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

// Every item under `from` (itself included) with this object name, in tree order.
inline QList<QQuickItem *> itemsNamed(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found;
    if (!from)
        return found;
    if (from->objectName() == name)
        found << from;
    for (QQuickItem *child : from->childItems())
        found << itemsNamed(child, name);
    return found;
}

// The first item under `from` with this object name that is shown on screen.
inline QQuickItem *visibleItem(QQuickItem *from, const QString &name)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}
