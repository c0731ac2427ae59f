/*
 * Opens the desktop sound panel by starting the configured settings program detached with the
 * argument "sound". A bare name is looked up on PATH, while a path must be executable. A failed
 * start is logged and returns false.
 */
#include "SoundSettings.h"

#include "Diagnostics.h"
#include "Endpoints.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

bool SoundSettings::openInputSettings()
{
    const QString tool = Endpoints::value(Endpoints::soundSettingsTool);
    const QString program = tool.contains(QLatin1Char('/')) ? (QFileInfo(tool).isExecutable() ? tool : QString())
                                                            : QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return false;
    const bool started = QProcess::startDetached(program, {QStringLiteral("sound")});
    if (!started)
        Diagnostics::log(QStringLiteral("SoundSettings"), QStringLiteral("could not start ") + program);
    return started;
}
