#pragma once

#include "Platform/CameraBackend.h"

#include <QImage>
#include <QString>

#include <optional>

// A camera that plays what the test scripts: whether the device exists and
// may be opened, how opening fails, and the frames it sends (from any thread).
class FakeCameraBackend : public CameraBackend
{
public:
    struct Script
    {
        std::optional<QString> deviceName = QStringLiteral("Fake Camera");
        bool accessGranted = true;
        std::optional<Dazeror::LaneError> openFailure;
    };

    explicit FakeCameraBackend(Script *script)
        : m_script(script)
    {
    }

    bool accessGranted() override
    {
        ++accessChecks;
        return m_script->accessGranted;
    }

    Dazeror::Expected<QString> open(FrameSink sink) override
    {
        ++opens;
        if (!m_script->deviceName)
            return noDeviceError();
        if (m_script->openFailure)
            return *m_script->openFailure;
        m_sink = std::move(sink);
        return *m_script->deviceName;
    }

    void start() override
    {
        ++starts;
        m_running = true;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Any thread, as a device delivers.
    void sendFrame(const QImage &frame) const
    {
        if (m_sink)
            m_sink(frame);
    }
    // What the device holds to deliver frames, which may outlive the service.
    FrameSink sink() const { return m_sink; }
    // The device vanishes under the session.
    void fail(const QString &description) { emit errorOccurred(description); }

    int accessChecks = 0;
    int opens = 0;
    int starts = 0;

private:
    Script *m_script;
    FrameSink m_sink;
    bool m_running = false;
};
