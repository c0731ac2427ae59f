/*
 * Tests HostFacts::read against fixture trees built in a temporary folder whose layout mirrors
 * proc, sys/class/drm and usr/share/misc/pci.ids, and once against the real machine. Facts that
 * cannot be read come back as empty optionals or empty strings. The fixture results show that root
 * capacity, host name and machine type are still filled in from the live system whatever root is
 * given.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Platform/HostFacts.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A render-capable card as sysfs shows one.
void addCard(const QDir &root, const QString &card, const QByteArray &vendor, const QByteArray &device,
             const QByteArray &driver, bool renders)
{
    // Each card gets vendor, device and uevent files, plus a drm subfolder whose name marks it as
    // rendering (renderD128) or not (controlD64).
    const QString folder = root.filePath("sys/class/drm/" + card + "/device/");
    writeFile(folder + "vendor", vendor + "\n");
    writeFile(folder + "device", device + "\n");
    writeFile(folder + "uevent", "DRIVER=" + driver + "\nPCI_ID=8086:4680\n");
    QDir().mkpath(folder + (renders ? "drm/renderD128" : "drm/controlD64"));
}

// pci.ids layout: vendor lines start at the margin, device lines under them take one tab,
// subsystem lines two tabs, and # lines are comments.
const QByteArray pciIds = "# comment\n"
                          "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                          "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
                          "8086  Intel Corporation\n"
                          "\t4680  AlderLake-S GT1\n"
                          "\t\t1028 0b1a  AlderLake-S GT1 [UHD Graphics 770]\n"
                          "\t4692  AlderLake-S GT1\n";

} // namespace

// This machine's facts from /proc, /sys and the PCI id list, read from
// fixture trees, and once from the machine itself.
class HostFactsTest : public QObject
{
    Q_OBJECT
private slots:
    void readsAFixtureTree()
    {
        QTemporaryDir dir;
        const QDir root(dir.path());
        writeFile(root.filePath("proc/cpuinfo"), "processor\t: 0\nmodel name\t: AMD Ryzen 7 7700\n");
        // The online range 0-15 gives 16 cores.
        writeFile(root.filePath("sys/devices/system/cpu/online"), "0-15\n");
        // MemTotal is in kB, so 16777216 kB is 16777216 × 1024 = 17179869184 bytes; MemFree is
        // ignored.
        writeFile(root.filePath("proc/meminfo"), "MemTotal:       16777216 kB\nMemFree: 1 kB\n");
        addCard(root, "card0", "0x1002", "0x73bf", "amdgpu", false);
        addCard(root, "card1", "0x8086", "0x4680", "i915", true);
        addCard(root, "card2", "0x1002", "0x73bf", "amdgpu", true);

        // card0 does not render, so the rendering card1 is chosen over card2; with no pci.ids file
        // its name falls back to the driver, i915.
        const HostFacts withoutList = HostFacts::read(dir.path());
        QCOMPARE(withoutList.cpuBrand, QStringLiteral("AMD Ryzen 7 7700"));
        QCOMPARE(withoutList.cpuCores, 16);
        QCOMPARE(withoutList.memoryBytes, 16777216LL * 1024);
        QCOMPARE(withoutList.gpuName, QStringLiteral("i915"));
        QVERIFY(withoutList.rootCapacityBytes.value_or(0) > 0);
        QCOMPARE(withoutList.hostName, QSysInfo::machineHostName());

        writeFile(root.filePath("usr/share/misc/pci.ids"), pciIds);
        // With the list present, the name is the vendor name followed by the device name for
        // 8086/4680; the subsystem line is not used.
        QCOMPARE(HostFacts::read(dir.path()).gpuName, QStringLiteral("Intel Corporation AlderLake-S GT1"));
    }

    void whatCannotBeReadIsAbsent()
    {
        QTemporaryDir dir;
        // Only an empty cpuinfo exists, so every fact read from the tree stays absent.
        writeFile(QDir(dir.path()).filePath("proc/cpuinfo"), "");
        const HostFacts facts = HostFacts::read(dir.path());
        QCOMPARE(facts.cpuBrand, QString());
        QCOMPARE(facts.cpuCores, std::nullopt);
        QCOMPARE(facts.memoryBytes, std::nullopt);
        QCOMPARE(facts.gpuName, std::nullopt);
        QVERIFY(!facts.machineType.isEmpty());
    }

    void readsThisMachine()
    {
        const HostFacts facts = HostFacts::read();
        QVERIFY(facts.cpuCores.value_or(0) >= 1);
        // A loose floor of about 100 MB, enough to catch a unit error.
        QVERIFY(facts.memoryBytes.value_or(0) > 100'000'000);
        QVERIFY(!facts.machineType.isEmpty());
        QVERIFY(facts.rootCapacityBytes.value_or(0) > 0);
        QCOMPARE(facts.hostName, QSysInfo::machineHostName());
    }
};

DZ_TEST(HostFactsTest)
#include "tst_HostFacts.moc"
