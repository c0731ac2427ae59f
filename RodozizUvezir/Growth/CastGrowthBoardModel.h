#pragma once

#include "Growth/GrowthRecords.h"
#include "Growth/GrowthViewModel.h"

#include <QStringList>

// The growth board's data: the cast's ids, one tile each, and the feed as last
// read. The feed is read once per appearance and kept in the daemon's order;
// any answer but a loaded one empties it, without a message.
class CastGrowthBoardModel : public GrowthViewModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList agents READ agents WRITE setAgents NOTIFY agentsChanged)
    // The ids with a tile: `agents` with repeats left out.
    Q_PROPERTY(QStringList tileIDs READ tileIDs NOTIFY agentsChanged)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventsChanged)

public:
    explicit CastGrowthBoardModel(QObject *parent = nullptr);

    QStringList agents() const { return m_agents; }
    void setAgents(const QStringList &agents);
    QStringList tileIDs() const;

    const QList<GrowthEvent> &events() const { return m_events; }
    int eventCount() const { return int(m_events.size()); }

    // The `what` of the first event of exactly this agent, in feed order;
    // empty when there is none.
    Q_INVOKABLE QString latestWhat(const QString &agentID) const;
    Q_INVOKABLE QString displayName(const QString &agentID) const;

signals:
    void agentsChanged();
    void eventsChanged();

private:
    void start(quint64 generation, CancelToken cancel) override;

    QStringList m_agents;
    QList<GrowthEvent> m_events;
};
