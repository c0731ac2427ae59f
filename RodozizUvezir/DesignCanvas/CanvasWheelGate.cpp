/*
 * Splits wheel events over the canvas between the web page and the surrounding scroll target,
 * using the page box the bridge reports; all other input passes through the item.
 */
#include "CanvasWheelGate.h"

#include "DesignCanvas/DesignPageBridge.h"

#include <QCoreApplication>
#include <QWheelEvent>

CanvasWheelGate::CanvasWheelGate(QQuickItem *parent) : QQuickItem(parent)
{
    // With no buttons and no hover accepted, presses and pointer moves reach the web view
    // underneath.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void CanvasWheelGate::setBridge(DesignPageBridge *bridge)
{
    if (m_bridge == bridge)
        return;
    m_bridge = bridge;
    emit bridgeChanged();
}

void CanvasWheelGate::setScrollTarget(QQuickItem *target)
{
    if (m_scrollTarget == target)
        return;
    m_scrollTarget = target;
    emit scrollTargetChanged();
}

bool CanvasWheelGate::pageScrolls(const QRectF &pageBox, double viewHeight, int angleDeltaY)
{
    // Half a pixel of slack: a page at its end reports fractional offsets.
    constexpr double slack = 0.5;
    if (pageBox.isEmpty() || angleDeltaY == 0)
        return true;
    // Example: an upward turn with the page's top at -0.3 counts as already at the top, so the
    // turn goes to the scroll target.
    if (angleDeltaY > 0)
        return pageBox.top() < -slack;
    return pageBox.bottom() > viewHeight + slack;
}

void CanvasWheelGate::wheelEvent(QWheelEvent *event)
{
    // Falls back to the pixel delta when the device reports no vertical angle.
    const int deltaY = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    const bool toPage = !m_scrollTarget || !m_bridge || pageScrolls(m_bridge->pageBox(), height(), deltaY);
    if (toPage) {
        // Ignored, the wheel goes on to the web view under this item.
        event->ignore();
        return;
    }
    // The event is re-created with its position mapped into the target's coordinates and sent
    // synchronously; accepting the original afterwards stops it here.
    const QPointF position = mapToItem(m_scrollTarget, event->position());
    QWheelEvent forwarded(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                          event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(m_scrollTarget, &forwarded);
    event->accept();
}
