#pragma once

#include "DesignCanvas/DesignPageBridge.h"

#include <QPointer>
#include <QQuickItem>

// Lies over the design's web view and decides where the wheel goes: to the
// page while the page can still scroll that way, else to `scrollTarget`
// (the chat around the canvas), so the chat moves from anywhere over the
// design and not only from its margins. It takes no press, click or hover.
class CanvasWheelGate : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(DesignPageBridge *bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(QQuickItem *scrollTarget READ scrollTarget WRITE setScrollTarget NOTIFY scrollTargetChanged)
public:
    explicit CanvasWheelGate(QQuickItem *parent = nullptr);

    DesignPageBridge *bridge() const { return m_bridge; }
    void setBridge(DesignPageBridge *bridge);
    QQuickItem *scrollTarget() const { return m_scrollTarget; }
    void setScrollTarget(QQuickItem *target);

    // Whether a page whose root box is `pageBox` (in the view's coordinates)
    // can still scroll for a wheel turn of `angleDeltaY` (positive: up) in a
    // view `viewHeight` high. A page that has not told its box yet keeps the wheel.
    static bool pageScrolls(const QRectF &pageBox, double viewHeight, int angleDeltaY);

signals:
    void bridgeChanged();
    void scrollTargetChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<DesignPageBridge> m_bridge;
    QPointer<QQuickItem> m_scrollTarget;
};
