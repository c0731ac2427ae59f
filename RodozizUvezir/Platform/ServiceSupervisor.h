#pragma once

#include "VoiceWaits.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

// The user's own service manager, which keeps the studio's local daemons
// running: a daemon is a systemd user unit named after its label, installed
// when its unit file exists, and restarted through `systemctl --user` (the
// endpoint table's `serviceManagerTool`).
namespace ServiceSupervisor {

// A hung service manager must not stop the watch that asked it.
inline constexpr std::chrono::milliseconds restartTimeout{30'000};

// "<XDG config home>/systemd/user/<label>.service"
QString unitFilePath(const QString &label);
// Anything at the unit path counts, as the service manager would try it.
bool isInstalled(const QString &label);

// Runs "--user restart <label>.service" and returns when the command ended,
// could not start, or was ended after `restartTimeout` on the watch's sleep.
// The output is read and dropped, the exit status is not looked at: the
// watches' next probes tell whether the daemon came back.
QCoro::Task<> restart(QString label, VoiceWaits::Sleep sleep, CancelToken stop = {});

} // namespace ServiceSupervisor
