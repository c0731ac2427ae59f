#pragma once

#include "DazerorRuntime/HardwareProfile.h"

#include <QString>

namespace Dazeror {

// Reads this machine's processor and memory. Stateless; every call reads again.
namespace HardwareProfiler {

// From "<root>/proc/cpuinfo" ("model name", else "Unknown"), the online processors
// in "<root>/sys/devices/system/cpu/online" (else the "processor" entries of
// cpuinfo), and MemTotal of "<root>/proc/meminfo". Whatever cannot be read counts
// as "Unknown" or 0. There is no shared video memory or neural engine to find here:
// unifiedMemory and aneAvailable are false, vramGB absent. archDescription is the
// architecture this program runs on. `root` lets tests feed fixture files.
HardwareProfile probe(const QString &root = QStringLiteral("/"));

} // namespace HardwareProfiler

} // namespace Dazeror
