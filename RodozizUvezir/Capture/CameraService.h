#pragma once

#include "Platform/CameraBackend.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CameraFrameMailbox;

// The device camera for the studio: opens the default video device on the
// first start that finds it, keeps the newest frame for previews, encodes it
// as PNG on request and writes the camera debug log. Failures land in
// `lastError`; nothing here looks at what the frames show.
class CameraService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QImage lastFrame READ lastFrame NOTIFY lastFrameChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY lastFrameChanged)
    // Counts delivered frames, so a view can ask for the picture anew.
    Q_PROPERTY(int frameNumber READ frameNumber NOTIFY lastFrameChanged)
    // Null while there is none.
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    static inline const QString logFileName = QStringLiteral("camera-debug.log");
    // Past this size the log moves to "camera-debug.log.1" before the next line.
    static constexpr qint64 logRotationBytes = 1024 * 1024;

    explicit CameraService(std::unique_ptr<CameraBackend> backend = nullptr, QObject *parent = nullptr);
    ~CameraService() override;

    QCoro::Task<> start();
    void stop();
    QCoro::Task<> toggle();
    // For the views, which cannot await.
    Q_INVOKABLE void requestStart();
    Q_INVOKABLE void requestToggle();

    QImage captureFrame() const { return m_lastFrame; }
    std::optional<QByteArray> capturePNGData() const;
    std::optional<QString> captureBase64PNG() const;

    bool isRunning() const { return m_isRunning; }
    QImage lastFrame() const { return m_lastFrame; }
    bool hasFrame() const { return !m_lastFrame.isNull(); }
    int frameNumber() const { return m_frameNumber; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool isConfigured() const { return m_configured; }

    // Appends "<time> <message>" to the log; a line that cannot be written is lost.
    static void debugLog(const QString &message);
    static QString debugLogPath();
    // Tests pin the time of log lines; an empty clock restores the real one.
    static void setDebugLogClock(std::function<QDateTime()> clock);

signals:
    void isRunningChanged();
    void lastFrameChanged();
    void lastErrorChanged();

private:
    std::optional<Dazeror::LaneError> configureIfNeeded();
    void setRunning(bool running);
    void setLastError(std::optional<QString> error);
    void receiveFrame(const QImage &frame);
    QVariant lastErrorValue() const { return m_lastError ? QVariant(*m_lastError) : QVariant(); }

    std::unique_ptr<CameraBackend> m_backend;
    std::shared_ptr<CameraFrameMailbox> m_mailbox;
    bool m_configured = false;
    bool m_isRunning = false;
    QImage m_lastFrame;
    int m_frameNumber = 0;
    std::optional<QString> m_lastError;
};
