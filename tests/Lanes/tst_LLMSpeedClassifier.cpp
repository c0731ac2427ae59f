/*
 * Tests LLMSpeedClassifier::classify, which turns a model, a figure for free memory and a
 * memory-cost callback into a verdict made of a speed class, a p50 time in seconds and a rationale
 * string. The tests also cover the strict-whitelist filter and the raw-string and dot-colour
 * helpers for speed classes. One data-driven test covers hosts whose verdict is fixed by host,
 * name or provider key. A second covers models on this machine, where free memory and the
 * callback's cost decide the verdict. CostProbe records whether the callback ran and which name it
 * was given, so each test can check that only the memory-fit path asks for a cost.
 */
#include "support/TestMain.h"

#include "Lanes/LLMSpeedClassifier.h"

#include <QTest>

#include <limits>

namespace {

// The defaults describe a local-lane model with the ollama provider key, so each data row varies
// only the host, the name or the provider key.
LLM model(LLMHost host, const QString &name = QStringLiteral("llama3.2:3b"),
          const QString &providerKey = QStringLiteral("ollama"), LLMLane lane = LLMLane::local)
{
    return LLM(QStringLiteral("id"), name, lane, host, providerKey);
}

// A memory-cost function that counts its calls and remembers the name asked.
struct CostProbe
{
    double cost = 0;
    int calls = 0;
    QString askedFor;

    LLMSpeedClassifier::MemoryCost function()
    {
        // The lambda captures the probe by pointer; that is fine here because classify calls it
        // before the probe goes out of scope.
        return [this](const QString &name) {
            ++calls;
            askedFor = name;
            return cost;
        };
    }
};

} // namespace

class LLMSpeedClassifierTest : public QObject
{
    Q_OBJECT
private slots:
    void placesModelsByHostAndName_data()
    {
        QTest::addColumn<LLM>("llm");
        QTest::addColumn<QString>("speedClass");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("rationale");
        // A host that has its own verdict wins over a "-cloud" suffix in the model name.
        QTest::newRow("cloud host beats -cloud name")
            << model(LLMHost::groq, "x-cloud") << "fast" << 1.5 << "Groq (fast inference cloud) · ~1.5s p50";
        QTest::newRow("anthropic") << model(LLMHost::anthropic) << "fast" << 3.0
                                   << "Anthropic API (Claude) · cloud · ~3s p50";
        QTest::newRow("openai") << model(LLMHost::openai) << "fast" << 3.5 << "OpenAI / Codex · cloud · ~3.5s p50";
        QTest::newRow("google") << model(LLMHost::google) << "fast" << 1.8 << "Gemini Flash · cloud · ~1.8s p50";
        QTest::newRow("xai") << model(LLMHost::xai) << "fast" << 3.0 << "xAI cloud · ~3s p50";
        QTest::newRow("ollama cloud") << model(LLMHost::ollamaCloud) << "fast" << 3.5
                                      << "Ollama Cloud Turbo · ~3.5s p50";
        QTest::newRow("-cloud name on a LAN host") << model(LLMHost::ollamaLocal, "gpt-oss:120b-cloud") << "fast"
                                                   << 3.5 << "Ollama Cloud Turbo lane · ~3.5s p50";
        // On this machine, the "-cloud" suffix wins even over the lmstudio provider key, and no
        // cost is asked.
        QTest::newRow("-cloud name on this machine") << model(LLMHost::mac, "x-cloud", "lmstudio") << "fast" << 3.5
                                                     << "Ollama Cloud Turbo lane · ~3.5s p50";
        // The lmstudio provider key on a LAN host replaces that host's own verdict.
        QTest::newRow("LM Studio on a LAN host") << model(LLMHost::ollamaPeer3, "m", "lmstudio") << "medium" << 8.0
                                                 << "LM Studio (local) · varies by loaded model · ~8s p50";
        // "LMStudio" differs only by letter case and gets the host's verdict, so the provider key
        // must match exactly.
        QTest::newRow("provider key is exact") << model(LLMHost::ollamaPeer3, "m", "LMStudio") << "fast" << 4.0
                                               << "Peer3 RTX 3080 Ti · 12 GB VRAM · ~4s p50";
        QTest::newRow("Zode1") << model(LLMHost::ollamaLocal) << "fast" << 3.5
                               << "Zode1 RTX 4080 · 16 GB VRAM · ~3.5s p50";
        QTest::newRow("Dera2") << model(LLMHost::ollamaDera2) << "fast" << 3.0
                               << "Dera2 (new superior desktop) · big GPU · model fits 100% in VRAM · ~3s p50";
    }
    void placesModelsByHostAndName()
    {
        QFETCH(LLM, llm);
        QFETCH(QString, speedClass);
        QFETCH(double, seconds);
        QFETCH(QString, rationale);
        CostProbe probe;
        // The 64 GB figure is irrelevant to these hosts; a call count of zero proves the cost path
        // was never taken.
        const LLMSpeedVerdict verdict = LLMSpeedClassifier::classify(llm, 64.0, probe.function());
        QCOMPARE(rawValue(verdict.speedClass), speedClass);
        QCOMPARE(verdict.etaSecondsP50, seconds);
        QCOMPARE(verdict.rationale, rationale);
        QCOMPARE(probe.calls, 0);
    }

