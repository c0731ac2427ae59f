/*
 * Finds the application's DesignCritic once the QML component completes.
 */
#include "CriticLink.h"

#include "Core/QmlEnvironment.h"

void CriticLink::componentComplete()
{
    m_critic = QmlEnvironment::lookup<DesignCritic>(this, "DesignCritic");
    if (m_critic)
        emit criticChanged();
}
