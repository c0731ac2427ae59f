#include "DesignLoop.h"

#include <QMetaEnum>

QString DesignLoop::stopReasonName(StopReason reason)
{
    return QString::fromLatin1(QMetaEnum::fromType<StopReason>().valueToKey(int(reason)));
}

void DesignLoop::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void DesignLoop::setCurrentIteration(int iteration)
{
    if (m_currentIteration == iteration)
        return;
    m_currentIteration = iteration;
    emit currentIterationChanged();
}