    void judgesThisMachineByMemoryFit_data()
    {
        QTest::addColumn<double>("freeGB");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("speedClass");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("rationale");
        // Against 10 GB free, the rows expect an 8 GB budget. A cost of 3.9 is below half of it
        // (fast, 4 s), 4.0 is exactly half (medium, 9 s), 6.4 is 0.8 of it (slow, 18 s), and 8.0
        // equals it (slow, 25 s, with the OOM text).
        QTest::newRow("under half") << 10.0 << 3.9 << "fast" << 4.0 << "This machine · 3.9 GB ≪ 10.0 GB free · ~4s p50";
        QTest::newRow("exactly half") << 10.0 << 4.0 << "medium" << 9.0
                                      << "This machine · 4.0 GB / 10.0 GB free · ~9s p50";
        QTest::newRow("exactly 0.8") << 10.0 << 6.4 << "slow" << 18.0
                                     << "This machine · 6.4 GB / 10.0 GB free · TIGHT — swap-likely";
        QTest::newRow("equal to the budget")
            << 10.0 << 8.0 << "slow" << 25.0
            << "RAM tight on this machine — 8.0 GB cost vs 10.0 GB free. May OOM; routed to Zode1 / cloud automatically.";
        // A cost of zero against 2 GB free still lands in the OOM verdict, which fits a budget of
        // free memory minus 2 GB.
        QTest::newRow("2 GB free, no cost") << 2.0 << 0.0 << "slow" << 25.0
                                            << "RAM tight on this machine — 0.0 GB cost vs 2.0 GB free. May OOM; "
                                               "routed to Zode1 / cloud automatically.";
        QTest::newRow("negative free") << -1.0 << 0.1 << "slow" << 25.0
                                       << "RAM tight on this machine — 0.1 GB cost vs -1.0 GB free. May OOM; "
                                          "routed to Zode1 / cloud automatically.";
        // Figures are printed to one decimal place: 32.24 shows as 32.2 and 0.04 as 0.0, while the
        // verdict is still judged as fast.
        QTest::newRow("rounding one decimal") << 32.24 << 0.04 << "fast" << 4.0
                                              << "This machine · 0.0 GB ≪ 32.2 GB free · ~4s p50";
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // A figure that is not finite reads as unknown, never as "nan" or "inf".
        QTest::newRow("NaN free") << nan << 1.0 << "slow" << 18.0
                                  << "This machine · 1.0 GB / ? GB free · TIGHT — swap-likely";
        QTest::newRow("NaN cost") << 10.0 << nan << "slow" << 18.0
                                  << "This machine · ? GB / 10.0 GB free · TIGHT — swap-likely";
        QTest::newRow("infinite cost") << 10.0 << inf << "slow" << 25.0
                                       << "RAM tight on this machine — ? GB cost vs 10.0 GB free. May OOM; "
                                          "routed to Zode1 / cloud automatically.";
        // Infinite free memory makes any finite cost a small share, so the verdict is fast. Minus
        // infinity makes any cost exceed the budget, so the verdict is OOM.
        QTest::newRow("infinite free") << inf << 4.0 << "fast" << 4.0 << "This machine · 4.0 GB ≪ ? GB free · ~4s p50";
        QTest::newRow("minus infinite free") << -inf << 4.0 << "slow" << 25.0
                                             << "RAM tight on this machine — 4.0 GB cost vs ? GB free. May OOM; "
                                                "routed to Zode1 / cloud automatically.";
    }
    void judgesThisMachineByMemoryFit()
    {
        QFETCH(double, freeGB);
        QFETCH(double, cost);
        QFETCH(QString, speedClass);
        QFETCH(double, seconds);
        QFETCH(QString, rationale);
        CostProbe probe{cost};
        const auto verdict = LLMSpeedClassifier::classify(model(LLMHost::mac, "qwen2.5:7b"), freeGB, probe.function());
        QCOMPARE(rawValue(verdict.speedClass), speedClass);
        QCOMPARE(verdict.etaSecondsP50, seconds);
        QCOMPARE(verdict.rationale, rationale);
        // The cost is looked up exactly once, using the model's name.
        QCOMPARE(probe.calls, 1);
        QCOMPARE(probe.askedFor, "qwen2.5:7b");
    }

