#include "TempHome.h"

#include "Core/AppPaths.h"
#include "Core/ProfileStore.h"
#include "Platform/Endpoints.h"
#include "Platform/Json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace {

QString &overridesPath()
{
    static QString path;
    return path;
}

void writeOverrides(const QJsonObject &overrides)
{
    Json::writeFileAtomically(overridesPath(), overrides);
    Endpoints::reload();
}

} // namespace

TempHome::TempHome()
{
    const QString root = m_dir.path();
    for (const char *folder : {"config", "data", "cache", "state", "Documents", "Downloads"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    // The machine's own daemons stay out of reach too: the system bus is the
    // test session's private bus, where no service discovery daemon answers
    // (one on the real bus would browse the LAN).
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));

    // Every address of the table goes to a closed loopback port until a test says otherwise.
    QJsonObject overrides;
    const auto &defaults = Endpoints::defaults();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (it.value().startsWith(QLatin1String("http")))
            overrides.insert(it.key(), QStringLiteral("http://127.0.0.1:9"));
    }
    // The real `ip` lists this machine's true neighbours: a scan in a test reads
    // a fake table unless the test itself hands the real tool back.
    overrides.insert(Endpoints::ipTool, root + "/no-ip-tool");
    // Nor does any test restart a real service: a test that wants the
    // service manager puts a fake one in its place.
    overrides.insert(Endpoints::serviceManagerTool, root + QStringLiteral("/no-service-manager"));
    overridesPath() = root + "/endpoints.json";
    qputenv(Endpoints::overrideVariable, overridesPath().toUtf8());
    writeOverrides(overrides);
}

TempHome::~TempHome() = default;

QStringList TempHome::processesWithHome(const QString &homePath, std::chrono::milliseconds patience)
{
    // A process's environment as it was started: the home it inherited.
    const QByteArray home = "HOME=" + QFile::encodeName(homePath);
    const QString self = QString::number(::getpid());
    const auto scan = [&] {
        QStringList found;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid == self || !pid.front().isDigit())
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(home))
                continue;
            QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!status.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly))
                continue;
            // A zombie has ended; it only waits for its parent to read its status.
            const QByteArray stat = status.readAll();
            if (stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
                continue;
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' ')).trimmed();
        }
        return found;
    };
    const QDeadlineTimer deadline(patience);
    QStringList found = scan();
    while (!found.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(100);
        found = scan();
    }
    return found;
}

void TempHome::overrideEndpoint(const QString &name, const QString &value)
{
    auto overrides = Json::readObjectFile(overridesPath()).value_or(QJsonObject());
    overrides.insert(name, value);
    writeOverrides(overrides);
}

void TempHome::writeFinishedProfile(bool sawChatLanding)
{
    Profile profile(QStringLiteral("finished@example.org"), QString(), QDateTime::currentDateTimeUtc());
    profile.didPickPersona = true;
    profile.didChooseBrain = true;
    profile.didSeeFleetScan = true;
    profile.didSeeCastIntro = true;
    profile.didSeeSetup = true;
    profile.didSeeConnectionDiagram = true;
    profile.didSeeChatLanding = sawChatLanding;
    AppPaths::ensureAppSupport();
    Json::writeFileAtomically(ProfileStore::profilePath(), profile.toJson());
}
