/*
 * Tests the service that tracks in-flight model requests as flows. Each flow begins dispatched,
 * moves to streaming on progress, and ends completed or failed; it then leaves the list after a
 * delay set per outcome. The Telemetry helper pins the service's clock to a settable time, so
 * start stamps and rates come out exact. Removal delays run on real timers, so those cases wait on
 * the event loop. SignalRecorder counts flowsChanged emissions to check that each real change, and
 * only those, is announced.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Capture/FlowTelemetryService.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using Phase = ActiveFlow::Phase;

namespace {

const QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

struct Telemetry
{
    FlowTelemetryService service;
    QDateTime now = start;

    Telemetry()
    {
        // The clock lambda captures this, so a Telemetry must stay at one address; the case that
        // drops one and makes another holds it through unique_ptr rather than copying it.
        service.setClock([this] { return now; });
        // The first delay applies to completed flows and the second to failed ones, as
        // removesFinishedFlowsAfterTheirDelay shows with 1000 ms and 600 ms; short values here
        // keep the waits in other cases under a second.
        service.setRemovalDelays(400ms, 300ms);
    }

    QUuid begin(const QString &model = QStringLiteral("qwen2.5:7b"))
    {
        return service.begin(model, QStringLiteral("Qwen"), QStringLiteral("local"), QColor("#3366ff"), false);
    }

    ActiveFlow flow(const QUuid &id) const
    {
        for (const ActiveFlow &flow : service.flows()) {
            if (flow.id == id)
                return flow;
        }
        // An id not in the list yields a default ActiveFlow, so checks on a removed flow compare
        // against default values instead of failing to find it.
        return {};
    }

    QList<QUuid> ids() const
    {
        QList<QUuid> list;
        for (const ActiveFlow &flow : service.flows())
            list << flow.id;
        return list;
    }
};

} // namespace

class FlowTelemetryTest : public QObject
{
    Q_OBJECT
private slots:
    void beginsFlowsInCallOrder()
    {
        Telemetry telemetry;
        SignalRecorder recorder(&telemetry.service);
        const QUuid first = telemetry.begin();
        const QUuid second = telemetry.service.begin("qwen2.5:7b", "Qwen", "zode1", QColor("#ff0000"), true);
        QVERIFY(first != second);
        QCOMPARE(telemetry.ids(), (QList<QUuid>{first, second}));
        const ActiveFlow flow = telemetry.flow(second);
        QCOMPARE(flow.modelID, QStringLiteral("qwen2.5:7b"));
        QCOMPARE(flow.modelDisplayName, QStringLiteral("Qwen"));
        QCOMPARE(flow.host, QStringLiteral("zode1"));
        QCOMPARE(flow.laneAccent, QColor("#ff0000"));
        QCOMPARE(flow.startedAt, start);
        QCOMPARE(flow.phase, Phase::dispatched);
        QCOMPARE(flow.totalTokens, 0);
        QCOMPARE(flow.tokensPerSec, 0.0);
        QVERIFY(flow.requiresTensorSplit);
        // One flowsChanged per begin call.
        QCOMPARE(recorder.names(), QStringList({"flowsChanged", "flowsChanged"}));
    }

    void updatesProgress_data()
    {
        QTest::addColumn<qint64>("tokens");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("rate");
        // The rate is tokens over seconds: 120 / 4.0 gives 30.0.
        QTest::newRow("120 in 4 s") << qint64(120) << 4.0 << 30.0;
        // Zero, negative, NaN and infinite elapsed times all give a rate of 0 instead of a
        // division result.
        QTest::newRow("no time") << qint64(120) << 0.0 << 0.0;
        QTest::newRow("negative time") << qint64(120) << -1.0 << 0.0;
        QTest::newRow("NaN") << qint64(120) << std::nan("") << 0.0;
        QTest::newRow("infinite time") << qint64(120) << std::numeric_limits<double>::infinity() << 0.0;
        // Tokens are not clamped: -8 / 2.0 gives -4.0.
        QTest::newRow("negative tokens") << qint64(-8) << 2.0 << -4.0;
        // Six billion does not fit in 32 bits; the count and 6e9 / 2.0 = 3e9 survive only if the
        // service keeps 64-bit counts.
        QTest::newRow("past 2^31") << qint64(6'000'000'000) << 2.0 << 3e9;
    }
    void updatesProgress()
    {
        QFETCH(qint64, tokens);
        QFETCH(double, elapsed);
        QFETCH(double, rate);
        Telemetry telemetry;
        const QUuid id = telemetry.begin();
        telemetry.service.updateProgress(id, tokens, elapsed);
        const ActiveFlow flow = telemetry.flow(id);
        QCOMPARE(flow.totalTokens, tokens);
        QCOMPARE(flow.tokensPerSec, rate);
        QCOMPARE(flow.phase, Phase::streaming);
    }

    void completesWithAndWithoutACount()
    {
        Telemetry telemetry;
        const QUuid kept = telemetry.begin();
        telemetry.service.updateProgress(kept, 120, 4.0);
        // complete without a count keeps the tokens and rate from the last progress update.
        telemetry.service.complete(kept);
        QCOMPARE(telemetry.flow(kept).totalTokens, 120);
        QCOMPARE(telemetry.flow(kept).tokensPerSec, 30.0);
        QCOMPARE(telemetry.flow(kept).phase, Phase::completed);

        const QUuid counted = telemetry.begin();
        // Ten seconds after the start stamp, so complete(counted, 50) derives 50 / 10 = 5.0 tokens
        // per second from the clock, with no progress call at all.
        telemetry.now = start.addSecs(10);
        telemetry.service.complete(counted, 50);
        QCOMPARE(telemetry.flow(counted).totalTokens, 50);
        QCOMPARE(telemetry.flow(counted).tokensPerSec, 5.0);
        // A second complete on the same flow replaces the count: 5e9 tokens over 10 s gives 5e8.
        telemetry.service.complete(counted, qint64(5'000'000'000));
        QCOMPARE(telemetry.flow(counted).totalTokens, qint64(5'000'000'000));
        QCOMPARE(telemetry.flow(counted).tokensPerSec, 5e8);
    }

    void ignoresUnknownIds()
    {
        Telemetry telemetry;
        const QUuid id = telemetry.begin();
        const QList<ActiveFlow> before = telemetry.service.flows();
        // Attached after begin, so only signals from the unknown-id calls would be recorded.
        SignalRecorder recorder(&telemetry.service);
        const QUuid unknown = QUuid::createUuid();
        telemetry.service.updateProgress(unknown, 5, 1.0);
        telemetry.service.complete(unknown, 5);
        telemetry.service.fail(unknown);
        // 800 ms outlasts both the 400 ms and 300 ms removal delays, so a removal wrongly
        // scheduled by fail or complete would already have fired.
        QTest::qWait(800);
        QCOMPARE(telemetry.service.flows(), before);
        QVERIFY(recorder.names().isEmpty());
        QCOMPARE(telemetry.ids(), (QList<QUuid>{id}));
    }

    // A finished flow stays for its delay, then leaves; the others keep their order.
    void removesFinishedFlowsAfterTheirDelay()
    {
        Telemetry telemetry;
        // Completed flows wait 1000 ms and failed ones 600 ms here; the checks at 550 and 950
        // leave 50 ms of slack for coarse timers.
        telemetry.service.setRemovalDelays(1000ms, 600ms);
        const QUuid a = telemetry.begin();
        const QUuid b = telemetry.begin();
        const QUuid c = telemetry.begin();
        const QUuid d = telemetry.begin();
        QElapsedTimer clock;
        clock.start();
        telemetry.service.complete(b);
        telemetry.service.fail(c);
        // c, the failed flow, leaves first even though it ended after b.
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry.ids().contains(c), 5000);
        QVERIFY(clock.elapsed() >= 550);
        // Removing c keeps a, b and d in their begin order, and b still shows completed while its
        // longer delay runs.
        QCOMPARE(telemetry.ids(), (QList<QUuid>{a, b, d}));
        QCOMPARE(telemetry.flow(b).phase, Phase::completed);
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry.ids().contains(b), 5000);
        QVERIFY(clock.elapsed() >= 950);
        QCOMPARE(telemetry.ids(), (QList<QUuid>{a, d}));
    }

    void completingTwiceRemovesOnce()
    {
        Telemetry telemetry;
        const QUuid a = telemetry.begin();
        const QUuid b = telemetry.begin();
        telemetry.service.complete(a);
        telemetry.service.complete(a);
        // The recorder attaches after both calls, so it sees only the removal; exactly one
        // flowsChanged means the second complete did not schedule a second removal.
        SignalRecorder recorder(&telemetry.service);
        QTRY_VERIFY_WITH_TIMEOUT(!telemetry.ids().contains(a), 5000);
        // Extra wait so that a second removal timer, if one existed, would have fired before the
        // count is checked.
        QTest::qWait(300);
        QCOMPARE(recorder.names(), QStringList({"flowsChanged"}));
        QCOMPARE(telemetry.ids(), (QList<QUuid>{b}));
    }

    // The removals a service scheduled go with it: the next service, very
    // likely made in the same memory, keeps its own flows untouched.
    void aServiceGoneBeforeItsRemovalLeavesTheNextAlone()
    {
        auto telemetry = std::make_unique<Telemetry>();
        telemetry->service.complete(telemetry->begin());
        telemetry->service.fail(telemetry->begin());
        // Destroys the first service while its removal timers are pending; the next one is made at
        // once, so it may take the same memory.
        telemetry.reset();
        telemetry = std::make_unique<Telemetry>();
        const QUuid running = telemetry->begin();
        const QUuid done = telemetry->begin();
        SignalRecorder recorder(&telemetry->service);
        QTest::qWait(700); // past both removal delays of the first service
        // Both flows of the new service remain and no signal fired, so the old timers did not act
        // on it.
        QCOMPARE(telemetry->ids(), (QList<QUuid>{running, done}));
        QVERIFY(recorder.names().isEmpty());
        telemetry->service.complete(done);
        // Its own removal still works after its 400 ms delay.
        QTRY_COMPARE_WITH_TIMEOUT(telemetry->ids(), QList<QUuid>{running}, 5000);
    }

    void phaseFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Phase>>("phase");
        QTest::newRow("dispatched") << "dispatched" << std::optional(Phase::dispatched);
        QTest::newRow("streaming") << "streaming" << std::optional(Phase::streaming);
        QTest::newRow("completed") << "completed" << std::optional(Phase::completed);
        QTest::newRow("failed") << "failed" << std::optional(Phase::failed);
        // Parsing is case-sensitive: a capitalised name gives no phase.
        QTest::newRow("capital") << "Streaming" << std::optional<Phase>();
        QTest::newRow("empty") << "" << std::optional<Phase>();
    }
    void phaseFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Phase>, phase);
        QCOMPARE(ActiveFlow::phaseFromText(text), phase);
        // For each named phase, phaseText must give back exactly the text that was parsed, so the
        // two stay inverses.
        if (phase)
            QCOMPARE(ActiveFlow::phaseText(*phase), text);
    }
};
DZ_TEST(FlowTelemetryTest)

#include "tst_FlowTelemetry.moc"
