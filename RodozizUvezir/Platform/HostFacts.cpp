/*
 * Gathers a HostFacts snapshot from the hardware probe's processor and memory figures, uname, a
 * scan of the DRM cards under sys/class/drm with names looked up in the PCI id list, and the
 * storage volume that holds root. Every path is taken relative to root, and each fact that cannot
 * be read is left unset or empty.
 */
#include "HostFacts.h"

#include "DazerorRuntime/HardwareProfiler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>

namespace {

QString firstLineOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One bounded line is enough for the sysfs attributes read here; an unreadable file gives
    // empty text.
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

// "0x8086" → "8086"
QString pciId(const QString &path)
{
    QString id = firstLineOf(path).toLower();
    if (id.startsWith(QLatin1String("0x")))
        id.remove(0, 2);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{4}$"));
    // Anything but exactly four hex digits, such as an empty or truncated file, yields empty text.
    return hex.match(id).hasMatch() ? id : QString();
}

// The vendor's and the device's names in the PCI id list, "Intel Corporation
// AlderLake-S GT1"; empty when the list or the entry is missing.
QString pciName(const QDir &root, const QString &vendor, const QString &device)
{
    // The second list is tried only when the first cannot be opened or does not list the vendor at
    // all.
    for (const char *relative : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"}) {
        QFile list(root.filePath(QLatin1String(relative)));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString vendorName;
        while (!list.atEnd()) {
            QString line = QString::fromUtf8(list.readLine());
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (vendorName.isEmpty()) {
                // Vendor lines are the id, two spaces and the name; device lines add one leading
                // tab, and subsystem lines start with two tabs, so they never match the device
                // test below.
                if (line.startsWith(vendor + QLatin1String("  ")))
                    vendorName = line.mid(vendor.size()).trimmed();
            } else if (!line.startsWith(QLatin1Char('\t')) && !line.startsWith(QLatin1Char('#'))) {
                break; // the next vendor: the device is not listed
            } else if (line.startsWith(QLatin1Char('\t') + device + QLatin1String("  "))) {
                // Skips the tab and the id, leaving the name that follows the two spaces.
                return vendorName + QLatin1Char(' ') + line.mid(device.size() + 1).trimmed();
            }
        }
        if (!vendorName.isEmpty())
            return vendorName;
    }
    return {};
}

int cardNumber(const QString &name)
{
    // For card12 the text after the four letters gives 12, so card10 sorts after card2, which a
    // text sort would not do.
    return name.mid(4).toInt();
}

// The first card, in number order, that has a render node: named from the
// PCI id list, else by its kernel driver, else by its PCI ids.
std::optional<QString> firstRenderingGpu(const QDir &root)
{
    const QDir drm(root.filePath(QStringLiteral("sys/class/drm")));
    static const QRegularExpression cardName(QStringLiteral("^card\\d+$"));
    // The pattern keeps whole cards and drops connector entries such as card0-HDMI-A-1.
    QStringList cards = drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(cardName);
    std::sort(cards.begin(), cards.end(),
              [](const QString &a, const QString &b) { return cardNumber(a) < cardNumber(b); });
    for (const QString &card : cards) {
        const QDir device(drm.filePath(card + QStringLiteral("/device")));
        // A card with no renderD entry in its device's drm folder is passed over.
        if (QDir(device.filePath(QStringLiteral("drm"))).entryList({QStringLiteral("renderD*")}, QDir::Dirs).isEmpty())
            continue;
        const QString vendor = pciId(device.filePath(QStringLiteral("vendor")));
        const QString model = pciId(device.filePath(QStringLiteral("device")));
        if (const QString named = pciName(root, vendor, model); !vendor.isEmpty() && !named.isEmpty())
            return named;
        QFile uevent(device.filePath(QStringLiteral("uevent")));
        if (uevent.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray &line : uevent.readAll().split('\n')) {
                // The size test keeps an empty DRIVER= line from naming the card.
                if (line.startsWith("DRIVER=") && line.size() > 7)
                    return QString::fromUtf8(line.mid(7)).trimmed();
            }
        }
        if (!vendor.isEmpty() && !model.isEmpty())
            return vendor + QLatin1Char(':') + model;
        // The first card with a render node always ends the search, even when nothing names it.
        return QStringLiteral("GPU");
    }
    return std::nullopt;
}

QString unameMachine()
{
    utsname name{};
    if (::uname(&name) != 0)
        return {};
    return QString::fromUtf8(name.machine);
}

} // namespace

HostFacts HostFacts::read(const QString &root)
{
    const QDir base(root);
    const Dazeror::HardwareProfile profile = Dazeror::HardwareProfiler::probe(root);
    HostFacts facts;
    // The probe reports Unknown when it found no brand, which stays empty text here.
    if (profile.cpuBrand != QLatin1String("Unknown"))
        facts.cpuBrand = profile.cpuBrand;
    if (profile.cpuCores > 0)
        facts.cpuCores = profile.cpuCores;
    // The probe counts memory in GB of 2^30 bytes, from a count of whole kB.
    if (profile.ramGB > 0)
        facts.memoryBytes = std::llround(profile.ramGB * 1024.0 * 1024.0 * 1024.0);
    facts.machineType = unameMachine();
    facts.gpuName = firstRenderingGpu(base);
    // The root directory uses Qt's root volume directly, any other base the volume that holds it;
    // an invalid, unready or zero-sized volume leaves the capacity unset.
    const QStorageInfo volume = base.isRoot() ? QStorageInfo::root() : QStorageInfo(base);
    if (volume.isValid() && volume.isReady() && volume.bytesTotal() > 0)
        facts.rootCapacityBytes = volume.bytesTotal();
    facts.hostName = QSysInfo::machineHostName();
    return facts;
}
