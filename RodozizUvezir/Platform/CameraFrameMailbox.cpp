/*
 * Hands frames from any thread to a receiver on the context's thread through one locked slot. post
 * fills or overwrites the slot and queues a delivery only when the slot was empty, deliver empties
 * it on the context's thread, and close cuts the link.
 */
#include "Platform/CameraFrameMailbox.h"

#include <QMetaObject>
#include <QPointer>

std::shared_ptr<CameraFrameMailbox> CameraFrameMailbox::create(QObject *context, Receiver receive)
{
    // The mailbox must be owned by a shared_ptr, because post uses weak_from_this.
    return std::shared_ptr<CameraFrameMailbox>(new CameraFrameMailbox(context, std::move(receive)));
}

CameraFrameMailbox::CameraFrameMailbox(QObject *context, Receiver receive)
    : m_context(context)
    , m_receive(std::move(receive))
{
}

void CameraFrameMailbox::post(const QImage &frame)
{
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
        return;
    std::lock_guard guard(m_lock);
    if (!m_context)
        return;
    const bool wasEmpty = !m_pending.has_value();
    m_pending = frame;
    // A delivery is already queued and will carry this newer frame instead.
    if (!wasEmpty)
        return;
    // Posting under the lock keeps the context alive for the call: close()
    // takes the same lock. An event left for a deleted context is discarded.
    QMetaObject::invokeMethod(
        m_context,
        [weak = weak_from_this(), context = QPointer<QObject>(m_context)] {
            // The call goes ahead only while both the mailbox and its context still exist.
            if (const auto self = weak.lock(); self && context)
                self->deliver();
        },
        Qt::QueuedConnection);
}

void CameraFrameMailbox::close()
{
    std::lock_guard guard(m_lock);
    m_context = nullptr;
    m_pending.reset();
}

void CameraFrameMailbox::deliver()
{
    std::optional<QImage> frame;
    {
        std::lock_guard guard(m_lock);
        if (!m_context)
            return;
        // The receiver runs outside the lock, so it may post again without deadlocking.
        frame.swap(m_pending);
    }
    if (frame)
        m_receive(*frame);
}
