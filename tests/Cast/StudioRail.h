#pragma once

#include "Core/QmlScene.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

// The agent rail of a running studio's window, found by object name.
namespace StudioRail {

inline QQuickItem *below(QQuickWindow *window, const QString &name)
{
    return QmlScene::itemBelow(window->contentItem(), name);
}

inline QQuickItem *railCard(QQuickWindow *window, const QString &agentID)
{
    QQuickItem *loader = below(window, "railCard_" + agentID);
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}

// Scrolls the rail so that `card` shows at its top.
inline void scrollRailTo(QQuickWindow *window, QQuickItem *card)
{
    QQuickItem *scroller = below(window, "railCards");
    auto *content = scroller->property("contentItem").value<QQuickItem *>();
    const qreal most = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
    scroller->setProperty("contentY", std::clamp<qreal>(card->mapToItem(content, QPointF(0, 0)).y(), 0, most));
}

} // namespace StudioRail
