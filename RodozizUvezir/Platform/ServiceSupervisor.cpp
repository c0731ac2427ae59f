/*
 * Finds a daemon's systemd user unit file under the user's config directory, and restarts that
 * unit as a child process of the service manager tool. The restart is bounded twice: once by a
 * watch limit on the caller's sleep, and once by the process's own timeout.
 */
#include "ServiceSupervisor.h"

#include "Endpoints.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace ServiceSupervisor {

QString unitFilePath(const QString &label)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user/")
           + label + QStringLiteral(".service");
}

bool isInstalled(const QString &label)
{
    return QFileInfo::exists(unitFilePath(label));
}

QCoro::Task<> restart(QString label, VoiceWaits::Sleep sleep, CancelToken stop)
{
    const WatchLimit limit(sleep, restartTimeout, stop);
    Process::Options options;
    // The real clock's bound stays as a backstop to the watch's own.
    options.timeout = restartTimeout;
    // The process is cancelled when the watch limit expires, so the command ends on the watch's
    // sleep even before the real-clock timeout.
    options.cancel = limit.expired();
    auto run = Process::run(Endpoints::value(Endpoints::serviceManagerTool),
                            {QStringLiteral("--user"), QStringLiteral("restart"), label + QStringLiteral(".service")},
                            std::move(options));
    co_await run;
}

} // namespace ServiceSupervisor
