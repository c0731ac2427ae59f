#include "CriticLink.h"

#include "App/QmlEnvironment.h"

void CriticLink::componentComplete()
{
    m_critic = QmlEnvironment::lookup<DesignCritic>(this, "DesignCritic");
    if (m_critic)
        emit criticChanged();
}
