/*
 * Drives a camera backend: start checks permission, opens the device once through
 * configureIfNeeded and starts the session. Frames come back through a mailbox whose handler calls
 * receiveFrame. The newest frame is kept for the views and encoded to PNG on demand. Errors go to
 * lastError, and session events go to a shared debug log.
 */
#include "Capture/CameraService.h"

#include "Core/AppPaths.h"
#include "Platform/CameraFrameMailbox.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

// Guards both the log clock and each append, so two debugLog calls never interleave their rotation
// and write.
std::mutex &cameraLogLock()
{
    static std::mutex lock;
    return lock;
}

std::function<QDateTime()> &cameraLogClock()
{
    // Empty until a test sets it; debugLog then uses the current UTC time.
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// A null backend falls back to CameraBackend::platformDefault.
CameraService::CameraService(std::unique_ptr<CameraBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : CameraBackend::platformDefault())
    , m_mailbox(CameraFrameMailbox::create(this, [this](const QImage &frame) { receiveFrame(frame); }))
{
    connect(m_backend.get(), &CameraBackend::errorOccurred, this, [this](const QString &description) {
        setLastError(description);
        debugLog(QStringLiteral("camera start failed: ") + description);
    });
}

CameraService::~CameraService()
{
    m_mailbox->close();
    if (m_backend)
        m_backend->stop();
}

QCoro::Task<> CameraService::start()
{
    // The previous error is cleared on every attempt, so lastError describes only this start.
    setLastError(std::nullopt);
    if (!m_backend->accessGranted()) {
        setLastError(QStringLiteral("camera permission not granted"));
        debugLog(QStringLiteral("camera permission denied"));
        co_return;
    }
    // The device opens once; a failed open leaves m_configured false, so the next start tries
    // again.
    if (const auto failure = configureIfNeeded()) {
        setLastError(failure->description);
        debugLog(QStringLiteral("camera start failed: ") + failure->description);
        co_return;
    }
    if (!m_backend->isRunning()) {
        debugLog(QStringLiteral("camera session starting"));
        m_backend->start();
    }
    // The running flag follows the backend after start, so a session that did not come up reads as
    // stopped.
    setRunning(m_backend->isRunning());
    debugLog(QStringLiteral("camera session running=") + QLatin1String(m_isRunning ? "true" : "false"));
}

void CameraService::stop()
{
    if (m_backend->isRunning())
        m_backend->stop();
    setRunning(false);
    debugLog(QStringLiteral("camera session stopped"));
}

QCoro::Task<> CameraService::toggle()
{
    if (m_isRunning) {
        stop();
        co_return;
    }
    // Toggling while stopped runs a full start, including the permission check and the one-time
    // open.
    co_await start();
}

void CameraService::requestStart()
{
    // The task is not awaited; start's outcome shows only through isRunning and lastError.
    auto task = start();
    Q_UNUSED(task)
}

void CameraService::requestToggle()
{
    auto task = toggle();
    Q_UNUSED(task)
}

std::optional<Dazeror::LaneError> CameraService::configureIfNeeded()
{
    if (m_configured)
        return std::nullopt;
    // The callback holds only a weak pointer, so a frame that arrives after the mailbox is gone is
    // dropped, not posted.
    const std::weak_ptr<CameraFrameMailbox> mailbox = m_mailbox;
    const auto device = m_backend->open([mailbox](const QImage &frame) {
        if (const auto box = mailbox.lock())
            box->post(frame);
    });
    if (!device.hasValue())
        return device.error();
    m_configured = true;
    debugLog(QStringLiteral("camera configured device=") + device.value());
    return std::nullopt;
}

std::optional<QByteArray> CameraService::capturePNGData() const
{
    if (m_lastFrame.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A frame that fails to encode, or encodes to nothing, yields no data rather than an empty
    // array.
    if (!m_lastFrame.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QString> CameraService::captureBase64PNG() const
{
    const auto png = capturePNGData();
    if (!png)
        return std::nullopt;
    return QString::fromLatin1(png->toBase64());
}

void CameraService::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void CameraService::setLastError(std::optional<QString> error)
{
    // Equal values emit nothing, so clearing an error that is already clear stays silent.
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void CameraService::receiveFrame(const QImage &frame)
{
    m_lastFrame = frame;
    ++m_frameNumber;
    emit lastFrameChanged();
}

QString CameraService::debugLogPath()
{
    return AppPaths::appSupport() + QLatin1Char('/') + logFileName;
}

void CameraService::setDebugLogClock(std::function<QDateTime()> clock)
{
    std::lock_guard guard(cameraLogLock());
    cameraLogClock() = std::move(clock);
}

void CameraService::debugLog(const QString &message)
{
    std::lock_guard guard(cameraLogLock());
    const QDateTime now = cameraLogClock() ? cameraLogClock()() : QDateTime::currentDateTimeUtc();
    const QByteArray line = (Iso8601::format(now) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
    const QString path = debugLogPath();
    if (FileModes::makeFolders(QFileInfo(path).absolutePath()))
        return;
    // What the camera saw stays private, and the log keeps one older file at most.
    const QFileInfo existing(path);
    // A 1,100,000-byte log exceeds 1,048,576, so it becomes "camera-debug.log.1", replacing any
    // older copy, and this line starts a new file.
    if (existing.isFile() && existing.size() > logRotationBytes) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, FileModes::privateFile))
        return;
    file.write(line);
}
