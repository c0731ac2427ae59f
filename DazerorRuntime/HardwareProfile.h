#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace Dazeror {

// What this machine offers local models. Memory is in GB of 2^30 bytes.
struct HardwareProfile
{
    Q_GADGET
    Q_PROPERTY(QString cpuBrand MEMBER cpuBrand)
    Q_PROPERTY(int cpuCores MEMBER cpuCores)
    Q_PROPERTY(double ramGB MEMBER ramGB)
    Q_PROPERTY(QVariant vramGB READ vramValue) // undefined without separate video memory
    Q_PROPERTY(bool unifiedMemory MEMBER unifiedMemory)
    Q_PROPERTY(bool aneAvailable MEMBER aneAvailable)
    Q_PROPERTY(QString archDescription MEMBER archDescription)
    Q_PROPERTY(double effectiveModelMemoryGB READ effectiveModelMemoryGB)
    Q_PROPERTY(QString coresText READ coresText)
    Q_PROPERTY(QString memoryText READ memoryText)
    Q_PROPERTY(QString summaryText READ summaryText)

public:
    QString cpuBrand;
    int cpuCores = 0;
    double ramGB = 0.0;
    std::optional<double> vramGB;
    bool unifiedMemory = false;
    bool aneAvailable = false;
    QString archDescription;

    // Shared memory, or no video memory: RAM less 6 GB for the system, never
    // below 0. Otherwise the video memory.
    double effectiveModelMemoryGB() const;

    // "8 cores".
    QString coresText() const;
    // "16 GB unified", "32 GB RAM" or "64 GB RAM · 24 GB VRAM", each figure rounded
    // half away from zero.
    QString memoryText() const;
    // The summary line as plain text: brand · cores · memory, then "· ANE" with one.
    QString summaryText() const;

    bool operator==(const HardwareProfile &) const = default;

private:
    QVariant vramValue() const { return vramGB ? QVariant(*vramGB) : QVariant(); }
};

} // namespace Dazeror

Q_DECLARE_METATYPE(Dazeror::HardwareProfile)
