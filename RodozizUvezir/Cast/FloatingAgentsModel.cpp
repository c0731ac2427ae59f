/*
 * Keeps the agents as list-model rows keyed by id. setAgents first removes, then inserts, moves
 * and updates rows with the matching model notifications, so that rows for agents that stay are
 * never reset. The QVariantList form converts each entry and then takes the same path;
 * agentsChanged is emitted once per real change.
 */
#include "FloatingAgentsModel.h"

#include <QSet>

FloatingAgentsModel::FloatingAgentsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QVariantList FloatingAgentsModel::agentsVariant() const
{
    QVariantList list;
    for (const FloatingAgentsLayer::Agent &agent : m_agents)
        list.append(QVariant::fromValue(agent));
    return list;
}

void FloatingAgentsModel::setAgents(const QVariantList &agents)
{
    QList<FloatingAgentsLayer::Agent> records;
    for (const QVariant &value : agents)
        records.append(FloatingAgentsLayer::Agent::fromVariant(value));
    setAgents(records);
}

void FloatingAgentsModel::setAgents(const QList<FloatingAgentsLayer::Agent> &wanted)
{
    QList<FloatingAgentsLayer::Agent> target;
    QSet<QString> ids;
    // Only the first record with a given id is kept.
    for (const FloatingAgentsLayer::Agent &agent : wanted) {
        if (!ids.contains(agent.id)) {
            ids.insert(agent.id);
            target.append(agent);
        }
    }
    // An identical list emits nothing, not even agentsChanged.
    if (target == m_agents)
        return;

    // Removing from the bottom up keeps the row numbers of rows not yet checked valid.
    for (int row = int(m_agents.size()) - 1; row >= 0; --row) {
        if (!ids.contains(m_agents.at(row).id)) {
            beginRemoveRows({}, row, row);
            m_agents.removeAt(row);
            endRemoveRows();
        }
    }
    // Row by row the list takes the wanted order: an agent already further
    // down moves up into place, a new one is inserted there.
    for (int row = 0; row < target.size(); ++row) {
        const FloatingAgentsLayer::Agent &agent = target.at(row);
        // Rows above the current one are already in place, so the search starts here. Example:
        // [A,B,C] to [C,A] drops B, moves C from row 1 to 0, then finds A already at row 1.
        const int existing = rowOf(agent.id, row);
        if (existing < 0) {
            beginInsertRows({}, row, row);
            m_agents.insert(row, agent);
            endInsertRows();
            continue;
        }
        if (existing != row) {
            // The search starts at row, so existing is always below it; a move upward uses the
            // target row itself as the destination.
            beginMoveRows({}, existing, existing, {}, row);
            m_agents.move(existing, row);
            endMoveRows();
        }
        // When the id matches but the name or accent has changed, only that row is refreshed.
        if (!(m_agents.at(row) == agent)) {
            m_agents[row] = agent;
            emit dataChanged(index(row), index(row));
        }
    }
    emit agentsChanged();
}

int FloatingAgentsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: children of a valid parent have no rows.
    return parent.isValid() ? 0 : int(m_agents.size());
}

QVariant FloatingAgentsModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range or foreign indexes give an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const FloatingAgentsLayer::Agent &agent = m_agents.at(index.row());
    switch (role) {
    case IdRole:
        return agent.id;
    case NameRole:
    // The display role shows the name, like NameRole.
    case Qt::DisplayRole:
        return agent.name;
    case AccentRole:
        return agent.accent;
    default:
        return {};
    }
}

QHash<int, QByteArray> FloatingAgentsModel::roleNames() const
{
    return {{IdRole, "agentID"}, {NameRole, "name"}, {AccentRole, "accent"}};
}

int FloatingAgentsModel::rowOf(const QString &id, int from) const
{
    for (int row = from; row < m_agents.size(); ++row) {
        if (m_agents.at(row).id == id)
            return row;
    }
    // -1 means the agent is new and must be inserted.
    return -1;
}
