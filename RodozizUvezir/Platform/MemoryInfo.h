#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// This machine's memory as the kernel counts it: the meminfo file for what is
// free now, the page count for what is installed.
namespace MemoryInfo {

inline const QString defaultPath = QStringLiteral("/proc/meminfo");

struct Snapshot
{
    double totalGB = 0; // MemTotal, in GB of 2^30 bytes
    double freeGB = 0;  // MemAvailable: what can be had without swapping
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// Nothing unless both lines are present, whole and in kB, the total is above
// zero and the available part does not exceed it.
std::optional<Snapshot> parse(const QByteArray &text);
std::optional<Snapshot> read(const QString &path = defaultPath);

// Installed memory in bytes; nothing when the system will not say.
using PhysicalBytes = std::function<std::optional<double>()>;
std::optional<double> physicalBytes();

} // namespace MemoryInfo
