/*
 * Holds the agent list a growth board shows and fills its event feed from one asynchronous fetch
 * per load generation. A reply is dropped when its generation is no longer current or the model is
 * already gone. Tiles come from the agent list with repeats removed, keeping first positions:
 * ["a","b","a"] gives ["a","b"].
 */
#include "CastGrowthBoardModel.h"

#include "Growth/AgentGrowthAPI.h"
#include "Platform/TextCase.h"

#include <QPointer>

CastGrowthBoardModel::CastGrowthBoardModel(QObject *parent)
    : GrowthViewModel(parent)
{
}

void CastGrowthBoardModel::setAgents(const QStringList &agents)
{
    if (agents == m_agents)
        return;
    m_agents = agents;
    emit agentsChanged();
}

QStringList CastGrowthBoardModel::tileIDs() const
{
    QStringList ids = m_agents;
    ids.removeDuplicates();
    return ids;
}

void CastGrowthBoardModel::start(quint64 generation, CancelToken cancel)
{
    // A guarded pointer, because the reply can arrive after this model is destroyed; the callback
    // then sees a null `self` and returns.
    QPointer<CastGrowthBoardModel> self(this);
    AgentGrowthAPI::getThen<GrowthFeedEnvelope>(
        QString::fromLatin1(AgentGrowthAPI::feedPath), std::move(cancel), [self, generation](auto state) {
            if (!self || !self->m_load.isCurrent(generation))
                return;
            self->m_events = state.isLoaded() ? state.value.feed : QList<GrowthEvent>();
            emit self->eventsChanged();
        });
}

QString CastGrowthBoardModel::latestWhat(const QString &agentID) const
{
    if (agentID.isEmpty())
        return {};
    for (const GrowthEvent &event : m_events) {
        if (event.agent == agentID)
            return event.what;
    }
    return {};
}

QString CastGrowthBoardModel::displayName(const QString &agentID) const
{
    return TextCase::displayName(agentID);
}
