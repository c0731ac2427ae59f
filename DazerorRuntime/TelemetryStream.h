#pragma once

#include "DazerorRuntime/AsyncQueue.h"
#include "DazerorRuntime/TelemetryEvent.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace Dazeror {

// The lane telemetry: an unbounded queue meant for one reader. Every event
// waits until it is read; a reader either follows eventAvailable and calls
// tryRead(), or awaits read().
class TelemetryStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pending READ pending NOTIFY eventAvailable)
public:
    explicit TelemetryStream(QObject *parent = nullptr);
    // A reader still waiting in read() gets nothing.
    ~TelemetryStream() override;

    void push(const TelemetryEvent &event);

    std::optional<TelemetryEvent> tryRead();
    // The next event, waiting for one; nothing when the stream goes away first.
    QCoro::Task<std::optional<TelemetryEvent>> read();

    int pending() const { return int(m_queue.size()); }

signals:
    void eventAvailable();

private:
    AsyncQueue<TelemetryEvent> m_queue;
};

} // namespace Dazeror
