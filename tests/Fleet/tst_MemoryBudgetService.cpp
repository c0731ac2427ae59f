/*
 * Exercises MemoryBudgetService's planning of where each model runs against per-host memory
 * budgets, with tensor (layer) split on and off. fleet() builds a budget map for this machine, the
 * LAN GPU host and the cloud hosts with unlimited room. model() builds local-lane models with a
 * chosen need in GB and a native host. The plan rows check every FitPlan field: assignments,
 * warnings, models needing a split and per-host usage. The remaining tests ask wouldStillFit and
 * canFitSomewhere the same kind of question about one model.
 */
#include "support/TestMain.h"

#include "Fleet/MemoryBudgetService.h"

#include <QTest>

#include <cmath>
#include <limits>

using FitPlan = MemoryBudgetService::FitPlan;
using Budgets = HardwareProfiler::Budgets;

namespace {

// The budget of every cloud host and the need of the "endless" models; an infinite need still fits
// nowhere, as the rows below show.
constexpr double unlimited = std::numeric_limits<double>::infinity();

LLM model(const QString &name, std::optional<double> needGB, LLMHost host = LLMHost::mac)
{
    // Ids are "id-" plus the name, so models sharing a name share an id; each row uses only one of
    // them.
    return LLM(QStringLiteral("id-") + name, name, LLMLane::local, host, QStringLiteral("ollama"), false, needGB);
}

// A 32 GB machine (26 available), the LAN GPU host, and the cloud.
Budgets fleet(bool lanGPUReachable, double macAvailable = 26)
{
    Budgets budgets;
    budgets.insert(LLMHost::mac, {LLMHost::mac, "this machine", true, 32, macAvailable, false, false});
    budgets.insert(LLMHost::ollamaDera2,
                   {LLMHost::ollamaDera2, "Dera2 GPU (48 GB)", lanGPUReachable, 64, 48, true, false});
    for (LLMHost host : {LLMHost::anthropic, LLMHost::openai, LLMHost::google, LLMHost::groq, LLMHost::xai,
                         LLMHost::ollamaCloud})
        budgets.insert(host, {host, host.rawValue(), true, unlimited, unlimited, false, false});
    return budgets;
}

// Takes the arguments in FitPlan's field order, so each row reads as canFit, assignments,
// warnings, models needing a split, then usage per host.
FitPlan fitPlan(bool canFit, QHash<QString, LLMHost> assignments, QStringList warnings,
                QStringList needsTensorSplit, QHash<LLMHost, double> totalUsedGB)
{
    return {canFit, std::move(assignments), std::move(warnings), std::move(needsTensorSplit), std::move(totalUsedGB)};
}

// The rows use this suffix when split is off, and exceedsSplit when split is on or there are no
// budgets at all.
const QString exceedsAny = QStringLiteral(
    " exceeds any single host's budget. Enable tensor split in Setup to layer-split this model across CPU+GPU.");
const QString exceedsSplit = QStringLiteral(" exceeds every host's split-budget. Try smaller models or add a host.");

} // namespace

