#pragma once

#include <QMetaType>
#include <QString>

#include <functional>

// A measurement of this machine: memory and free space of the home volume in
// decimal gigabytes, and its processor count.
class SystemCapability
{
    Q_GADGET
    Q_PROPERTY(double physicalMemoryGB MEMBER physicalMemoryGB)
    Q_PROPERTY(int processorCount MEMBER processorCount)
    Q_PROPERTY(bool isAppleSilicon MEMBER isAppleSilicon)
    Q_PROPERTY(double freeDiskGB MEMBER freeDiskGB)
    Q_PROPERTY(QString summary READ summary)
public:
    double physicalMemoryGB = 0;
    int processorCount = 0;
    // Never true on this platform; kept for readers that branch on it.
    bool isAppleSilicon = false;
    double freeDiskGB = 0;

    using Source = std::function<SystemCapability()>;

    // A new measurement at every call, from the installed source.
    static SystemCapability current();
    // What this machine reports: memory from sysconf, configured processors,
    // free space of the home volume (0 when it cannot be read).
    static SystemCapability measure();
    // Replaces the measurement (tests); an empty function restores measure().
    static void setSource(Source source);

    // "<architecture> · 17 GB RAM · 8 cores · 120 GB free"
    QString summary() const;
    // Half as much again as the need must fit in memory.
    bool canRun(double ramRequiredGB) const { return ramRequiredGB * 1.5 <= physicalMemoryGB; }
};

Q_DECLARE_METATYPE(SystemCapability)
