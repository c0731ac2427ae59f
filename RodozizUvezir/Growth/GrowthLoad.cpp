/*
 * Restarts and stops a keyed load. restart cancels the running token, bumps the generation and
 * queues a single startNow on the owner's event loop. stop cancels the load and drops the queued
 * start.
 */
#include "GrowthLoad.h"

#include <QMetaObject>

GrowthLoad::GrowthLoad(QObject *owner, Runner run)
    : m_owner(owner)
    , m_run(std::move(run))
{
}

GrowthLoad::~GrowthLoad()
{
    m_cancel.cancel();
}

void GrowthLoad::restart()
{
    cancelRunning();
    if (m_startQueued)
        return;
    m_startQueued = true;
    QMetaObject::invokeMethod(m_owner, [this] { startNow(); }, Qt::QueuedConnection);
}

void GrowthLoad::stop()
{
    cancelRunning();
    m_startQueued = false;
}

void GrowthLoad::cancelRunning()
{
    // Bumping first makes every answer of the cancelled run fail isCurrent, even if its token
    // ignores cancellation.
    ++m_generation;
    m_cancel.cancel();
    m_cancel = CancelToken();
}

void GrowthLoad::startNow()
{
    if (!m_startQueued)
        return;
    m_startQueued = false;
    m_run(m_generation, m_cancel);
}
