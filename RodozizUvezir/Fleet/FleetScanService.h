#pragma once

#include "Core/FleetSnapshot.h"
#include "Platform/HostFacts.h"
#include "Platform/NeighbourTable.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Maps where the studio could run work, only when the user asks: this
// machine's hardware, the devices in its neighbour table, the default gateway,
// and which of them answer as Ollama servers. It keeps nothing: the caller
// hands the result to the profile store.
class FleetScanService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // The running scan's step, or the closing count of the last one.
    Q_PROPERTY(QString progressLine READ progressLine NOTIFY progressLineChanged)
    Q_PROPERTY(bool hasLastSnapshot READ hasLastSnapshot NOTIFY lastSnapshotChanged)
    // The last result as the fleet page reads it; "[]" before the first scan.
    Q_PROPERTY(QString lastSnapshotJSON READ lastSnapshotJSON NOTIFY lastSnapshotChanged)
public:
    struct Options
    {
        // This machine's facts; HostFacts::read() when unset. Called on a worker thread.
        std::function<HostFacts()> hostFacts;
        // Where each neighbour is asked for its Ollama model list.
        quint16 ollamaPort = 11434;
        std::chrono::milliseconds probeDeadline{1500};
        // A large neighbour table must not run out of sockets.
        int maxProbesAtOnce = 64;
        // For each of the two `ip` runs.
        std::chrono::milliseconds toolDeadline{5000};
    };

    static inline const QString thisMachineID = QStringLiteral("this-mac");
    static inline const QString thisMachineFallbackName = QStringLiteral("This machine");
    static inline const QString routerNamePrefix = QStringLiteral("Router · ");

    explicit FleetScanService(QObject *parent = nullptr);
    explicit FleetScanService(Options options, QObject *parent = nullptr);

    bool isScanning() const { return m_running > 0; }
    QString progressLine() const { return m_progressLine; }
    const std::optional<FleetSnapshot> &lastSnapshot() const { return m_lastSnapshot; }
    bool hasLastSnapshot() const { return m_lastSnapshot.has_value(); }
    QString lastSnapshotJSON() const;

    Options &options() { return m_options; }

    // The whole scan; never fails and always holds at least this machine.
    // Runs alongside any other; the last to finish is the last snapshot.
    QCoro::Task<FleetSnapshot> scan();

    // The steps, each usable alone; none touches the published state.
    static FleetNode thisMachineNode(const HostFacts &facts);
    // One probed, classified node per address, Ollama servers first, then
    // the router, then the rest, each group in natural order of address.
    static QCoro::Task<QList<FleetNode>> buildLanNodes(QList<NeighbourTable::Entry> entries,
                                                       std::optional<QString> gateway, Options options);
    // Whether http://<address>:<port>/api/tags answers 200.
    static QCoro::Task<bool> probeOllama(QNetworkAccessManager &manager, QString address, Options options);

signals:
    void isScanningChanged();
    void progressLineChanged();
    void lastSnapshotChanged();

private:
    void setProgressLine(const QString &line);

    Options m_options;
    int m_running = 0;
    QString m_progressLine;
    std::optional<FleetSnapshot> m_lastSnapshot;
};
