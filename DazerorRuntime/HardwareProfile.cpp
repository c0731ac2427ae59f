#include "HardwareProfile.h"

#include <cmath>

namespace Dazeror {

namespace {

// A whole number of GB; figures no probe produces (not finite, beyond 64 bits)
// are written as they are rather than converted.
QString wholeGB(double value)
{
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        return QString::number(value);
    return QString::number(qint64(rounded));
}

} // namespace

double HardwareProfile::effectiveModelMemoryGB() const
{
    if (unifiedMemory || !vramGB) {
        const double spare = ramGB - 6.0;
        return spare > 0.0 ? spare : 0.0; // an unreadable (NaN) figure counts as none
    }
    return *vramGB;
}

QString HardwareProfile::coresText() const
{
    return QStringLiteral("%1 cores").arg(cpuCores);
}

QString HardwareProfile::memoryText() const
{
    if (unifiedMemory)
        return wholeGB(ramGB) + QStringLiteral(" GB unified");
    if (!vramGB)
        return wholeGB(ramGB) + QStringLiteral(" GB RAM");
    return wholeGB(ramGB) + QStringLiteral(" GB RAM · ") + wholeGB(*vramGB) + QStringLiteral(" GB VRAM");
}

QString HardwareProfile::summaryText() const
{
    QString line = cpuBrand + QStringLiteral(" · ") + coresText() + QStringLiteral(" · ") + memoryText();
    if (aneAvailable)
        line += QStringLiteral(" · ANE");
    return line;
}

} // namespace Dazeror
