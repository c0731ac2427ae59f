/*
 * Tests how HardwareProfile turns its fields into effective model memory and display texts, how it
 * exposes those fields through Qt's meta-object system, and what HardwareProfiler::probe reads,
 * both on the running machine and under a temporary directory used as the machine root. The memory
 * and odd-file tests are data-driven: each _data slot adds rows, and the paired slot fetches them
 * with QFETCH. Probing a FakeRoot first writes proc/cpuinfo, proc/meminfo and, when given,
 * sys/devices/system/cpu/online, and then calls probe(root.path()). Each row therefore sees only
 * the files it wrote itself.
 */
#include "support/TestMain.h"

#include "DazerorRuntime/HardwareProfiler.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Dazeror;

namespace {

// Fixes the brand at "Test CPU", the cores at 8 and the architecture at "x86_64", so that only
// RAM, VRAM, unified memory and the ANE flag vary between rows. The brace list follows
// HardwareProfile's field order.
HardwareProfile profile(double ramGB, std::optional<double> vramGB, bool unified, bool ane = false)
{
    return {"Test CPU", 8, ramGB, vramGB, unified, ane, "x86_64"};
}

// A fake machine root holding only the files a test writes.
class FakeRoot
{
public:
    void write(const QString &relative, const QByteArray &content)
    {
        // mkpath creates parent folders such as proc/ or sys/devices/system/cpu/ before the file
        // is opened, because QFile::open does not create directories.
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // If the file cannot be created, QVERIFY records a failure and returns from write, so no
        // content is written.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString path() const { return m_dir.path(); }

private:
    // QTemporaryDir deletes the directory and everything written into it when the FakeRoot goes
    // out of scope, at the end of each test or row.
    QTemporaryDir m_dir;
};

} // namespace

class HardwareProfileTest : public QObject
{
    Q_OBJECT
private slots:
    void memory_data()
    {
        QTest::addColumn<HardwareProfile>("profile");
        QTest::addColumn<double>("effective");
        QTest::addColumn<QString>("text");
        // For unified memory, the effective memory is RAM minus 6 GB, and 4 GB gives 0 rather than
        // −2. The text rounds to whole GB, with 15.5 going up to "16" and 15.4 going down to "15".
        QTest::newRow("unified 16") << profile(16, std::nullopt, true) << 10.0 << "16 GB unified";
        QTest::newRow("unified 4") << profile(4, std::nullopt, true) << 0.0 << "4 GB unified";
        QTest::newRow("unified 15.5") << profile(15.5, std::nullopt, true) << 9.5 << "16 GB unified";
        QTest::newRow("unified 15.4") << profile(15.4, std::nullopt, true) << 9.4 << "15 GB unified";
        // When memory is unified, a VRAM value is ignored in both the effective figure and the
        // text.
        QTest::newRow("unified ignores vram") << profile(16, 24.0, true) << 10.0 << "16 GB unified";
        // With separate memory, VRAM is the effective figure. The text shows both amounts, with
        // VRAM rounded (23.6 becomes "24").
        QTest::newRow("vram 24") << profile(128, 24.0, false) << 24.0 << "128 GB RAM · 24 GB VRAM";
        QTest::newRow("vram 23.6") << profile(64, 23.6, false) << 23.6 << "64 GB RAM · 24 GB VRAM";
        // With no VRAM and no unified memory, the same 6 GB is taken from RAM: 32 gives 26.
        QTest::newRow("no vram 32") << profile(32, std::nullopt, false) << 26.0 << "32 GB RAM";
        QTest::newRow("nothing probed") << profile(0, std::nullopt, false) << 0.0 << "0 GB RAM";
        // NaN RAM gives 0 effective memory, but the text still prints "nan".
        QTest::newRow("not finite") << profile(std::nan(""), std::nullopt, false) << 0.0 << "nan GB RAM";
    }
    void memory()
    {
        QFETCH(HardwareProfile, profile);
        QFETCH(double, effective);
        QFETCH(QString, text);
        // QCOMPARE on doubles compares fuzzily, so 15.4 − 6 matches 9.4 despite floating-point
        // rounding.
        QCOMPARE(profile.effectiveModelMemoryGB(), effective);
        QCOMPARE(profile.memoryText(), text);
    }

    void summaryEndsWithTheMemoryOrANE()
    {
        // Brand, cores text and memory text are joined with " · ", and "ANE" is appended only when
        // aneAvailable is set.
        QCOMPARE(profile(32, std::nullopt, false).summaryText(), QString("Test CPU · 8 cores · 32 GB RAM"));
        QCOMPARE(profile(16, std::nullopt, true, true).summaryText(),
                 QString("Test CPU · 8 cores · 16 GB unified · ANE"));
    }

