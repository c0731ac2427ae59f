/*
 * Works out this machine's memory in GiB and fires the routing daemon's daily refresh at most once
 * per UTC day. A day's key in UserDefaults gates the request. It is set and synced before the
 * request goes out.
 */
#include "DailyRefresh.h"

#include "Lanes/DazerorRouterClient.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace DailyRefresh {

namespace {

constexpr double bytesPerGiB = 1024.0 * 1024.0 * 1024.0;

std::optional<double> memTotalBytes(const QString &meminfoPath)
{
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The pattern is anchored per line, and only the first 64 KiB are read. For example,
    // "MemTotal:  16384000 kB" gives 16384000 × 1024 bytes, which is 15.625 GiB.
    static const QRegularExpression memTotal(QStringLiteral("^MemTotal:\\s+(\\d+)\\s*kB\\s*$"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = memTotal.match(QString::fromLatin1(file.read(64 * 1024)));
    bool ok = false;
    const double kiB = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0;
    // A missing line, an unparsable number or zero all yield nothing, so the caller falls back to
    // sysconf.
    if (!ok || kiB <= 0)
        return std::nullopt;
    return kiB * 1024.0;
}

std::optional<double> physicalPagesBytes()
{
    // sysconf reports failure as -1, which the check catches. The product is taken in double, so a
    // large page count cannot overflow a long.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    return double(pages) * double(pageSize);
}

} // namespace

QString key(const QDateTime &now)
{
    // The date is taken in UTC, so the day's key is the same whatever the local time zone.
    return QStringLiteral("dailyRefreshDone.") + now.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> physicalMemoryGiB(const QString &meminfoPath)
{
    std::optional<double> bytes = memTotalBytes(meminfoPath);
    if (!bytes)
        bytes = physicalPagesBytes();
    if (!bytes)
        return std::nullopt;
    return *bytes / bytesPerGiB;
}

bool triggerIfFirstOfDay(UserDefaults &defaults, const QDateTime &now, std::optional<double> ramGb)
{
    const QString dayKey = key(now);
    // Already done today: no request, and false.
    if (defaults.boolean(dayKey))
        return false;
    defaults.setValue(dayKey, true);
    // Synced before the request, so the day counts as done even if the process ends or the daemon
    // never answers.
    defaults.sync();
    // Without a memory size the day is still marked done and true is returned.
    if (ramGb) {
        // Not awaited: start goes on while the daemon answers or times out;
        // whatever it says changes nothing here.
        auto request = DazerorRouterClient::dailyRefresh(*ramGb);
        Q_UNUSED(request);
    }
    return true;
}

} // namespace DailyRefresh
