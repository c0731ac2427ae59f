/*
 * Measures the machine's memory, processor count and home-volume free space, or returns whatever
 * an installed source function yields instead. The source is one function-local static that
 * current reads and setSource replaces; an empty function makes current fall back to measure.
 */
#include "SystemCapability.h"

#include <QDir>
#include <QStorageInfo>
#include <QSysInfo>

#include <algorithm>

#include <unistd.h>

namespace {

// Decimal gigabytes, as disk and memory sizes are quoted to users.
constexpr double bytesPerDecimalGB = 1e9;

SystemCapability::Source &installedSource()
{
    static SystemCapability::Source source;
    return source;
}

double physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A failed sysconf returns -1, so any failure gives 0 bytes instead of a negative size.
    return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0;
}

double homeVolumeFreeBytesOrZero()
{
    const QStorageInfo volume(QDir::homePath());
    // An unreadable volume or a non-positive byte count both give 0.
    const qint64 available = volume.isValid() ? volume.bytesAvailable() : -1;
    return available > 0 ? double(available) : 0;
}

} // namespace

SystemCapability SystemCapability::current()
{
    const Source &source = installedSource();
    return source ? source() : measure();
}

SystemCapability SystemCapability::measure()
{
    SystemCapability capability;
    capability.physicalMemoryGB = physicalMemoryBytes() / bytesPerDecimalGB;
    // A failed sysconf (-1) is clamped to 1 processor.
    capability.processorCount = int(std::max(1L, sysconf(_SC_NPROCESSORS_CONF)));
    capability.freeDiskGB = homeVolumeFreeBytesOrZero() / bytesPerDecimalGB;
    return capability;
}

void SystemCapability::setSource(Source source)
{
    installedSource() = std::move(source);
}

QString SystemCapability::summary() const
{
    // The 'f' format with 0 decimals rounds to a whole number: 17.18 GB shows as "17".
    return QStringLiteral("%1 · %2 GB RAM · %3 cores · %4 GB free")
        .arg(QSysInfo::currentCpuArchitecture())
        .arg(physicalMemoryGB, 0, 'f', 0)
        .arg(processorCount)
        .arg(freeDiskGB, 0, 'f', 0);
}
