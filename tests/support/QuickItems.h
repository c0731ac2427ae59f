#pragma once

#include "Core/QmlScene.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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

// The first shown button under `from` whose text is `text` (a menu's item, say).
inline QQuickItem *visibleButtonWithText(QQuickItem *from, const QString &text)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->property("text").toString() == text && from->inherits("QQuickAbstractButton"))
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = visibleButtonWithText(child, text))
            return found;
    }
    return nullptr;
}

// The item with this object name below the window's content, shown and enabled.
inline QQuickItem *clickableItem(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = QmlScene::itemBelow(window->contentItem(), name);
    return item && item->isVisible() && item->isEnabled() ? item : nullptr;
}

// Clicks the item's centre once, when it can be clicked: a click inside
// QTRY_VERIFY would be repeated while it retries.
inline bool clickOnce(QQuickWindow *window, const QString &name)
{
    QQuickItem *item = clickableItem(window, name);
    if (!item)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}
