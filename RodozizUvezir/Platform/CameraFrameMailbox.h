#pragma once

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Carries camera frames from the delivering thread to the window's thread
// with one slot: a frame that comes while one still waits takes its place,
// so a busy window sees the newest frame and never a backlog.
class CameraFrameMailbox : public std::enable_shared_from_this<CameraFrameMailbox>
{
public:
    using Receiver = std::function<void(const QImage &frame)>;

    // `context` lives on the window's thread; `receive` runs there.
    static std::shared_ptr<CameraFrameMailbox> create(QObject *context, Receiver receive);

    // Any thread. Empty and null frames are dropped.
    void post(const QImage &frame);
    // The window's thread, before `context` goes: later posts are dropped.
    void close();

private:
    CameraFrameMailbox(QObject *context, Receiver receive);
    void deliver();

    std::mutex m_lock;
    QObject *m_context;
    Receiver m_receive;
    std::optional<QImage> m_pending;
};