    void lmStudioOnThisMachineNeverAsksForTheCost()
    {
        CostProbe probe{1.0};
        // LM Studio on this machine gets its fixed verdict even though 1 GB against 10 GB free
        // would otherwise rate as fast.
        const auto verdict = LLMSpeedClassifier::classify(model(LLMHost::mac, "m", "lmstudio"), 10.0, probe.function());
        QCOMPARE(verdict, (LLMSpeedVerdict{LLMSpeedClass::medium, 8.0,
                                           "LM Studio (local) · varies by loaded model · ~8s p50"}));
        QCOMPARE(probe.calls, 0);
    }

    void noCostFunctionIsATightFit()
    {
        // With an empty callback there is no cost to ask for, and the test expects the 18 s tight
        // verdict.
        const auto verdict = LLMSpeedClassifier::classify(model(LLMHost::mac), 10.0, {});
        QCOMPARE(verdict.speedClass, LLMSpeedClass::slow);
        QCOMPARE(verdict.etaSecondsP50, 18.0);
    }

    void strictWhitelistDropsOnlyTheStudiosFreeLane()
    {
        // The host and provider key stay fixed, so the lane alone decides the result; only the
        // dazerorFree lane fails.
        for (const LLMLane lane : LLMLane::allCases()) {
            const bool passes = LLMSpeedClassifier::passesStrictWhitelist(model(LLMHost::mac, "m", "p", lane));
            QCOMPARE(passes, lane != LLMLane::dazerorFree);
        }
    }

    void speedClassesHaveRawValuesAndDots()
    {
        QStringList raws, dots;
        for (const LLMSpeedClass speedClass : {LLMSpeedClass::fast, LLMSpeedClass::medium, LLMSpeedClass::slow}) {
            raws << rawValue(speedClass);
            dots << dotColor(speedClass);
            // Each raw string must parse back to the class it came from.
            QCOMPARE(speedClassFromRaw(raws.last()), speedClass);
        }
        QCOMPARE(raws, (QStringList{"fast", "medium", "slow"}));
        QCOMPARE(dots, (QStringList{"green", "orange", "red"}));
        // Parsing is case-sensitive: "Fast" gives nullopt.
        QCOMPARE(speedClassFromRaw("Fast"), std::nullopt);
    }
};

DZ_TEST(LLMSpeedClassifierTest)
#include "tst_LLMSpeedClassifier.moc"
