#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

class CameraContextService;
class CameraService;
class ClusterClient;

// Has the local vision model describe the camera's newest frame, shows the
// description and hands a real one to the camera context. One capture at a
// time; a reply that comes after its popover closed still lands.
class CameraCaptioner : public QObject
{
    Q_OBJECT
    // Null until the first capture.
    Q_PROPERTY(QVariant cameraCaption READ cameraCaption NOTIFY cameraCaptionChanged)
    Q_PROPERTY(bool cameraVisionInFlight READ cameraVisionInFlight NOTIFY cameraVisionInFlightChanged)
public:
    static inline const QString visionModel = QStringLiteral("llava:7b");
    static inline const QString captionPrompt = QStringLiteral(
        "Describe what the device camera sees right now. Be concrete and concise. Mention visible people, "
        "objects, screens, text, and environment details that may help the active Dazeror agent answer "
        "follow-up questions.");
    static constexpr int loggedCaptionLength = 240;

    using QObject::QObject;

    void setCamera(CameraService *camera);
    void setCameraContext(CameraContextService *context);
    void setCluster(ClusterClient *cluster);
    CameraService *camera() const;

    QCoro::Task<> captureCameraCaption();
    // For the views, which cannot await.
    Q_INVOKABLE void capture();

    QVariant cameraCaption() const { return m_caption.isNull() ? QVariant() : QVariant(m_caption); }
    bool cameraVisionInFlight() const { return m_inFlight; }

signals:
    void cameraCaptionChanged();
    void cameraVisionInFlightChanged();

private:
    void setCaption(const QString &caption);
    void setInFlight(bool inFlight);

    QPointer<CameraService> m_camera;
    QPointer<CameraContextService> m_cameraContext;
    QPointer<ClusterClient> m_cluster;
    QString m_caption;
    bool m_inFlight = false;
};
