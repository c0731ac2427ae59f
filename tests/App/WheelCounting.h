#pragma once

#include <QCoreApplication>
#include <QQuickWindow>
#include <QWheelEvent>

// For a layer that must keep the wheel from what lies beneath it: a main
// canvas that counts the wheels reaching it, and one wheel step at a point.
namespace WheelCounting {

inline constexpr char countingCanvas[] =
    "mainCanvas: Component { Rectangle { objectName: 'canvas'; property int wheels: 0\n"
    "  MouseArea { anchors.fill: parent; onWheel: parent.wheels++ } } }\n";

inline void wheelAt(QQuickWindow &window, QPoint point)
{
    QWheelEvent event(point, window.mapToGlobal(point), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace WheelCounting
