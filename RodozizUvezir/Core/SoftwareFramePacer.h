#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <chrono>

class QQuickWindow;

// Keeps a window's frames at least one display refresh apart where its GL
// driver draws in software. Such a driver's buffer swap does not wait for the
// display, so the render loop would draw as fast as the processor allows,
// several cores' worth while anything animates, and Qt Quick's animations,
// which move on by one refresh per frame, would run ahead of the clock.
// Under a driver whose swap waits for the display nothing changes.
class SoftwareFramePacer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pacing READ isPacing NOTIFY pacingChanged)
public:
    explicit SoftwareFramePacer(QQuickWindow *window);

    // Whether the GL renderer string names one of Mesa's software rasterisers.
    static bool isSoftwareRasterizer(const QByteArray &glRenderer);

    // Known once the window has drawn its first frame.
    bool isPacing() const { return m_pacing; }

signals:
    void pacingChanged();

private:
    // On the thread that renders the window.
    void afterFrame();
    void forgetContext();
    bool rendersInSoftware() const;

    std::chrono::microseconds m_interval;
    std::atomic<bool> m_pacing = false;
    std::atomic<bool> m_rendererKnown = false;
    QElapsedTimer m_sinceFrame;
};
