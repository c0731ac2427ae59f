#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class UserDefaults;

// Once per UTC day, at start, the routing daemon is asked for its daily
// refresh with this machine's memory size. The day's key is written before
// anything is sent, so a failed refresh is not tried again that day.
namespace DailyRefresh {

// "dailyRefreshDone.<yyyy-MM-dd>", the UTC date of `now`.
QString key(const QDateTime &now);

// MemTotal of `meminfoPath` in GiB (unrounded); physical pages × page size
// when that cannot be read; nothing when neither can.
std::optional<double> physicalMemoryGiB(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));

// On the first call of a UTC day: stores true under the day's key and starts
// the request without waiting for it (none without a memory size). Returns
// whether this was the day's first call.
bool triggerIfFirstOfDay(UserDefaults &defaults, const QDateTime &now, std::optional<double> ramGb);

} // namespace DailyRefresh
