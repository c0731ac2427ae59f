/*
 * Captures a camera frame as a Base64 PNG, sends it with a fixed prompt to the cluster's vision
 * call and publishes the result as the caption. capture starts the coroutine without awaiting it,
 * and captureCameraCaption refuses to overlap itself through m_inFlight. The services are wired in
 * by setters and held by QPointer, so each path checks for a missing or destroyed one before use.
 */
#include "Lanes/CameraCaptioner.h"

#include "Capture/CameraContextService.h"
#include "Capture/CameraService.h"
#include "Lanes/ClusterClient.h"

namespace {

const QString captionerEmptyReply = QStringLiteral("(camera vision returned empty)");

} // namespace

void CameraCaptioner::setCamera(CameraService *camera)
{
    m_camera = camera;
}

void CameraCaptioner::setCameraContext(CameraContextService *context)
{
    m_cameraContext = context;
}

void CameraCaptioner::setCluster(ClusterClient *cluster)
{
    m_cluster = cluster;
}

CameraService *CameraCaptioner::camera() const
{
    return m_camera;
}

void CameraCaptioner::capture()
{
    // The task is discarded, but QCoro tasks start eagerly, so the capture runs to its first
    // co_await and continues on its own.
    auto task = captureCameraCaption();
    Q_UNUSED(task)
}

QCoro::Task<> CameraCaptioner::captureCameraCaption()
{
    // A capture requested while one is in flight is dropped without changing the caption.
    if (m_inFlight)
        co_return;
    const auto png = m_camera ? m_camera->captureBase64PNG() : std::nullopt;
    // No camera or no frame: the caption says so, and inFlight was never set, so nothing needs
    // resetting.
    if (!png) {
        setCaption(QStringLiteral("No camera frame available yet."));
        co_return;
    }
    setInFlight(true);
    // Held by pointer: the captioner may outlive its canvas's services or go first.
    const QPointer<CameraCaptioner> self(this);
    const QPointer<ClusterClient> cluster = m_cluster;
    // Starts as an error, so a missing cluster takes the failure branch with this description.
    Dazeror::Expected<QString> reply = Dazeror::LaneError{QStringLiteral("CameraService"), 0,
                                                          QStringLiteral("the model lanes are not available")};
    if (cluster)
        reply = co_await cluster->visionCall(captionPrompt, *png, visionModel);
    // If the captioner was destroyed during the await, no member may be touched, so inFlight is
    // left as it is.
    if (!self)
        co_return;
    if (reply.hasValue()) {
        const bool empty = reply.value().isEmpty();
        const QString caption = empty ? captionerEmptyReply : reply.value();
        setCaption(caption);
        // An empty reply is most often an error object of the server; the
        // agents keep what they last saw rather than a placeholder.
        if (!empty && m_cameraContext)
            m_cameraContext->update(caption);
        // The log keeps at most loggedCaptionLength (240) characters of the caption.
        CameraService::debugLog(QStringLiteral("camera vision caption='") + caption.left(loggedCaptionLength)
                                + QLatin1Char('\''));
    } else {
        const QString message = QStringLiteral("camera vision failed: ") + reply.error().description
                                + QStringLiteral(". Is Ollama running with llava:7b?");
        setCaption(message);
        CameraService::debugLog(message);
    }
    setInFlight(false);
}

void CameraCaptioner::setCaption(const QString &caption)
{
    // QString treats null and empty as equal, so the isNull test lets a first empty caption
    // replace the null one and emit, turning cameraCaption from undefined into an empty string.
    if (m_caption == caption && !m_caption.isNull())
        return;
    m_caption = caption;
    emit cameraCaptionChanged();
}

void CameraCaptioner::setInFlight(bool inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    emit cameraVisionInFlightChanged();
}
