/*
 * Checks two readers of kernel memory text: MemoryInfo turns meminfo-style lines into a snapshot
 * of total and available memory, and Psi turns pressure-stall lines into a sample and a level. The
 * parse rows feed fixed text straight to the parsers, so they run anywhere. readsThisMachine reads
 * the live files. MemoryPressureSourceTest points a PsiMemoryPressureSource at a file in a
 * temporary directory and rewrites that file between samples. The source is driven either by
 * calling sampleNow directly or by letting its own timer run, and the test records each
 * pressureRaised signal.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Platform/MemoryInfo.h"
#include "Platform/MemoryPressureSource.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

using OptionalSnapshot = std::optional<MemoryInfo::Snapshot>;

class MemoryInfoTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<OptionalSnapshot>("snapshot");
        const QByteArray usual = "MemTotal:       25165824 kB\nMemFree:          123456 kB\n"
                                 "MemAvailable:    4194304 kB\nBuffers:           1000 kB\n";
        // The snapshot holds kB divided by 1024 twice: 25165824 kB / 1048576 = 24.0 total and
        // 4194304 kB / 1048576 = 4.0 free. The free value comes from MemAvailable, not MemFree,
        // and lines such as Buffers are skipped.
        QTest::newRow("usual") << usual << OptionalSnapshot({24.0, 4.0});
        QTest::newRow("lines in any order, spaces or tabs")
            << QByteArray("MemAvailable:\t1048576 kB\nMemTotal:\t2097152 kB") << OptionalSnapshot({2.0, 1.0});
        QTest::newRow("all of it available") << QByteArray("MemTotal: 1048576 kB\nMemAvailable: 1048576 kB\n")
                                             << OptionalSnapshot({1.0, 1.0});
        // MemFree does not stand in for MemAvailable; both MemTotal and MemAvailable must be
        // present, or there is no snapshot.
        QTest::newRow("no MemAvailable line") << QByteArray("MemTotal: 25165824 kB\nMemFree: 4194304 kB\n")
                                              << OptionalSnapshot();
        QTest::newRow("no MemTotal line") << QByteArray("MemAvailable: 4194304 kB\n") << OptionalSnapshot();
        QTest::newRow("empty") << QByteArray() << OptionalSnapshot();
        // The last line has digits but no " kB", so a unit is required on each value read and a
        // cut-off reading gives nothing rather than a wrong small number.
        QTest::newRow("truncated mid-line") << QByteArray("MemTotal: 25165824 kB\nMemAvailable: 41")
                                            << OptionalSnapshot();
        QTest::newRow("other unit") << QByteArray("MemTotal: 24 GB\nMemAvailable: 4 GB\n") << OptionalSnapshot();
        QTest::newRow("not a number") << QByteArray("MemTotal: lots kB\nMemAvailable: 4194304 kB\n")
                                      << OptionalSnapshot();
        QTest::newRow("negative") << QByteArray("MemTotal: 25165824 kB\nMemAvailable: -1 kB\n")
                                  << OptionalSnapshot();
        // A value that cannot fit in 64 bits rejects the whole reading instead of wrapping.
        QTest::newRow("beyond 64 bits") << QByteArray("MemTotal: 99999999999999999999999 kB\nMemAvailable: 1 kB\n")
                                        << OptionalSnapshot();
        // Available memory above the total is treated as an impossible reading, not clamped.
        QTest::newRow("available above total") << QByteArray("MemTotal: 1048576 kB\nMemAvailable: 2097152 kB\n")
                                               << OptionalSnapshot();
        // A zero total rejects the reading, even though available does not exceed it.
        QTest::newRow("no memory at all") << QByteArray("MemTotal: 0 kB\nMemAvailable: 0 kB\n") << OptionalSnapshot();
        // The explicit length of 12 keeps the embedded zero bytes; built from the literal alone,
        // the array would stop at the first NUL and be empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfeMemTotal\x00", 12) << OptionalSnapshot();
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(OptionalSnapshot, snapshot);
        QCOMPARE(MemoryInfo::parse(text), snapshot);
    }

    void readsThisMachine()
    {
        // This test needs a real /proc/meminfo, so it only passes on a Linux machine.
        QCOMPARE(MemoryInfo::defaultPath, QStringLiteral("/proc/meminfo"));
        const OptionalSnapshot snapshot = MemoryInfo::read();
        QVERIFY(snapshot);
        QVERIFY(snapshot->totalGB > 0);
        QVERIFY(snapshot->freeGB > 0);
        QVERIFY(snapshot->freeGB <= snapshot->totalGB);
        const std::optional<double> bytes = MemoryInfo::physicalBytes();
        QVERIFY(bytes && *bytes > 0);
        // An unreadable path gives an empty optional instead of a zeroed snapshot.
        QVERIFY(!MemoryInfo::read(QStringLiteral("/nonexistent/meminfo")));
    }
};
DZ_TEST(MemoryInfoTest)

using OptionalSample = std::optional<Psi::Sample>;
using Level = MemoryPressureSource::Level;

class MemoryPressureSourceTest : public QObject
{
    Q_OBJECT

    static QByteArray psi(double some, double full)
    {
        // Builds a two-line PSI reading in which only the avg10 figures vary, printed with two
        // decimals (9.99 stays "9.99", 10 becomes "10.00"). The avg60, avg300 and total fields are
        // fixed, so the level can only follow avg10.
        return QStringLiteral("some avg10=%1 avg60=0.50 avg300=0.10 total=123456\n"
                              "full avg10=%2 avg60=0.20 avg300=0.00 total=65432\n")
            .arg(some, 0, 'f', 2)
            .arg(full, 0, 'f', 2)
            .toLatin1();
    }

private slots:
    void parseAndLevel_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<Level>>("level");
        QTest::newRow("quiet") << psi(0, 0) << std::optional(Level::normal);
        // The warning line sits at some avg10 = 10: 9.99 stays normal and 10.00 is a warning, so
        // the comparison is inclusive.
        QTest::newRow("some just below") << psi(9.99, 0) << std::optional(Level::normal);
        QTest::newRow("some at the line") << psi(10, 0) << std::optional(Level::warning);
        // With some at 40, full avg10 at exactly 10 is expected to count as critical.
        QTest::newRow("full at the line") << psi(40, 10) << std::optional(Level::critical);
        // A full line alone does not parse: the some line is required.
        QTest::newRow("full without some's line")
            << QByteArray("full avg10=50.00 avg60=0 avg300=0 total=1\n") << std::optional<Level>();
        // The some line is enough on its own; a missing full line does not reject the reading.
        QTest::newRow("kernel without full for memory")
            << QByteArray("some avg10=12.00 avg60=0 avg300=0 total=1\n") << std::optional(Level::warning);
        QTest::newRow("garbled") << QByteArray("some avg10=abc\n") << std::optional<Level>();
        QTest::newRow("empty") << QByteArray() << std::optional<Level>();
    }
    void parseAndLevel()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<Level>, level);
        const OptionalSample sample = Psi::parse(text);
        // The level is compared only when parsing succeeded, since an empty expected level stands
        // for "no sample".
        QCOMPARE(sample.has_value(), level.has_value());
        if (sample)
            QCOMPARE(Psi::level(*sample), *level);
    }

    // Raised once when the level rises to it; staying or falling raises nothing.
    void raisesOnlyOnTheWayUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("memory");
        PsiMemoryPressureSource source(path);
        QList<Level> raised;
        connect(&source, &MemoryPressureSource::pressureRaised, this, [&](Level level) { raised << level; });
        const auto sample = [&](const QByteArray &text) {
            writeFile(path, text);
            source.sampleNow();
        };
        // Trace: 15 raises warning (from normal); 20 stays warning and raises nothing; the first
        // 50/30 raises critical; the second stays critical; 20 falls to warning and 0 to normal,
        // both silent; the last 50/30 raises critical again. Normal jumping straight to critical
        // raises only critical, not warning on the way.
        sample(psi(15, 0));
        sample(psi(20, 0));
        sample(psi(50, 30));
        sample(psi(50, 30));
        sample(psi(20, 0));
        sample(psi(0, 0));
        sample(psi(50, 30));
        QCOMPARE(raised, (QList<Level>{Level::warning, Level::critical, Level::critical}));
        // A kernel without the file, or a garbled reading, changes nothing.
        sample("some avg10=");
        // Once the file is gone, sampleNow must neither signal nor throw, and the earlier count
        // stands.
        QFile::remove(path);
        source.sampleNow();
        QCOMPARE(raised.size(), 3);
    }

    void samplesOnItsTimerUntilStopped()
    {
        QCOMPARE(PsiMemoryPressureSource::defaultPath, QStringLiteral("/proc/pressure/memory"));
        QCOMPARE(PsiMemoryPressureSource::defaultInterval, 1000ms);
        QTemporaryDir dir;
        const QString path = dir.filePath("memory");
        // A 20 ms interval keeps the test short; the default of 1000 ms is checked just above.
        PsiMemoryPressureSource source(path, 20ms);
        QSignalSpy raised(&source, &MemoryPressureSource::pressureRaised);
        source.start();
        // Five intervals pass with no file to read; the source must still be running afterwards.
        QTest::qWait(100); // no file yet: sampling goes on regardless
        QVERIFY(source.isRunning());
        writeFile(path, psi(12, 0));
        QTRY_COMPARE(raised.size(), 1);
        // The spy's first record holds the signal's arguments, and the first of those is the
        // Level.
        QCOMPARE(raised.first().first().value<Level>(), Level::warning);
        source.stop();
        // After stop, a critical reading and ten intervals' wait must raise nothing, so stop halts
        // the timer instead of only muting the signal.
        writeFile(path, psi(60, 60));
        QTest::qWait(200);
        QCOMPARE(raised.size(), 1);
    }
};
DZ_TEST(MemoryPressureSourceTest)

#include "tst_MemoryInfo.moc"