class MemoryBudgetServiceTest : public QObject
{
    Q_OBJECT
    MemoryBudgetService m_service;

private slots:
    void plan_data()
    {
        QTest::addColumn<QList<LLM>>("models");
        QTest::addColumn<Budgets>("budgets");
        QTest::addColumn<bool>("split");
        QTest::addColumn<FitPlan>("expected");

        const LLM m20 = model("m20", 20);
        const LLM m10 = model("m10", 10);
        // With no models the plan must equal FitPlan::empty.
        QTest::newRow("no models") << QList<LLM>{} << fleet(true) << true << FitPlan::empty;
        // Models are placed largest need first: m10 is listed first, yet m20 takes 20 of the 26
        // GB, the 6 GB left cannot hold m10, so m10 is flagged for split and canFit is false.
        QTest::newRow("20 + 10 on this machine, split off")
            << QList<LLM>{m10, m20} << fleet(false) << false
            << fitPlan(false, {{m20.id, LLMHost::mac}}, {"m10 (10GB)" + exceedsAny}, {m10.id}, {{LLMHost::mac, 20}});
        // With split on, m10 goes onto this machine anyway: usage reaches 30 GB, above the 26 GB,
        // canFit stays true and a warning replaces the failure.
        QTest::newRow("20 + 10 on this machine, split on")
            << QList<LLM>{m10, m20} << fleet(false) << true
            << fitPlan(true, {{m20.id, LLMHost::mac}, {m10.id, LLMHost::mac}},
                       {"m10 (10GB) exceeds this machine's strict budget — running with layer-split (CPU+GPU). "
                        "Slower but works."},
                       {}, {{LLMHost::mac, 30}});
        const LLM m60 = model("m60", 60, LLMHost::ollamaDera2);
        // 60 GB is above the LAN host's 48 GB, so with split on it stays there as a layer split
        // and the host's usage is 60.
        QTest::newRow("60 on the LAN GPU host, split on")
            << QList<LLM>{m60} << fleet(true) << true
            << fitPlan(true, {{m60.id, LLMHost::ollamaDera2}},
                       {"m60 (60GB) exceeds Dera2 GPU (48 GB)'s strict budget — running with layer-split (CPU+GPU). "
                        "Slower but works."},
                       {}, {{LLMHost::ollamaDera2, 60}});
        const LLM dera20 = model("m20", 20, LLMHost::ollamaDera2);
        // m20's native host is the LAN GPU host, which is unreachable here, so the model moves to
        // this machine and a warning says so.
        QTest::newRow("native host unreachable: redirected")
            << QList<LLM>{dera20} << fleet(false) << false
            << fitPlan(true, {{dera20.id, LLMHost::mac}},
                       {"m20 (20GB) doesn't fit on its native host; redirected to this machine."}, {},
                       {{LLMHost::mac, 20}});
        const LLM local20 = model("m20", 20, LLMHost::ollamaLocal);
        // ollamaLocal has no entry in fleet(), and the model is redirected exactly as for an
        // unreachable host.
        QTest::newRow("native host has no budget: redirected")
            << QList<LLM>{local20} << fleet(false) << false
            << fitPlan(true, {{local20.id, LLMHost::mac}},
                       {"m20 (20GB) doesn't fit on its native host; redirected to this machine."}, {},
                       {{LLMHost::mac, 20}});
        const LLM a = model("a", 5);
        const LLM b = model("b", 5);
        // With equal needs, a is placed before b by name; the 8 GB budget holds one 5 GB model.
        // Needs under 10 GB print with one decimal, as in "5.0GB".
        QTest::newRow("equal needs in name order")
            << QList<LLM>{b, a} << fleet(false, 8) << false
            << fitPlan(false, {{a.id, LLMHost::mac}}, {"b (5.0GB)" + exceedsAny}, {b.id}, {{LLMHost::mac, 5}});
        const LLM m12 = model("m12", 12.3);
        const LLM m7 = model("m7", 7.25);
        // With empty budgets nothing fits: no assignments or usage, and the split list orders m12
        // before m7 by need. 12.3 prints as "12" and 7.25 as "7.2".
        QTest::newRow("before the first probe")
            << QList<LLM>{m7, m12} << Budgets{} << true
            << fitPlan(false, {}, {"m12 (12GB)" + exceedsSplit, "m7 (7.2GB)" + exceedsSplit}, {m12.id, m7.id}, {});
        const LLM cloud = model("gpt", std::nullopt, LLMHost::openai);
        // A model without a need stays on its native host and adds no usage or warning.
        QTest::newRow("cloud model without a need")
            << QList<LLM>{cloud} << fleet(true) << false << fitPlan(true, {{cloud.id, LLMHost::openai}}, {}, {}, {});
        // Needs that are not above zero are no needs, whatever the host says.
        const LLM nan = model("nan", std::numeric_limits<double>::quiet_NaN(), LLMHost::ollamaPeer3);
        const LLM negative = model("negative", -4);
        const LLM zero = model("zero", 0, LLMHost::ollamaDera2);
        // None of the three adds usage. Each stays on its native host, even ollamaPeer3, which has
        // no budget, and this machine with 0 GB available.
        QTest::newRow("not a need") << QList<LLM>{nan, negative, zero} << fleet(false, 0) << false
                                    << fitPlan(true,
                                               {{nan.id, LLMHost::ollamaPeer3},
                                                {negative.id, LLMHost::mac},
                                                {zero.id, LLMHost::ollamaDera2}},
                                               {}, {}, {});
        const LLM endless = model("endless", unlimited, LLMHost::anthropic);
        // An infinite need fails even against a cloud host's infinite budget, and it prints as
        // "inf".
        QTest::newRow("an endless need fits nowhere, not even the cloud")
            << QList<LLM>{endless} << fleet(true) << true
            << fitPlan(false, {}, {"endless (infGB)" + exceedsSplit}, {endless.id}, {});
        // After a split the host takes nothing more, however small.
        const LLM m30 = model("m30", 30);
        const LLM m1 = model("m1", 1);
        // m30 is split onto this machine because 30 is above 26. m1 then finds no host at all,
        // since the LAN host is down.
        QTest::newRow("a split host is full")
            << QList<LLM>{m1, m30} << fleet(false) << true
            << fitPlan(false, {{m30.id, LLMHost::mac}},
                       {"m30 (30GB) exceeds this machine's strict budget — running with layer-split (CPU+GPU). "
                        "Slower but works.",
                        "m1 (1.0GB)" + exceedsSplit},
                       {m1.id}, {{LLMHost::mac, 30}});
    }
    void plan()
    {
        QFETCH(QList<LLM>, models);
        QFETCH(Budgets, budgets);
        QFETCH(bool, split);
        QFETCH(FitPlan, expected);
        const FitPlan plan = m_service.plan(models, budgets, split);
        // Fields are compared one at a time so a failure names the field that differs; the last
        // check confirms FitPlan's operator== agrees.
        QCOMPARE(plan.warnings, expected.warnings);
        QCOMPARE(plan.assignments, expected.assignments);
        QCOMPARE(plan.needsTensorSplit, expected.needsTensorSplit);
        QCOMPARE(plan.totalUsedGB, expected.totalUsedGB);
        QCOMPARE(plan.canFit, expected.canFit);
        QVERIFY(plan == expected);
    }

