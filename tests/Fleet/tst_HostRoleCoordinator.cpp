/*
 * Checks how HostRoleCoordinator places a workload on a host and a compute substrate. It uses a
 * real HardwareProfiler fed a fixed 32 GB memory reading and a SubstrateProfiler built from each
 * row's flags. PlacementRig wires these in a fixed order: it sets the LAN host's endpoint, lets
 * the hardware probe finish, builds the substrate profiler, and only then attaches the
 * coordinator. The table-driven test compares pickHost, which only answers, with assign, which
 * also appends to the log of recent assignments. Other tests cover a coordinator with no profilers
 * or with a destroyed one, and the 50-entry cap on that log.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/SubstrateProfiler.h"
#include "Platform/Endpoints.h"

#include <QTest>

namespace {

// Turns raw host names into LLMHost values for a candidate list.
QList<LLMHost> hostsNamed(const QStringList &raws)
{
    QList<LLMHost> list;
    // Each name must be a known raw value, because the optional from fromRawValue is dereferenced
    // without a check.
    for (const QString &raw : raws)
        list.append(*LLMHost::fromRawValue(raw));
    return list;
}

// A 32 GB machine (26 GB for models) and the LAN GPU host on loopback,
// answering or not.
struct PlacementRig
{
    FakeHttpServer dera2{QStringLiteral("127.0.0.2")};
    // Reports 32 × 1024³ bytes; the rig's comment gives 26 GB of that for models, the limit the
    // size rows test against.
    HardwareProfiler hardware{[] { return std::optional<double>(32 * 1024.0 * 1024.0 * 1024.0); }};
    // Held in an optional so it can be built in the constructor body from the row's flags, after
    // the hardware probe has finished.
    std::optional<SubstrateProfiler> substrates;
    HostRoleCoordinator coordinator;

    PlacementRig(HardwareFlags flags, bool lanReachable)
    {
        // The LAN host's tag listing answers with no models; only whether it answers matters to
        // placement.
        dera2.on("GET", "/api/tags").respond(200, R"({"models":[]})");
        // When lanReachable is false the endpoint points at another port on the same loopback
        // address, not at the fake server, so the LAN host looks down to the probe.
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, lanReachable ? dera2.baseUrl().toString()
                                                                        : QStringLiteral("http://127.0.0.2:9"));
        // Blocks until the probe completes, so the coordinator sees measured memory and LAN
        // reachability from its very first call.
        QCoro::waitFor(hardware.probe());
        substrates.emplace(flags);
        coordinator.attach(&hardware, &*substrates);
    }
};

} // namespace

class HostRoleCoordinatorTest : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QString>("workload");
        QTest::addColumn<QStringList>("candidates");
        // A negative value becomes std::nullopt in placement(), so a row can ask for placement
        // without a model size.
        QTest::addColumn<double>("sizeGB"); // < 0: none given
        QTest::addColumn<bool>("appleSilicon");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("lanReachable");
        // An empty host means both pickHost and assign must return nothing and the log must stay
        // empty.
        QTest::addColumn<QString>("host"); // empty: no assignment
        QTest::addColumn<QString>("substrate");
        QTest::addColumn<QString>("rationale");
        const QStringList mac{"mac"}, dera2{"ollamaDera2"};
        QTest::newRow("vision, neural engine")
            << "vision" << mac << -1.0 << true << true << true << "mac" << "ane"
            << "Apple Neural Engine — vision model dispatch latency 10x lower than GPU path";
        QTest::newRow("vision, GPU only") << "vision" << mac << -1.0 << false << true << true << "mac" << "gpu"
                                          << "GPU on this machine — no Neural Engine on this hardware";
        QTest::newRow("vision, no GPU") << "vision" << mac << -1.0 << false << false << true << "" << "" << "";
        QTest::newRow("long context, no size") << "longContextReasoning" << mac << -1.0 << false << true << true
                                               << "mac" << "gpu" << "GPU on this machine — local GPU path";
        // 40 GB is more than the 26 GB of model memory, so the GPU is refused and this machine's
        // CPU is chosen instead.
        QTest::newRow("long context, 40 GB") << "longContextReasoning" << mac << 40.0 << false << true << true
                                             << "mac" << "cpu"
                                             << "CPU fallback on this machine — no GPU/CUDA available, expect "
                                                "slower inference";
        QTest::newRow("long context, 12 GB") << "longContextReasoning" << mac << 12.0 << false << true << true
                                             << "mac" << "gpu"
                                             << "GPU on this machine — 12.0 GB fits in 26.0 GB of model memory";
        // 26 GB against 26 GB still counts as fitting, so the size check accepts equality.
        QTest::newRow("long context, 26 GB fits exactly")
            << "longContextReasoning" << mac << 26.0 << false << true << true << "mac" << "gpu"
            << "GPU on this machine — 26.0 GB fits in 26.0 GB of model memory";
        // ollamaDera2 is listed first, yet this machine wins, so candidate order does not decide
        // embedding placement when this machine is a candidate.
        QTest::newRow("embedding, this machine") << "embedding" << QStringList{"ollamaDera2", "mac"} << -1.0 << false
                                                 << true << true << "mac" << "cpu"
                                                 << "Local embedding on CPU — CPU faster than GPU dispatch overhead "
                                                    "at small model size";
        QTest::newRow("embedding, LAN only") << "embedding" << dera2 << -1.0 << true << true << true << "ollamaDera2"
                                             << "cpu"
                                             << "Fallback CPU on ollamaDera2 — this machine not in candidate set";
        // With a local GPU, this machine wins even though it is listed second; in the next row,
        // with no GPU, the LAN host's cudaRemote beats this machine's CPU even though mac is
        // listed first.
        QTest::newRow("general, GPU before CUDA")
            << "general" << QStringList{"ollamaDera2", "mac"} << -1.0 << false << true << true << "mac" << "gpu"
            << "Default routing — best local substrate available";
        QTest::newRow("general, CUDA before CPU")
            << "general" << QStringList{"mac", "ollamaDera2"} << -1.0 << false << false << true << "ollamaDera2"
            << "cudaRemote" << "Default routing — best local substrate available";
        QTest::newRow("training on the LAN GPU host")
            << "loraTraining" << dera2 << -1.0 << false << true << true << "ollamaDera2" << "cudaRemote"
            << HardwareProfiler::lanGPUTrainingRationale;
        // The same training row with the LAN host unreachable gets no assignment rather than a
        // fallback to another substrate.
        QTest::newRow("training, LAN GPU host unreachable")
            << "loraTraining" << dera2 << -1.0 << false << true << false << "" << "" << "";
        QTest::newRow("critic loop on GPU") << "criticLoop" << mac << -1.0 << false << true << true << "mac" << "gpu"
                                            << "GPU on this machine — critic-loop latency floor matters more than "
                                               "absolute quality";
        QTest::newRow("critic loop on CPU") << "criticLoop" << mac << -1.0 << false << false << true << "mac"
                                            << "cpu" << "CPU on this machine — local path keeps loop latency low";
        QTest::newRow("audio") << "audio" << mac << -1.0 << false << true << true << "mac" << "cpu"
                               << "CPU on this machine — Qt Multimedia + espeak-ng + ElevenLabs streaming all "
                                  "CPU-bound";
        // Video, a cloud-only candidate set and ollamaPeer3 all get no assignment, whatever the
        // hardware flags say.
        QTest::newRow("video") << "videoGeneration" << QStringList{"mac", "ollamaDera2"} << -1.0 << true << true
                               << true << "" << "" << "";
        QTest::newRow("cloud only") << "general" << QStringList{"anthropic", "openai", "ollamaCloud"} << -1.0 << true
                                    << true << true << "" << "" << "";
        QTest::newRow("no budget for the peer") << "general" << QStringList{"ollamaPeer3"} << -1.0 << true << true
                                                << true << "" << "" << "";
    }
    void placement()
    {
        QFETCH(QString, workload);
        QFETCH(QStringList, candidates);
        QFETCH(double, sizeGB);
        QFETCH(bool, appleSilicon);
        QFETCH(bool, gpu);
        QFETCH(bool, lanReachable);
        QFETCH(QString, host);
        QFETCH(QString, substrate);
        QFETCH(QString, rationale);
        // The third flag is left at its default for every row.
        PlacementRig rig({appleSilicon, gpu, {}}, lanReachable);
        const WorkloadShape shape = *WorkloadShapes::fromRawValue(workload);
        const std::optional<double> size = sizeGB < 0 ? std::nullopt : std::optional(sizeGB);

        // pickHost runs first and must leave the log untouched, which the next line checks.
        const auto picked = rig.coordinator.pickHost(shape, hostsNamed(candidates), size);
        QVERIFY(rig.coordinator.recentAssignments().isEmpty());
        // Taken before assign, so the assignment's timestamp must not be earlier than this.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto assigned = rig.coordinator.assign(shape, hostsNamed(candidates), size);
        if (host.isEmpty()) {
            QVERIFY(!picked);
            QVERIFY(!assigned);
            QVERIFY(rig.coordinator.recentAssignments().isEmpty());
            return;
        }
        QVERIFY(picked && assigned);
        QCOMPARE(assigned->host.rawValue(), host);
        QCOMPARE(Substrates::rawValue(assigned->substrate), substrate);
        QVERIFY(assigned->workload == shape);
        QCOMPARE(assigned->rationale, rationale);
        QVERIFY(assigned->ts >= before);
        // Each call creates a new id, so the picked and assigned results differ in id even when
        // host and substrate agree.
        QVERIFY(assigned->id != picked->id);
        // The log holds exactly one entry, and it equals the returned assignment.
        QVERIFY(rig.coordinator.recentAssignments() == QList{*assigned});
    }

    void nothingWithoutLinks()
    {
        // Provides a live HardwareProfiler for the orphaned coordinator to borrow.
        PlacementRig rig({false, true, {}}, true);
        HostRoleCoordinator unlinked;
        // A coordinator that was never attached assigns nothing and logs nothing.
        QVERIFY(!unlinked.assign(WorkloadShape::general, {LLMHost::mac}));
        QVERIFY(unlinked.recentAssignments().isEmpty());

        HostRoleCoordinator orphaned;
        {
            // This profiler exists only inside the block; pickHost still succeeds while it is
            // alive.
            SubstrateProfiler gone({false, true, {}});
            orphaned.attach(&rig.hardware, &gone);
            QVERIFY(orphaned.pickHost(WorkloadShape::general, {LLMHost::mac}));
        }
        // After the profiler is destroyed, assign yields nothing, so the coordinator notices that
        // it is gone.
        QVERIFY(!orphaned.assign(WorkloadShape::general, {LLMHost::mac}));
        QVERIFY(orphaned.recentAssignments().isEmpty());
    }

    void theLogKeepsTheFiftyNewest()
    {
        PlacementRig rig({false, true, {}}, true);
        SignalRecorder recorder(&rig.coordinator);
        QList<QUuid> ids;
        // Ids are prepended, so ids[0] is the newest, matching the log's newest-first order.
        for (int i = 0; i < 51; ++i)
            ids.prepend(rig.coordinator.assign(WorkloadShape::general, {LLMHost::mac})->id);
        // Every assign emits a change signal, including the 51st, which pushes the oldest entry
        // out.
        QCOMPARE(recorder.count("recentAssignmentsChanged"), 51);
        const QList<HostRoleCoordinator::Assignment> log = rig.coordinator.recentAssignments();
        QCOMPARE(log.size(), 50);
        // Matching the first 50 ids means the very first assignment, ids[50], is the one dropped.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(log.at(i).id, ids.at(i));
        // The Qt property exposes the same log as a list of maps holding raw host and substrate
        // strings.
        const QVariantList shown = rig.coordinator.property("recentAssignments").toList();
        QCOMPARE(shown.size(), 50);
        QCOMPARE(shown.first().toMap().value("host").toString(), "mac");
        QCOMPARE(shown.first().toMap().value("substrate").toString(), "gpu");
    }
};
DZ_TEST(HostRoleCoordinatorTest)

#include "tst_HostRoleCoordinator.moc"
