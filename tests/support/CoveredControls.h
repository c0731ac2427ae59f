#pragma once

#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

// Geometry checks of a shown window: where an item really shows (cut by the
// items that clip it), whether it lies inside the window, and which controls
// a floating item (a toast, a card, a banner, a chip) lies over.
namespace CoveredControls {

inline QRectF sceneRectOf(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of the item the window can show: its rectangle cut by every
// ancestor that clips its children.
inline QRectF shownRect(const QQuickItem *item)
{
    QRectF shown = sceneRectOf(item);
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            shown &= sceneRectOf(up);
    }
    return shown;
}

inline bool insideWindow(const QQuickItem *item)
{
    const QRectF window(QPointF(0, 0), QSizeF(item->window()->size()));
    return window.contains(sceneRectOf(item));
}

// Shown to the user: visible all the way up and not faded out.
inline bool isShown(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->opacity() <= 0.01)
            return false;
    }
    return !shownRect(item).isEmpty();
}

// Something a user presses, types into or taps: a button of any kind, an
// editable text, a field, a picker or an item with a tap handler.
inline bool isControl(const QQuickItem *item)
{
    if (!item->isEnabled())
        return false;
    for (const char *kind : {"QQuickAbstractButton", "QQuickTextInput", "QQuickComboBox", "QQuickSlider",
                             "QQuickSpinBox"}) {
        if (item->inherits(kind))
            return true;
    }
    if (item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool())
            return true;
    }
    return false;
}

inline bool isWithin(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

// Every shown control of the window that `cover` lies over, named for a
// failure message; the cover's own controls do not count.
inline QStringList controlsUnder(const QQuickItem *cover)
{
    QStringList found;
    const QRectF covered = shownRect(cover);
    QList<QQuickItem *> pending{cover->window()->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeLast();
        if (!item->isVisible() || isWithin(item, cover))
            continue;
        if (isControl(item) && isShown(item) && shownRect(item).intersects(covered)) {
            const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                              : item->objectName();
            found << name + QDebug::toString(shownRect(item));
        }
        pending << item->childItems();
    }
    return found;
}

} // namespace CoveredControls
