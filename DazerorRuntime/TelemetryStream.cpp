/*
 * Wraps an AsyncQueue of events: push adds an event and signals, tryRead and read take from the
 * queue, and the destructor closes it.
 */
#include "TelemetryStream.h"

namespace Dazeror {

TelemetryStream::TelemetryStream(QObject *parent)
    : QObject(parent)
{
}

TelemetryStream::~TelemetryStream()
{
    m_queue.close();
}

void TelemetryStream::push(const TelemetryEvent &event)
{
    m_queue.push(event);
    emit eventAvailable();
}

std::optional<TelemetryEvent> TelemetryStream::tryRead()
{
    return m_queue.tryTake();
}

QCoro::Task<std::optional<TelemetryEvent>> TelemetryStream::read()
{
    return m_queue.take();
}

} // namespace Dazeror
