#pragma once

#include <QString>

#include <optional>

// What this machine is made of, as Linux reports it: the processor and
// memory through the lane runtime's probe (the one reader of /proc/cpuinfo),
// the machine type from uname, the first GPU with a render node under
// /sys/class/drm, the root volume's size and the host name. Whatever cannot
// be read is absent, or the empty text.
struct HostFacts
{
    QString cpuBrand;
    std::optional<qint64> cpuCores;
    std::optional<qint64> memoryBytes;
    // uname's machine field: "x86_64", "aarch64".
    QString machineType;
    std::optional<QString> gpuName;
    std::optional<qint64> rootCapacityBytes;
    QString hostName;

    // Reads everything again. `root` stands in front of the /proc, /sys and
    // /usr/share paths and names the volume whose size is read, so tests can
    // read a tree of their own.
    static HostFacts read(const QString &root = QStringLiteral("/"));

    friend bool operator==(const HostFacts &, const HostFacts &) = default;
};