    void wouldStillFit()
    {
        const QList<LLM> current{model("m20", 20)};
        // With m20 already placed, 20 + 6 = 26 fits the 26 GB exactly, 20 + 7 = 27 does not, and
        // with split on the 7 GB model is accepted.
        QVERIFY(m_service.wouldStillFit(model("m6", 6), current, fleet(false), false));
        QVERIFY(!m_service.wouldStillFit(model("m7", 7), current, fleet(false), false));
        QVERIFY(m_service.wouldStillFit(model("m7", 7), current, fleet(false), true));
    }

    void canFitSomewhere_data()
    {
        QTest::addColumn<LLM>("llm");
        QTest::addColumn<Budgets>("budgets");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("fits");
        // 200 GB fits neither 26 nor 48 GB even with split, while the same need on an unlimited
        // cloud host fits.
        QTest::newRow("200 GB local model") << model("big", 200) << fleet(true) << true << false;
        QTest::newRow("200 GB cloud model") << model("big", 200, LLMHost::anthropic) << fleet(true) << false << true;
        // A model without a need fits even when there are no budgets at all.
        QTest::newRow("no need") << model("any", std::nullopt) << Budgets{} << false << true;
        QTest::newRow("30 GB with the split") << model("m30", 30) << fleet(false) << true << true;
        QTest::newRow("30 GB without it") << model("m30", 30) << fleet(false) << false << false;
        // 40 GB is above this machine's 26 GB but within the LAN host's 48 GB, so that host's
        // reachability decides the result in this row and the next.
        QTest::newRow("40 GB on the LAN GPU host") << model("m40", 40) << fleet(true) << false << true;
        QTest::newRow("40 GB, LAN GPU host down") << model("m40", 40) << fleet(false) << false << false;
        // An infinite need on a cloud host fails even with split on.
        QTest::newRow("endless cloud need") << model("x", unlimited, LLMHost::openai) << fleet(true) << true << false;
    }
    void canFitSomewhere()
    {
        QFETCH(LLM, llm);
        QFETCH(Budgets, budgets);
        QFETCH(bool, split);
        QFETCH(bool, fits);
        QCOMPARE(m_service.canFitSomewhere(llm, budgets, split), fits);
    }
};
DZ_TEST(MemoryBudgetServiceTest)

#include "tst_MemoryBudgetService.moc"
