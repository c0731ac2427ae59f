#pragma once

#include "Lanes/ClusterClient.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The setup status bar's one line: whether the cluster client is reachable,
// the size of the cast and how many models are ready, and the client's last
// error. Recomputed when the client publishes a change or its keyring
// answers come in. Main thread only.
class SetupBarModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY changed)
    Q_PROPERTY(bool isReachable READ isReachable NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(int readyCount READ readyCount NOTIFY changed)
    // "⚠ <lastError>", or "" when the client has no error.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    using QObject::QObject;

    ClusterClient *cluster() const { return m_cluster; }
    void setCluster(ClusterClient *cluster);

    bool isReachable() const { return m_isReachable; }
    QString statusText() const { return m_statusText; }
    int readyCount() const { return m_readyCount; }
    QString errorText() const { return m_errorText; }

    static QString statusTextFor(qsizetype castSize, int ready);

    // Asks the keyring what it has not yet said; answers arrive as a later pass.
    Q_INVOKABLE void refreshAvailability();

signals:
    void changed();

private:
    void recompute();

    QPointer<ClusterClient> m_cluster;
    bool m_isReachable = false;
    QString m_statusText;
    int m_readyCount = 0;
    QString m_errorText;
};
