#pragma once

#include "Cast/FloatingAgentsLayer.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>

// The floating layer's agents as a list its sprites are made from, one row per
// agent, keyed by id: a new list moves, adds, removes or updates rows rather
// than resetting them, so an agent's sprite (and the media it has loaded)
// lives on as long as the agent stays in the list, wherever it moves.
class FloatingAgentsModel : public QAbstractListModel
{
    Q_OBJECT
    // Agent records or objects with `id`, `name` and `accent`, in display
    // order. Repeated ids after the first are left out.
    Q_PROPERTY(QVariantList agents READ agentsVariant WRITE setAgents NOTIFY agentsChanged)
    Q_PROPERTY(int count READ count NOTIFY agentsChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, AccentRole };

    explicit FloatingAgentsModel(QObject *parent = nullptr);

    QList<FloatingAgentsLayer::Agent> agents() const { return m_agents; }
    QVariantList agentsVariant() const;
    void setAgents(const QVariantList &agents);
    void setAgents(const QList<FloatingAgentsLayer::Agent> &agents);
    int count() const { return int(m_agents.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void agentsChanged();

private:
    int rowOf(const QString &id, int from) const;

    QList<FloatingAgentsLayer::Agent> m_agents;
};
