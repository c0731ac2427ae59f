/*
 * Feeds the setup bar from one cluster client. Every change signal of the client or of its key
 * presence cache runs recompute, which rebuilds reachability, ready count, status line and error
 * line together and emits changed once.
 */
#include "SetupBarModel.h"

#include "SideRail/LeftRailModel.h"

void SetupBarModel::setCluster(ClusterClient *cluster)
{
    // Setting the same client again does nothing, so no duplicate connections are made.
    if (m_cluster == cluster)
        return;
    if (m_cluster)
        disconnect(m_cluster, nullptr, this, nullptr);
    m_cluster = cluster;
    if (cluster) {
        for (auto changed : {&ClusterClient::agentsChanged, &ClusterClient::llmsChanged,
                             &ClusterClient::isReachableChanged, &ClusterClient::lastErrorChanged,
                             &ClusterClient::availabilityChanged})
            connect(cluster, changed, this, &SetupBarModel::recompute);
        connect(&cluster->keyPresence(), &KeyPresenceCache::answersChanged, this, &SetupBarModel::recompute);
    }
    recompute();
}

QString SetupBarModel::statusTextFor(qsizetype castSize, int ready)
{
    // An empty cast reads as offline whatever the ready count; 3 agents with 2 ready gives "cast ·
    // 3  llms · 2 ready  cluster · ok".
    if (castSize == 0)
        return QStringLiteral("cluster offline · running on local cache");
    return QStringLiteral("cast · %1  llms · %2 ready  cluster · ok").arg(castSize).arg(ready);
}

void SetupBarModel::refreshAvailability()
{
    recompute();
    // The task's result is ignored. The key answers come back through the answersChanged
    // connection made in setCluster.
    if (m_cluster)
        QCoro::connect(m_cluster->learnKeys(std::chrono::milliseconds(0)), this, [] {});
}

void SetupBarModel::recompute()
{
    m_isReachable = m_cluster && m_cluster->isReachable();
    m_readyCount = m_cluster ? LeftRailModel::availableCount(*m_cluster) : 0;
    m_statusText = statusTextFor(m_cluster ? m_cluster->agents().size() : 0, m_readyCount);
    const std::optional<QString> error = m_cluster ? m_cluster->lastError() : std::nullopt;
    // One line: the bar has no room for a second.
    m_errorText = error ? QStringLiteral("⚠ ") + QString(*error).replace(u'\n', u' ').replace(u'\r', u' ') : QString();
    emit changed();
}
