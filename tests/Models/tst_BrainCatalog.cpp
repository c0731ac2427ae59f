/*
 * Tests BrainCatalog and SystemCapability. It covers each agent's four brain options in the tier
 * order cloud, full, partial, bundled, and the tier recommended for a memory size. It also covers
 * the memory fit test, exact parsing of tier raw values, the one-line machine summary and where
 * measurements come from. machine() builds capabilities by hand, and cleanup clears any
 * measurement source a test installs.
 */
#include "Models/BrainCatalog.h"

#include "support/TestMain.h"

#include <QSysInfo>
#include <QTest>

namespace {

using Tier = BrainOption::Tier;

SystemCapability machine(double memoryGB, int processors = 8, double freeDiskGB = 0)
{
    // Only memory, processor count and free disk are set. Other fields keep their defaults, and
    // free disk defaults to 0 GB.
    SystemCapability capability;
    capability.physicalMemoryGB = memoryGB;
    capability.processorCount = processors;
    capability.freeDiskGB = freeDiskGB;
    return capability;
}

} // namespace

class BrainCatalogTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test, so a source installed with setSource never leaks into the next test's
    // current().
    void cleanup() { SystemCapability::setSource({}); }

    void designerOptionsFollowTheTable()
    {
        const QList<BrainOption> options = BrainCatalog::options("designer");
        QCOMPARE(options.size(), 4);

        const QStringList ids = {"designer:cloud", "designer:full", "designer:partial", "designer:bundled"};
        const QStringList labels = {"Cloud (Frontier)", "Full local · 14B", "Partial local · 0.5B", "Bundled · built-in"};
        // Cloud and bundled carry no model name. Sizes are in bytes and memory in GB, and cloud
        // needs neither.
        const QList<std::optional<QString>> models = {std::nullopt, QStringLiteral("o-designer:latest"),
                                                      QStringLiteral("rodozizuvezirer-mac"), std::nullopt};
        const QList<qint64> sizes = {0, 8'900'000'000, 500'000'000, 300'000'000};
        const QList<double> memory = {0, 16, 2, 1};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(options[i].id, ids[i]);
            QCOMPARE(options[i].agentID, QStringLiteral("designer"));
            QCOMPARE(options[i].tier, BrainOption::allTiers()[i]);
            QCOMPARE(options[i].label, labels[i]);
            QCOMPARE(options[i].modelName, models[i]);
            QCOMPARE(options[i].sizeBytes, sizes[i]);
            QCOMPARE(options[i].ramRequiredGB, memory[i]);
        }
        QCOMPARE(options[0].description,
                 QStringLiteral("Routes Designer to your configured frontier API (Claude / GPT-5 / Gemini). "
                                "Best raw capability. Needs network + your API key in Setup. Costs per token."));
        QCOMPARE(options[1].description,
                 QStringLiteral("Designer's full trained 14B brain (Q4_K_M, 8.9GB). Best local quality. "
                                "Comfortable with 16GB+ of memory. Runs offline."));
        QCOMPARE(options[2].description, QStringLiteral("Designer's tiny adapter (0.5GB). Fast, fits on every machine. "
                                                        "Lower quality than full but always offline-ready."));
        QCOMPARE(options[3].description,
                 QStringLiteral("The studio's built-in fallback — always works offline. Smallest, lowest fidelity. "
                                "Use as a safety net."));
    }

    // Ids are used verbatim, spaces and case included: the full model is "o-" + id + ":latest" and
    // the partial one "dazeror" + id + "-mac". The description capitalises each space- or
    // hyphen-separated word instead, so "hELLO-wORLD" becomes "Hello-World's". The designer's own
    // partial name applies only to the lower-case id, since "Designer" gets the generic form.
    void otherAgentsKeepTheirIdsAndGetCapitalisedNames_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("fullModel");
        QTest::addColumn<QString>("partialModel");
        QTest::addColumn<QString>("namePrefix");
        QTest::newRow("builder") << "builder" << "o-builder:latest" << "dazerorbuilder-mac" << "Builder's";
        QTest::newRow("no title") << "my agent" << "o-my agent:latest" << "dazerormy agent-mac" << "My Agent's";
        QTest::newRow("capitals") << "Designer" << "o-Designer:latest" << "dazerorDesigner-mac" << "Designer's";
        QTest::newRow("mixed case") << "hELLO-wORLD" << "o-hELLO-wORLD:latest" << "dazerorhELLO-wORLD-mac"
                                    << "Hello-World's";
    }
    void otherAgentsKeepTheirIdsAndGetCapitalisedNames()
    {
        QFETCH(QString, agentID);
        QFETCH(QString, fullModel);
        QFETCH(QString, partialModel);
        QFETCH(QString, namePrefix);
        const QList<BrainOption> options = BrainCatalog::options(agentID);
        QCOMPARE(options[0].id, agentID + ":cloud");
        QCOMPARE(options[3].id, agentID + ":bundled");
        QCOMPARE(options[1].modelName, std::optional<QString>(fullModel));
        QCOMPARE(options[2].modelName, std::optional<QString>(partialModel));
        QVERIFY(options[1].description.startsWith(namePrefix + " full trained"));
    }

    // At least 24 GB gives full, at least 16 GB partial, and anything less bundled. The GiB rows
    // are converted to decimal GB: 24 × 1.073741824 ≈ 25.77, 16 → 17.18, 8 → 8.59.
    void recommendationFollowsMemory_data()
    {
        QTest::addColumn<double>("memoryGB");
        QTest::addColumn<Tier>("expected");
        QTest::newRow("24 GiB") << 25.77 << Tier::full;
        QTest::newRow("exactly 24") << 24.0 << Tier::full;
        QTest::newRow("16 GiB") << 17.18 << Tier::partial;
        QTest::newRow("exactly 16") << 16.0 << Tier::partial;
        QTest::newRow("8 GiB") << 8.59 << Tier::bundled;
        QTest::newRow("nothing") << 0.0 << Tier::bundled;
    }
    void recommendationFollowsMemory()
    {
        QFETCH(double, memoryGB);
        QFETCH(Tier, expected);
        QCOMPARE(BrainCatalog::recommended("designer", machine(memoryGB)).tier, expected);
        // The recommended option's id is the agent id, a colon and the tier's raw value.
        QCOMPARE(BrainCatalog::recommended("designer", machine(memoryGB)).id,
                 "designer:" + BrainOption::rawValue(expected));
        // Without an explicit measurement it asks the installed source.
        SystemCapability::setSource([memoryGB] { return machine(memoryGB); });
        QCOMPARE(BrainCatalog::recommended("designer").tier, expected);
    }

    // canRun needs memory of at least 1.5 times the requirement. A 16 GB model needs 24, so 17.18
    // fails while exactly 24 passes, and 0 can run 0.
    void fitTestNeedsHalfAgainAsMuch()
    {
        QVERIFY(!machine(17.18).canRun(16));
        QVERIFY(machine(24).canRun(16));
        QVERIFY(machine(8.59).canRun(2));
        QVERIFY(machine(8.59).canRun(1));
        QVERIFY(machine(0).canRun(0));
    }

    void tiersComeOnlyFromExactRawValues()
    {
        // Case and surrounding whitespace are not forgiven, and "local" is no tier at all.
        QCOMPARE(BrainOption::tierFromRawValue("full"), std::optional<Tier>(Tier::full));
        QCOMPARE(BrainOption::tierFromRawValue("bundled"), std::optional<Tier>(Tier::bundled));
        for (const char *text : {"Full", "local", "", " full", "FULL"})
            QCOMPARE(BrainOption::tierFromRawValue(text), std::nullopt);
    }

    void summaryNamesThisArchitectureAndRoundsGigabytes()
    {
        // Both gigabyte figures are rounded to the nearest whole number: 17.18 → 17, 25.77 → 26,
        // 499.6 → 500.
        QCOMPARE(machine(17.18, 8, 0).summary(),
                 QSysInfo::currentCpuArchitecture() + QStringLiteral(" · 17 GB RAM · 8 cores · 0 GB free"));
        QCOMPARE(machine(25.77, 12, 499.6).summary(),
                 QSysInfo::currentCpuArchitecture() + QStringLiteral(" · 26 GB RAM · 12 cores · 500 GB free"));
    }

    void measuresThisMachine()
    {
        const SystemCapability here = SystemCapability::current();
        QVERIFY(here.physicalMemoryGB > 0);
        QVERIFY(here.processorCount >= 1);
        QVERIFY(here.freeDiskGB >= 0);
        QVERIFY(!here.isAppleSilicon);
        // An installed source replaces the measurement entirely.
        SystemCapability::setSource([] { return machine(3); });
        QCOMPARE(SystemCapability::current().physicalMemoryGB, 3.0);
    }
};

DZ_TEST(BrainCatalogTest)
#include "tst_BrainCatalog.moc"
