/*
 * Checks HardwareProfiler's per-host memory budgets after one probe. The installed memory is
 * injected as a fixed number of GiB, and the LAN GPU host's endpoint is redirected to a fake HTTP
 * server. The tests cover this machine's row and summaries, the whole-GB figure shown for its
 * memory, and the cloud rows that have no limit. They also check which hosts have no row at all,
 * and how only certain answers to the model-list request count as reachable.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Fleet/HardwareProfiler.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

// Returns a memory source that always reports the given GiB in bytes, e.g. 16 gives
// 17,179,869,184.
MemoryInfo::PhysicalBytes installed(double gib)
{
    return [gib] { return std::optional<double>(gib * GiB); };
}

} // namespace

class HardwareProfilerTest : public QObject
{
    Q_OBJECT
private slots:
    // It runs before each test, pointing the LAN GPU host at a loopback address unless a test
    // overrides it again.
    void init() { TempHome::overrideEndpoint(Endpoints::ollamaDera2, QStringLiteral("http://127.0.0.1:9")); }

    void thisMachine_data()
    {
        QTest::addColumn<double>("installedGiB");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("available");
        QTest::addColumn<QString>("summary");
        QTest::newRow("16 GiB") << 16.0 << 16.0 << 10.0 << "10.0 of 16.0 GB available";
        QTest::newRow("4 GiB") << 4.0 << 4.0 << 0.0 << "0.0 of 4.0 GB available";
    }
    void thisMachine()
    {
        QFETCH(double, installedGiB);
        QFETCH(double, total);
        QFETCH(double, available);
        QFETCH(QString, summary);
        HardwareProfiler profiler(installed(installedGiB));
        // Before any probe, the summary reads "probing…", the pill is empty and there is no probe
        // time.
        QCOMPARE(profiler.macSummary(), "probing…");
        QCOMPARE(profiler.macPillSummary(3.0), QString());
        QVERIFY(!profiler.lastProbe());

        SignalRecorder recorder(&profiler);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCoro::waitFor(profiler.probe());
        // One complete map, then the time.
        QCOMPARE(recorder.names(), (QStringList{"budgetsChanged", "lastProbeChanged"}));
        QVERIFY(profiler.lastProbe() >= before);
        const HostBudget mac = profiler.budgets().value(LLMHost::mac);
        // This machine's row is reachable, neither GPU nor unified, and its total equals the
        // installed GiB figure, e.g. 16.0 for 16 GiB.
        QCOMPARE(mac, (HostBudget{LLMHost::mac, "this machine", true, total, available, false, false}));
        QCOMPARE(profiler.macSummary(), summary);
        // For the 16 GiB row the pill reads "3.0 of 10.0 GB used · this machine".
        QCOMPARE(profiler.macPillSummary(3.0),
                 QStringLiteral("3.0 of %1 GB used · this machine").arg(available, 0, 'f', 1));
    }

    // The one figure every screen shows for this machine's memory.
    void memoryInWholeGB_data()
    {
        QTest::addColumn<double>("installedGiB");
        QTest::addColumn<qint64>("shown"); // -1: none
        // The figure rounds the GiB value and does not convert to decimal GB: 23.6 GiB shows as
        // 24, while 15.5 rounds up to 16 and 0.3 down to 0.
        QTest::newRow("23.6") << 23.6 << qint64(24);
        QTest::newRow("23.4") << 23.4 << qint64(23);
        QTest::newRow("15.5, halves away from zero") << 15.5 << qint64(16);
        QTest::newRow("0.3") << 0.3 << qint64(0);
    }
    void memoryInWholeGB()
    {
        QFETCH(double, installedGiB);
        QFETCH(qint64, shown);
        HardwareProfiler profiler(installed(installedGiB));
        QVERIFY(!profiler.macMemoryGB());
        QCoro::waitFor(profiler.probe());
        QCOMPARE(profiler.macMemoryGB().value_or(-1), shown);
        // Negative, NaN and infinite inputs give no figure at all, rather than a number.
        QVERIFY(!HardwareProfiler::wholeGB(-2));
        QVERIFY(!HardwareProfiler::wholeGB(std::nan("")));
        QVERIFY(!HardwareProfiler::wholeGB(std::numeric_limits<double>::infinity()));
    }

    void cloudHostsAreUnlimitedAndTwoLanHostsHaveNone()
    {
        HardwareProfiler profiler(installed(32));
        QCoro::waitFor(profiler.probe());
        const HardwareProfiler::Budgets budgets = profiler.budgets();
        // Eight rows are the six cloud hosts, this machine and the LAN GPU host; the local and
        // peer Ollama hosts get none.
        QCOMPARE(budgets.size(), 8);
        for (LLMHost host : {LLMHost::anthropic, LLMHost::openai, LLMHost::google, LLMHost::groq, LLMHost::xai,
                             LLMHost::ollamaCloud}) {
            const HostBudget budget = budgets.value(host);
            QCOMPARE(budget.host, host);
            QCOMPARE(budget.displayName, host.rawValue());
            QVERIFY(budget.reachable && !budget.isGPU && !budget.isUnified);
            // Cloud totals and availability are positive infinity, not zero.
            QVERIFY(std::isinf(budget.totalGB) && budget.totalGB > 0);
            QVERIFY(std::isinf(budget.availableGB) && budget.availableGB > 0);
        }
        QVERIFY(!budgets.contains(LLMHost::ollamaLocal));
        QVERIFY(!budgets.contains(LLMHost::ollamaPeer3));
        // Views read the same map by raw value.
        const QVariantMap forViews = profiler.property("budgets").toMap();
        QCOMPARE(forViews.size(), 8);
        QCOMPARE(forViews.value("mac").value<HostBudget>(), budgets.value(LLMHost::mac));

        // By default this machine's row is its installed memory.
        HardwareProfiler real;
        QCoro::waitFor(real.probe());
        QCOMPARE(real.budgets().value(LLMHost::mac).totalGB, MemoryInfo::physicalBytes().value_or(0) / GiB);
        QVERIFY(real.budgets().value(LLMHost::mac).totalGB > 0);
    }

    // Only a 200 to its model list within two seconds makes the LAN GPU host
    // reachable; its sizes stay either way.
    void lanGPUHost_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << "200" << true;
        QTest::newRow("404") << "404" << false;
        QTest::newRow("redirect") << "302" << false;
        QTest::newRow("refused") << "refused" << false;
        QTest::newRow("never answers") << "silent" << false;
        QTest::newRow("not an address") << "not a url" << false;
    }
    void lanGPUHost()
    {
        QFETCH(QString, answer);
        QFETCH(bool, reachable);
        FakeHttpServer dera2(QStringLiteral("127.0.0.2"));
        QVERIFY(dera2.isListening());
        // "silent" keeps the request open; "refused" and "not a url" register no route, because
        // their address is replaced below.
        if (answer == "silent")
            dera2.on("GET", "/api/tags").neverAnswer();
        else if (answer != "refused")
            dera2.on("GET", "/api/tags").respond(answer.toInt(), R"({"models":[]})");
        QString address = dera2.baseUrl().toString();
        if (answer == "refused")
            address = QStringLiteral("http://127.0.0.2:9");
        else if (answer == "not a url")
            address = QStringLiteral("::not a url::");
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, address);

        HardwareProfiler profiler(installed(32));
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(profiler.probe());
        const HostBudget budget = profiler.budgets().value(LLMHost::ollamaDera2);
        // The sizes, 64 GB total and 48 GB available, and the GPU flag are the same for every
        // answer; only reachability changes.
        QCOMPARE(budget, (HostBudget{LLMHost::ollamaDera2, HardwareProfiler::lanGPUHostName, reachable, 64.0, 48.0,
                                     true, false}));
        QVERIFY(budget.displayName.contains("48 GB"));
        if (answer == "silent")
            // Coarse timers may fire up to 5% early.
            QVERIFY2(clock.elapsed() >= 1800 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // A 200 or a 404 must come from a single request to the model list, with no retries and no
        // other paths.
        if (answer == "200" || answer == "404") {
            QCOMPARE(dera2.requests().size(), 1);
            QCOMPARE(dera2.requests().first().path, "/api/tags");
        }
    }
};
DZ_TEST(HardwareProfilerTest)

#include "tst_HardwareProfiler.moc"
