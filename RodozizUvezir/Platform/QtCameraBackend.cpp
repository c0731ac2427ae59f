/*
 * Drives the default video input through Qt Multimedia. open() builds a camera at a format near
 * 640 × 480 and joins it to a capture session. Frames go to a sink that turns each into an image
 * for the caller's callback. start(), stop() and isRunning() act only once open() has kept a
 * camera.
 */
#include "Platform/QtCameraBackend.h"

#include <QMediaDevices>
#include <QVideoFrame>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

std::unique_ptr<CameraBackend> CameraBackend::platformDefault()
{
    return std::make_unique<QtCameraBackend>();
}

QtCameraBackend::QtCameraBackend(QObject *parent)
    : CameraBackend(parent)
{
}

QtCameraBackend::~QtCameraBackend()
{
    // Stops capture before the session drops its sink, and the members are destroyed after this
    // body runs.
    if (m_camera)
        m_camera->stop();
    // Frames stop reaching the sink before it goes.
    if (m_session)
        m_session->setVideoSink(nullptr);
}

bool QtCameraBackend::accessGranted()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    const QByteArray node = device.id();
    // The Linux backends name a device by its /dev/video* node; that node's
    // file permissions are the only consent there is.
    if (device.isNull() || !node.startsWith("/dev/"))
        return true;
    // Only a permission denial counts as refused; any other failure, such as a missing node,
    // counts as granted.
    return ::access(node.constData(), R_OK | W_OK) == 0 || errno != EACCES;
}

QCameraFormat QtCameraBackend::mediumFormat(const QCameraDevice &device)
{
    constexpr qint64 mediumPixels = 640 * 480;
    QCameraFormat best;
    qint64 bestDistance = -1;
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        // 1280 × 720 is 614400 pixels from 640 × 480 and 640 × 360 only 230400 short, so 640 × 360
        // wins.
        const qint64 distance = std::llabs(qint64(size.width()) * size.height() - mediumPixels);
        const bool nearer = bestDistance < 0 || distance < bestDistance;
        const bool fasterTie = distance == bestDistance && format.maxFrameRate() > best.maxFrameRate();
        if (nearer || fasterTie) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

Dazeror::Expected<QString> QtCameraBackend::open(FrameSink sink)
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return noDeviceError();
    // The camera stays local until it is fully wired, so an early error return leaves the earlier
    // camera in place.
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError)
        return Dazeror::LaneError{errorDomain, openFailedCode, camera->errorString()};
    const QCameraFormat format = mediumFormat(device);
    if (!format.isNull())
        camera->setCameraFormat(format);
    m_sink = std::make_unique<QVideoSink>();
    // Called on the delivering thread: the image is made there, off the window's thread.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
            [sink = std::move(sink)](const QVideoFrame &frame) {
                if (!frame.isValid())
                    return;
                const QImage image = frame.toImage();
                if (!image.isNull())
                    sink(image);
            },
            Qt::DirectConnection);
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError)
            emit errorOccurred(text);
    });
    // The session is made on the first open and reused when open runs again.
    if (!m_session)
        m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(camera.get());
    m_session->setVideoSink(m_sink.get());
    m_camera = std::move(camera);
    // The device's description is the success value.
    return device.description();
}

void QtCameraBackend::start()
{
    if (m_camera)
        m_camera->start();
}

void QtCameraBackend::stop()
{
    if (m_camera)
        m_camera->stop();
}

bool QtCameraBackend::isRunning() const
{
    return m_camera && m_camera->isActive();
}
