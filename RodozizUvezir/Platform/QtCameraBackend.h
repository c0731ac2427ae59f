#pragma once

#include "Platform/CameraBackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QVideoSink>

#include <memory>

// The camera through Qt Multimedia: the default video input, a capture
// session with a video sink and no audio input.
class QtCameraBackend : public CameraBackend
{
    Q_OBJECT
public:
    explicit QtCameraBackend(QObject *parent = nullptr);
    ~QtCameraBackend() override;

    bool accessGranted() override;
    Dazeror::Expected<QString> open(FrameSink sink) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

    // The format of `device` nearest 640 × 480 in pixel count, the widest
    // frame rate winning a tie; a null format when it lists none.
    static QCameraFormat mediumFormat(const QCameraDevice &device);

private:
    std::unique_ptr<QCamera> m_camera;
    // Made with the camera: a capture session starts the whole media backend
    // (codecs, the sound server), which a studio that never opens the camera
    // should not wait for as it starts.
    std::unique_ptr<QMediaCaptureSession> m_session;
    // Lives on its own: frames are converted on the thread that delivers them.
    std::unique_ptr<QVideoSink> m_sink;
};
