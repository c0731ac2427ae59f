#pragma once

#include "DazerorRuntime/AgentPackage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Dazeror {

// The agent packages known to the process: the runtime's four built-in ones and
// whatever a host adds. One package per id; of two with the same id, the one from
// the strictly higher-ranked source is held. Nothing is ever removed. Main thread.
class AgentRegistry : public QObject
{
    Q_OBJECT
    // Sorted by display name; republished once by every load or add, changed or not.
    Q_PROPERTY(QList<Dazeror::AgentPackage> agents READ agents NOTIFY agentsChanged)
public:
    explicit AgentRegistry(QObject *parent = nullptr);

    // The built-in ids, in loading order.
    static QStringList builtInIDs();

    const QList<AgentPackage> &agents() const { return m_agents; }

    // Reads "Agents/<id>/metadata.json" and "soul.md" from the runtime's resources.
    // A package that cannot be read whole is skipped; without an "Agents" folder
    // nothing happens at all.
    Q_INVOKABLE void loadBundled();
    // Both merge the packages as they are; each package's own source decides.
    void addOverlay(const QList<AgentPackage> &packages);
    void addDiscovered(const QList<AgentPackage> &packages);

    // By exact id, letter case included.
    std::optional<AgentPackage> agent(const QString &id) const;

signals:
    void agentsChanged();

private:
    void mergeIn(const QList<AgentPackage> &incoming);

    QList<AgentPackage> m_agents;
};

} // namespace Dazeror
