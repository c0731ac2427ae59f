/*
 * Builds a HardwareProfile from Linux text files under a given root: the processor brand and count
 * from proc/cpuinfo and the sysfs online list, and total memory from proc/meminfo. Each file is
 * read once with a size cap, and every parsing helper falls back to "Unknown" or 0 instead of
 * failing. Video memory, unified memory and the neural engine are never probed and keep their
 * empty values.
 */
#include "HardwareProfiler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace Dazeror::HardwareProfiler {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which every parser below treats as having no
    // data.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1 << 20); // /proc files report no size; a megabyte is plenty
}

// The value of the first "key<spaces>: value" line with this key.
QString fieldValue(const QByteArray &text, const char *key)
{
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines that begin with a colon. The key is compared after trimming, so
        // tab padding as in "model name\t: X" still matches. Only the first match counts, so with
        // many processors listed, the first one's value is used.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}

QString cpuBrand(const QByteArray &cpuinfo)
{
    const QString brand = fieldValue(cpuinfo, "model name");
    return brand.isEmpty() ? QStringLiteral("Unknown") : brand;
}

// "0-7", "0,2-3,8": the number of processors the list names; 0 when garbled.
int countCpuList(const QString &list)
{
    // Each comma-separated part must be a single number or a low-high range. Spaces around a part
    // are trimmed before matching.
    static const QRegularExpression item(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    qint64 count = 0;
    for (const QString &part : list.trimmed().split(u',', Qt::SkipEmptyParts)) {
        const auto match = item.match(part.trimmed());
        bool firstOk = false;
        bool lastOk = true;
        const qint64 first = match.captured(1).toLongLong(&firstOk);
        const qint64 last = match.captured(2).isEmpty() ? first : match.captured(2).toLongLong(&lastOk);
        // One bad part voids the whole list: "3-1", "a" or a single range of 2^20 or more gives 0.
        // For example, "0,2-3,8" counts 1 + 2 + 1 = 4.
        if (!match.hasMatch() || !firstOk || !lastOk || last < first || last - first >= 1 << 20)
            return 0;
        count += last - first + 1;
    }
    // Many parts can still add up past 2^20, so the total is capped before it is narrowed to int.
    return int(std::min<qint64>(count, 1 << 20));
}

int cpuCores(const QDir &root, const QByteArray &cpuinfo)
{
    const QByteArray online = readSmallFile(root.filePath("sys/devices/system/cpu/online"));
    // A zero count, from a missing file or a garbled list, falls back to counting the "processor"
    // entries in cpuinfo.
    if (const int count = countCpuList(QString::fromLatin1(online)); count > 0)
        return count;
    int processors = 0;
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == "processor")
            ++processors;
    }
    return processors;
}

// MemTotal is given in kB (of 1024 bytes).
double ramGB(const QByteArray &meminfo)
{
    // Only a plain number followed by kB matches. Any other unit or format gives 0.
    static const QRegularExpression total(QStringLiteral("^(\\d+)\\s*kB$"));
    const auto match = total.match(fieldValue(meminfo, "MemTotal"));
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const qulonglong kilobytes = match.captured(1).toULongLong(&ok);
    // Dividing kB by 1024² gives GB of 2^30 bytes; for example, 16384000 kB gives 15.625. A number
    // too large for 64 bits fails toULongLong and gives 0.
    return ok ? double(kilobytes) / (1024.0 * 1024.0) : 0.0;
}

} // namespace

HardwareProfile probe(const QString &root)
{
    const QDir base(root);
    const QByteArray cpuinfo = readSmallFile(base.filePath("proc/cpuinfo"));
    const QByteArray meminfo = readSmallFile(base.filePath("proc/meminfo"));

    HardwareProfile profile;
    profile.cpuBrand = cpuBrand(cpuinfo);
    profile.cpuCores = cpuCores(base, cpuinfo);
    profile.ramGB = ramGB(meminfo);
    profile.vramGB = std::nullopt;
    profile.unifiedMemory = false;
    profile.aneAvailable = false;
    // Comes from QSysInfo for the running program, not from files under root, so fixture files
    // cannot change it.
    profile.archDescription = QSysInfo::currentCpuArchitecture();
    return profile;
}

} // namespace Dazeror::HardwareProfiler
