/*
 * Reads the kernel's meminfo text for total and available memory and converts kB to GB of 2^30
 * bytes. Installed memory comes from sysconf as page count times page size.
 */
#include "MemoryInfo.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace MemoryInfo {

namespace {

// 1024*1024 kB is 2^30 bytes: 16777216 kB gives 16.0 GB.
constexpr double kBPerGB = 1024.0 * 1024.0;
// Meminfo files are a few kB; anything far larger is not one.
constexpr qint64 maxFileBytes = 1024 * 1024;

// "MemTotal:       16384 kB" → 16384
std::optional<qint64> kilobytes(const QByteArray &line, const QByteArray &key)
{
    // Appending the colon keeps "MemTotal" from matching a longer key that begins with the same
    // letters.
    if (!line.startsWith(key + ':'))
        return std::nullopt;
    const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
    // Exactly a number and the unit: a line without "kB", or with extra words, is refused.
    if (parts.size() != 2 || parts.at(1) != "kB")
        return std::nullopt;
    bool ok = false;
    const qint64 value = parts.at(0).toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Snapshot> parse(const QByteArray &text)
{
    std::optional<qint64> total;
    std::optional<qint64> available;
    for (const QByteArray &line : text.split('\n')) {
        // The first matching line of each key wins; a repeated key later in the text is ignored.
        if (!total)
            total = kilobytes(line, "MemTotal");
        if (!available)
            available = kilobytes(line, "MemAvailable");
    }
    // Example: MemTotal 0, or MemAvailable 20000 against MemTotal 16384, gives nothing.
    if (!total || !available || *total <= 0 || *available > *total)
        return std::nullopt;
    return Snapshot{double(*total) / kBPerGB, double(*available) / kBPerGB};
}

std::optional<Snapshot> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc report no size; read to the end, within reason.
    return parse(file.read(maxFileBytes));
}

std::optional<double> physicalBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    // Multiplying as doubles keeps pages times page size from overflowing a long.
    return double(pages) * double(pageSize);
}

} // namespace MemoryInfo
