/*
 * Checks how SubstrateProfiler turns hardware flags and a chosen LLMHost into an ordered list of
 * compute substrates, and how HardwareFlags are derived from HostFacts. The data-driven case runs
 * each flag and host combination through orderedSubstrates, liveSubstrates and
 * availableSubstrates. Other cases check the real machine's detection, and that a rebuild of the
 * map emits its change signals in a set order. The rest round-trips the Substrate and
 * WorkloadShape raw strings, labels and icon symbols.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Core/DazerorIconProvider.h"
#include "Fleet/SubstrateProfiler.h"
#include "Platform/HostFacts.h"

#include <QTest>

using Substrates_ = QList<Substrate>;

class SubstrateProfilerTest : public QObject
{
    Q_OBJECT
private slots:
    // In these rows the remote Ollama hosts give cpu plus cudaRemote whatever the GPU flag says,
    // and the cloud hosts give an empty list even with both flags set.
    void substratesByHost_data()
    {
        QTest::addColumn<bool>("appleSilicon");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<QString>("host");
        QTest::addColumn<Substrates_>("ordered");
        const Substrates_ cpu{Substrate::cpu};
        QTest::newRow("apple silicon and a GPU") << true << true << "mac"
                                                 << Substrates_{Substrate::cpu, Substrate::gpu, Substrate::ane};
        QTest::newRow("a GPU only") << false << true << "mac" << Substrates_{Substrate::cpu, Substrate::gpu};
        QTest::newRow("neither") << false << false << "mac" << cpu;
        QTest::newRow("LAN peer") << false << true << "ollamaPeer3"
                                  << Substrates_{Substrate::cpu, Substrate::cudaRemote};
        QTest::newRow("LAN GPU host") << false << false << "ollamaDera2"
                                      << Substrates_{Substrate::cpu, Substrate::cudaRemote};
        QTest::newRow("cloud") << true << true << "openai" << Substrates_{};
        QTest::newRow("hosted Ollama") << true << true << "ollamaCloud" << Substrates_{};
    }
    void substratesByHost()
    {
        QFETCH(bool, appleSilicon);
        QFETCH(bool, gpu);
        QFETCH(QString, host);
        QFETCH(Substrates_, ordered);
        // The third field of the flags is left default, because only the two booleans shape the
        // map.
        const SubstrateProfiler profiler({appleSilicon, gpu, {}});
        QCOMPARE(profiler.isAppleSilicon(), appleSilicon);
        QCOMPARE(profiler.macHasMetalGPU(), gpu);
        // The host column must hold one of LLMHost's raw values, since the parsed optional is
        // dereferenced straight away.
        const LLMHost which = *LLMHost::fromRawValue(host);
        QCOMPARE(profiler.orderedSubstrates(which), ordered);
        // A live query with true gives the ordered list as a set, and with false it gives nothing
        // at all.
        QCOMPARE(profiler.liveSubstrates(which, true), QSet<Substrate>(ordered.cbegin(), ordered.cend()));
        QVERIFY(profiler.liveSubstrates(which, false).isEmpty());
        // Every host has its entry, even those that offer nothing.
        QCOMPARE(profiler.availableSubstrates().size(), LLMHost::allCases().size());
    }

    void thisMachineNeverClaimsANeuralEngine()
    {
        // This uses the real machine's detection, so it expects a host that is not Apple Silicon
        // but still always offers cpu for the mac host.
        const SubstrateProfiler profiler(HardwareFlags::detect());
        QVERIFY(!profiler.isAppleSilicon());
        QVERIFY(!profiler.orderedSubstrates(LLMHost::mac).contains(Substrate::ane));
        QVERIFY(profiler.orderedSubstrates(LLMHost::mac).contains(Substrate::cpu));
    }

    void flagsFromTheMachinesFacts()
    {
        HostFacts facts;
        facts.cpuBrand = QStringLiteral("AMD Ryzen 7 5800X");
        facts.machineType = QStringLiteral("aarch64"); // an ARM machine has no neural engine here
        // Having no gpuName yields hasGPU false, and the processor name then comes from cpuBrand.
        HardwareFlags flags = HardwareFlags::fromFacts(facts);
        QVERIFY(!flags.hasGPU);
        QVERIFY(!flags.isAppleSilicon);
        QCOMPARE(flags.processorName, "AMD Ryzen 7 5800X");
        facts.gpuName = QStringLiteral("NVIDIA Corporation GA102");
        // Once a gpuName is set, hasGPU turns true and processorName takes the GPU's name instead
        // of the CPU brand.
        flags = HardwareFlags::fromFacts(facts);
        QVERIFY(flags.hasGPU);
        QCOMPARE(flags.processorName, "NVIDIA Corporation GA102");
    }

    void everyRebuildGivesTheSameMapAndStampsTheTime()
    {
        SubstrateProfiler profiler({false, true, {}});
        const SubstrateProfiler::Map first = profiler.availableSubstrates();
        QVERIFY(profiler.lastProbe());
        SignalRecorder recorder(&profiler);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The refresh emits both signals in this order even though the rebuilt map equals the
        // first one.
        profiler.refreshStaticMap();
        QCOMPARE(recorder.names(), (QStringList{"availableSubstratesChanged", "lastProbeChanged"}));
        QCOMPARE(profiler.availableSubstrates(), first);
        // The stamp is read after `before` was taken, so it can be equal to it but never earlier.
        QVERIFY(*profiler.lastProbe() >= before);
        // With flags {false, true}, the property exposes the mac entry as the raw strings cpu and
        // gpu, keyed by the host's raw name.
        QCOMPARE(profiler.property("availableSubstrates").toMap().value("mac").toStringList(),
                 (QStringList{"cpu", "gpu"}));
    }

    void kindsFromTheirRawText()
    {
        QVERIFY(Substrates::fromRawValue("cudaRemote") == Substrate::cudaRemote);
        // Parsing is case-sensitive and rejects an empty string.
        QVERIFY(!Substrates::fromRawValue("CUDA"));
        QVERIFY(!Substrates::fromRawValue(""));
        QStringList labels, symbols, raws;
        for (Substrate substrate : Substrates::allCases()) {
            labels << Substrates::displayLabel(substrate);
            symbols << Substrates::symbolName(substrate);
            // Every substrate's symbol must map to a bundled icon; a failure names the symbol.
            QVERIFY2(!DazerorIconProvider::iconPath(symbols.last()).isEmpty(), qPrintable(symbols.last()));
            raws << Substrates::rawValue(substrate);
            QVERIFY(Substrates::fromRawValue(raws.last()) == substrate);
        }
        QCOMPARE(labels, (QStringList{"CPU", "GPU", "ANE", "CUDA"}));
        QCOMPARE(symbols, (QStringList{"cpu", "memorychip", "brain.head.profile", "network"}));
        QCOMPARE(raws, (QStringList{"cpu", "gpu", "ane", "cudaRemote"}));

        QStringList shapes;
        for (WorkloadShape shape : WorkloadShapes::allCases()) {
            shapes << WorkloadShapes::rawValue(shape);
            QVERIFY(WorkloadShapes::fromRawValue(shapes.last()) == shape);
        }
        QCOMPARE(shapes, (QStringList{"longContextReasoning", "embedding", "vision", "loraTraining", "criticLoop",
                                      "audio", "general", "videoGeneration"}));
        // Shape parsing is case-sensitive too.
        QVERIFY(!WorkloadShapes::fromRawValue("Vision"));
    }
};
DZ_TEST(SubstrateProfilerTest)

#include "tst_SubstrateProfiler.moc"
