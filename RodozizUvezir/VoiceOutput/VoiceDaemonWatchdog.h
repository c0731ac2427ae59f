#pragma once

#include "Platform/Async.h"
#include "Platform/VoiceWaits.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Keeps the local cloned-voice daemon running: every 30 s it asks whether
// anything answers on the daemon's port, and while nothing does and the
// daemon's user unit is installed, it has the service manager restart it, at
// most once a minute. It works beside the voice output's own health check.
class VoiceDaemonWatchdog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool alive READ alive NOTIFY aliveChanged)
    // The time of the last answered probe, or null.
    Q_PROPERTY(QVariant lastSeen READ lastSeenValue NOTIFY lastSeenChanged)
public:
    // The daemon's unit, and the name both watches restart it by.
    static inline const QString daemonLabel = QStringLiteral("com.zoruviz.f5-daemon");
    static constexpr std::chrono::milliseconds probeInterval{30'000};
    static constexpr std::chrono::milliseconds restartCooldown{60'000};
    static constexpr std::chrono::milliseconds probeTimeout{2'000};

    explicit VoiceDaemonWatchdog(VoiceWaits waits = {}, QObject *parent = nullptr);
    ~VoiceDaemonWatchdog() override;

    // Starts the probe loop unless one runs.
    void start();
    // Ends the loop, also in the middle of a probe or a restart.
    void stop();
    bool isRunning() const { return m_loop.has_value(); }

    bool alive() const { return m_alive; }
    const std::optional<QDateTime> &lastSeen() const { return m_lastSeen; }
    // The daemon's root, from the endpoint table.
    static QUrl probeURL();
    QString label() const { return daemonLabel; }

signals:
    void aliveChanged();
    void lastSeenChanged();

private:
    QCoro::Task<> runLoop(CancelToken stop);
    QCoro::Task<bool> probe(CancelToken stop);
    bool daemonAgentInstalled() const;
    QCoro::Task<> restartDaemon(CancelToken stop);
    QVariant lastSeenValue() const;
    void setAlive(bool alive);

    VoiceWaits m_waits;
    bool m_alive = false;
    std::optional<QDateTime> m_lastSeen;
    std::optional<QDateTime> m_lastRestartAttempt;
    std::optional<CancelToken> m_loop;
};
