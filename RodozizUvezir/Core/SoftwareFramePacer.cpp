/*
 * Slows a Qt Quick window's rendering to about the screen's refresh rate, but only when the OpenGL
 * renderer is a software rasterizer. After each swapped frame, on the rendering thread, it checks
 * the renderer once per context, then sleeps out the rest of the interval.
 */
#include "SoftwareFramePacer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>

namespace {

std::chrono::microseconds refreshInterval(const QQuickWindow *window)
{
    const QScreen *screen = window->screen();
    // With no screen, or a rate below 1, it uses 60 Hz: 1,000,000 / 60 rounds to 16667 µs. At 144
    // Hz the interval is 6944 µs. It is fixed at construction.
    const qreal rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
    return std::chrono::microseconds(qRound64(1'000'000 / rate));
}

} // namespace

SoftwareFramePacer::SoftwareFramePacer(QQuickWindow *window)
    : QObject(window)
    , m_interval(refreshInterval(window))
{
    // Direct: the pause must hold up the thread that renders, as a swap that
    // waits for the display would.
    connect(window, &QQuickWindow::frameSwapped, this, &SoftwareFramePacer::afterFrame, Qt::DirectConnection);
    connect(window, &QQuickWindow::sceneGraphInvalidated, this, &SoftwareFramePacer::forgetContext,
            Qt::DirectConnection);
}

bool SoftwareFramePacer::isSoftwareRasterizer(const QByteArray &glRenderer)
{
    const QByteArray renderer = glRenderer.toLower();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe");
}

bool SoftwareFramePacer::rendersInSoftware() const
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return false;
    const auto *renderer = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    return renderer && isSoftwareRasterizer(QByteArray(renderer));
}

void SoftwareFramePacer::afterFrame()
{
    // exchange lets only the first frame after a context reset query the driver. The signal is
    // queued onto the pacer's own thread, not emitted on the render thread.
    if (!m_rendererKnown.exchange(true)) {
        const bool software = rendersInSoftware();
        if (m_pacing.exchange(software) != software)
            QMetaObject::invokeMethod(this, &SoftwareFramePacer::pacingChanged, Qt::QueuedConnection);
    }
    if (!m_pacing)
        return;
    // The first frame after a reset is not delayed. With 16667 µs per frame and 10000 µs elapsed,
    // it sleeps 6667 µs.
    if (m_sinceFrame.isValid()) {
        const auto elapsed = std::chrono::microseconds(m_sinceFrame.nsecsElapsed() / 1000);
        if (elapsed < m_interval)
            QThread::usleep(static_cast<unsigned long>((m_interval - elapsed).count()));
    }
    m_sinceFrame.start();
}

void SoftwareFramePacer::forgetContext()
{
    // A new context may come with another driver.
    m_rendererKnown = false;
    // Without this, the first frame on the new context would be measured against a frame from the
    // old one.
    m_sinceFrame.invalidate();
}
