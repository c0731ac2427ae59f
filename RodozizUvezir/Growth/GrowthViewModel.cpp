/*
 * The base model turns changes of onScreen into appeared and left calls, and routes each
 * GrowthLoad run to the subclass's start. The agent model restarts its load for a new id, but only
 * while on screen; otherwise the next appearance loads it.
 */
#include "GrowthViewModel.h"

GrowthViewModel::GrowthViewModel(QObject *parent)
    : QObject(parent)
    , m_load(this, [this](quint64 generation, CancelToken cancel) { start(generation, std::move(cancel)); })
{
}

void GrowthViewModel::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    emit onScreenChanged();
    if (m_onScreen)
        appeared();
    else
        left();
}

void AgentGrowthViewModel::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    if (onScreen())
        m_load.restart();
}
