#pragma once

#include "DazerorRuntime/Expected.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The device camera as the camera service drives it: one default video
// device, opened once, started and stopped, handing out frames as images.
// Frames arrive on the backend's own thread; the sink must be safe to call
// from there.
class CameraBackend : public QObject
{
    Q_OBJECT
public:
    using FrameSink = std::function<void(const QImage &frame)>;

    static inline const QString errorDomain = QStringLiteral("CameraService");
    static constexpr int noDeviceCode = 1;
    static constexpr int openFailedCode = 4;

    using QObject::QObject;

    // False when the device exists but the user may not open it. A machine
    // without a device has nothing to refuse.
    virtual bool accessGranted() = 0;
    // Opens the default device with the format nearest 640 × 480 and wires its
    // frames to the sink; the device's name, or why it cannot be had.
    virtual Dazeror::Expected<QString> open(FrameSink sink) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Qt Multimedia over the machine's default video input.
    static std::unique_ptr<CameraBackend> platformDefault();

signals:
    // The device failed after it was opened, in Qt's words.
    void errorOccurred(const QString &description);

public:
    static Dazeror::LaneError noDeviceError()
    {
        return {errorDomain, noDeviceCode, QStringLiteral("No camera device found")};
    }
};