    void theGadgetShowsItsFieldsToQml()
    {
        const HardwareProfile p = profile(32, std::nullopt, false);
        const QMetaObject &meta = HardwareProfile::staticMetaObject;
        // Reads a named property from the gadget instance p through the static meta-object, the
        // way QML sees it.
        const auto read = [&](const char *name) { return meta.property(meta.indexOfProperty(name)).readOnGadget(&p); };
        QCOMPARE(read("cpuBrand").toString(), QString("Test CPU"));
        QCOMPARE(read("coresText").toString(), QString("8 cores"));
        QCOMPARE(read("memoryText").toString(), QString("32 GB RAM"));
        // vramGB is an unset optional here, so QML receives an invalid QVariant rather than 0.
        QVERIFY(!read("vramGB").isValid());
        QCOMPARE(read("aneAvailable").toBool(), false);
    }
};

class HardwareProfilerTest : public QObject
{
    Q_OBJECT
private slots:
    void thisMachine()
    {
        // Without a root argument, probe reads the running machine. The last check expects no
        // unified memory, ANE or VRAM, so it assumes the profiler reports none of these on the
        // test host.
        const HardwareProfile p = HardwareProfiler::probe();
        QVERIFY(p.cpuCores > 0);
        QVERIFY(p.ramGB > 0);
        QVERIFY(!p.cpuBrand.isEmpty());
        QCOMPARE(p.archDescription, QSysInfo::currentCpuArchitecture());
        QVERIFY(!p.unifiedMemory && !p.aneAvailable && !p.vramGB);
    }

    void anEmptyRootGivesUnknownAndZeros()
    {
        FakeRoot root;
        // With no files under the root, the brand falls back to "Unknown" and the counts to zero.
        // The architecture still comes from QSysInfo, not from the root.
        const HardwareProfile p = HardwareProfiler::probe(root.path());
        QCOMPARE(p.cpuBrand, QString("Unknown"));
        QCOMPARE(p.cpuCores, 0);
        QCOMPARE(p.ramGB, 0.0);
        QCOMPARE(p.archDescription, QSysInfo::currentCpuArchitecture());
    }

    void readsTheFixtureFiles()
    {
        FakeRoot root;
        // The brand is taken from the "model name" value, which both processor entries share.
        root.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Fixture CPU @ 3.00GHz\n\n"
                                   "processor\t: 1\nmodel name\t: Fixture CPU @ 3.00GHz\n");
        // MemTotal is found even after an earlier MemFree line: 33554432 kB / 1024 / 1024 = 32 GB.
        root.write("proc/meminfo", "MemFree:  1024 kB\nMemTotal:       33554432 kB\n");
        // The online list "0-3,6,8-9" counts 4 + 1 + 2 = 7 CPUs. This takes precedence over the
        // two processor entries in cpuinfo.
        root.write("sys/devices/system/cpu/online", "0-3,6,8-9\n");
        const HardwareProfile p = HardwareProfiler::probe(root.path());
        QCOMPARE(p.cpuBrand, QString("Fixture CPU @ 3.00GHz"));
        QCOMPARE(p.cpuCores, 7);
        QCOMPARE(p.ramGB, 32.0);
        QCOMPARE(p.memoryText(), QString("32 GB RAM"));
    }

    void oddFilesGiveUnknownOrZero_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<QByteArray>("online");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<int>("cores");
        QTest::addColumn<double>("ram");
        // Many ARM machines name no model; cores then come from the processor entries.
        QTest::newRow("no model name") << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\nprocessor\t: 1\n")
                                       << QByteArray("MemTotal: 1048576 kB\n") << QByteArray()
                                       << "Unknown" << 2 << 1.0;
        // A non-numeric MemTotal gives 0 RAM, while the online list "0-1" still counts 2 cores.
        QTest::newRow("garbled MemTotal") << QByteArray("model name: X\n") << QByteArray("MemTotal: lots\n")
                                          << QByteArray("0-1") << "X" << 2 << 0.0;
        // MemTotal without a "kB" unit is not accepted and gives 0 RAM.
        QTest::newRow("MemTotal without unit") << QByteArray() << QByteArray("MemTotal: 1048576\n")
                                               << QByteArray() << "Unknown" << 0 << 0.0;
        // The malformed online list "0-x" is not used, so the core count of 1 comes from the
        // single processor entry in cpuinfo.
        QTest::newRow("garbled online list") << QByteArray("processor: 0\n") << QByteArray()
                                             << QByteArray("0-x") << "Unknown" << 1 << 0.0;
        // A range whose end is below its start counts no CPUs.
        QTest::newRow("backwards range") << QByteArray() << QByteArray() << QByteArray("7-3")
                                         << "Unknown" << 0 << 0.0;
        // An empty model name falls back to "Unknown", and the online list "0" counts one CPU.
        QTest::newRow("empty model name") << QByteArray("model name\t:\n") << QByteArray() << QByteArray("0")
                                          << "Unknown" << 1 << 0.0;
    }
    void oddFilesGiveUnknownOrZero()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QByteArray, meminfo);
        QFETCH(QByteArray, online);
        QFETCH(QString, brand);
        QFETCH(int, cores);
        QFETCH(double, ram);
        FakeRoot root;
        root.write("proc/cpuinfo", cpuinfo);
        root.write("proc/meminfo", meminfo);
        // cpuinfo and meminfo are always written, even when empty, but an empty online value
        // leaves that file absent, so the cpuinfo-based core count is what these rows check.
        if (!online.isEmpty())
            root.write("sys/devices/system/cpu/online", online);
        const HardwareProfile p = HardwareProfiler::probe(root.path());
        QCOMPARE(p.cpuBrand, brand);
        QCOMPARE(p.cpuCores, cores);
        QCOMPARE(p.ramGB, ram);
    }
};

DZ_TEST(HardwareProfileTest)
DZ_TEST(HardwareProfilerTest)
#include "tst_HardwareProfile.moc"
