#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class OllamaCatalogService;

// Where a chat turn can run (the paired phone, this machine, the main LAN
// machine and the cloud) and, for each, whether it can take work, whether it
// is handling the turn in flight, which engine served it and how long its
// last turn took. It observes its partners and owns none of them.
//
// The chat engine and the cluster client sit above this folder, so they are
// read through their published properties ("isSending", "lastDispatchHost",
// "lastDispatchEngine", "lastTurnDurationMs"; "llms") and their change
// signals; any object publishing the same serves.
class ComputeStatusService : public QObject
{
    Q_OBJECT
    // Surface id → { reachable, active, engine (absent when none),
    // lastTurnMs (absent when none) }.
    Q_PROPERTY(QVariantMap snapshots READ snapshotsForScreens NOTIFY snapshotsChanged)
    Q_PROPERTY(bool iphoneReachable READ iphoneReachable NOTIFY iphoneReachableChanged)
    Q_PROPERTY(QVariant iphoneEngine READ iphoneEngineValue NOTIFY iphoneEngineChanged)
public:
    enum class Surface { iphone, mac, zode1, cloud };

    struct Snapshot
    {
        bool reachable = false;
        bool active = false;
        std::optional<QString> engine;
        std::optional<qint64> lastTurnMs;

        friend bool operator==(const Snapshot &, const Snapshot &) = default;
        friend size_t qHash(const Snapshot &snapshot, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, snapshot.reachable, snapshot.active, snapshot.engine.value_or(QString()),
                              snapshot.engine.has_value(), snapshot.lastTurnMs.value_or(0),
                              snapshot.lastTurnMs.has_value());
        }
    };
    using Snapshots = QHash<Surface, Snapshot>;

    // In the order every view draws them.
    static QList<Surface> allCases();
    static QString id(Surface surface);
    static std::optional<Surface> surface(const QString &rawValue);
    static QString shortLabel(Surface surface);
    static QString fullLabel(Surface surface);
    static QVariantMap snapshotForScreens(const Snapshot &snapshot);

    explicit ComputeStatusService(QObject *parent = nullptr);

    const Snapshots &snapshots() const { return m_snapshots; }
    // A default snapshot for a surface the map lacks.
    Snapshot snapshot(Surface surface) const { return m_snapshots.value(surface); }
    bool iphoneReachable() const { return m_iphoneReachable; }
    const std::optional<QString> &iphoneEngine() const { return m_iphoneEngine; }

    // Keeps weak links to the three partners, observes them, then refreshes.
    // A partner that is null is simply not observed.
    void attach(QObject *cluster, QObject *chat, OllamaCatalogService *ollamaCatalog);
    // Peer discovery's word on the phone: present or not, and its engine.
    void setIPhonePeer(bool reachable, const std::optional<QString> &engine);

public slots:
    // Recomputes the four records from the partners' current values and
    // publishes them once, even when nothing differs.
    void refresh();

signals:
    void snapshotsChanged();
    void iphoneReachableChanged();
    void iphoneEngineChanged();

private:
    friend class ComputeStatusTestSeam;

    struct Inputs
    {
        QMap<QString, bool> reach;
        bool sending = false;
        std::optional<QString> host;
        std::optional<QString> engine;
        std::optional<qint64> turnMs;
        bool cloudModelUsable = false;
    };
    Inputs readInputs() const;
    void wireObservers();
    void observe(QObject *partner, const char *signalSignature);
    QVariantMap snapshotsForScreens() const;
    QVariant iphoneEngineValue() const;

    Snapshots m_snapshots;
    bool m_iphoneReachable = false;
    std::optional<QString> m_iphoneEngine;
    QPointer<QObject> m_cluster;
    QPointer<QObject> m_chat;
    QPointer<OllamaCatalogService> m_ollamaCatalog;
    QList<QMetaObject::Connection> m_subscriptions;
};
