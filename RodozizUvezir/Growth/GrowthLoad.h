#pragma once

#include "Platform/Async.h"

#include <QObject>

#include <functional>

// One view's keyed load: each start cancels the request before it, so an
// answer meant for an earlier agent or appearance never lands. Starts asked
// for within one turn of the event loop make one request, so a host that
// sets the agent right after creating the view sends no request for the
// empty id first.
class GrowthLoad
{
public:
    // `run` starts the request for the current key with the token it is
    // given, and applies its answer only while `isCurrent(generation)`.
    using Runner = std::function<void(quint64 generation, CancelToken cancel)>;

    GrowthLoad(QObject *owner, Runner run);
    ~GrowthLoad();

    // Cancels what runs and starts anew on the next turn of the event loop.
    void restart();
    // Cancels what runs; nothing starts.
    void stop();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

private:
    void startNow();
    void cancelRunning();

    QObject *m_owner;
    Runner m_run;
    CancelToken m_cancel;
    quint64 m_generation = 0;
    bool m_startQueued = false;
};
