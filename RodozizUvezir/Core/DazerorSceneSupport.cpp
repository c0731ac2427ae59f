/*
 * Decides once per process whether Qt Quick 3D can draw, caching the probe result in the shared
 * instance. It also switches Qt Quick to its software renderer when OpenGL is selected but no
 * context can be made.
 */
#include "DazerorSceneSupport.h"

#include "Platform/Diagnostics.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

DazerorSceneSupport::DazerorSceneSupport(QObject *parent)
    : QObject(parent)
{
}

DazerorSceneSupport &DazerorSceneSupport::shared()
{
    static DazerorSceneSupport support;
    return support;
}

bool DazerorSceneSupport::threeDAvailable() const
{
    // The first call probes and logs a failure; later calls return the cached answer, which the
    // mutable member lets a const getter store.
    if (!m_available) {
        m_available = probe();
        if (!*m_available)
            Diagnostics::log(QStringLiteral("BrainMark"),
                             QStringLiteral("no 3-D rendering here; drawing the flat mark"));
    }
    return *m_available;
}

bool DazerorSceneSupport::probe()
{
    const QString backend = QQuickWindow::sceneGraphBackend();
    if (backend == QLatin1String("software") || backend == QLatin1String("openvg"))
        return false;
    const auto api = QQuickWindow::graphicsApi();
    if (api == QSGRendererInterface::Software || api == QSGRendererInterface::OpenVG)
        return false;
    // Hardware APIs other than OpenGL are taken as usable without a probe.
    if (api != QSGRendererInterface::OpenGL)
        return true;
    QOpenGLContext context;
    // The probe is creating a context and making it current on an offscreen surface; failing
    // either step means no 3-D.
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

void DazerorSceneSupport::useSoftwareRendererWithoutOpenGL()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // This fills the shared cache, so after the switch to software the brand mark reads false and
    // draws its flat disc.
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL || shared().threeDAvailable())
        return;
    Diagnostics::log(QStringLiteral("BrainMark"), QStringLiteral("no OpenGL context; Qt Quick draws in software"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
