/*
 * Gives each model a speed class, a median latency guess and a one-line rationale without calling
 * the model. The rules are tried in a fixed order, and the first that matches wins: a known cloud
 * host, then a "-cloud" name suffix, then the "lmstudio" provider key, then a known LAN host. A
 * model that none of these place is judged by memory fit on this machine. The speed class names
 * and dot colours come from one table indexed by the enum.
 */
#include "LLMSpeedClassifier.h"

#include "Core/DecimalText.h"

#include <QtNumeric>

namespace {

struct SpeedClassRow
{
    const char *raw;
    const char *dotColor;
};

// Indexed by LLMSpeedClass.
constexpr SpeedClassRow speedClassRows[] = {{"fast", "green"}, {"medium", "orange"}, {"slow", "red"}};

// Memory that must stay free for the rest of the machine.
constexpr double reservedGB = 2.0;

LLMSpeedVerdict verdict(LLMSpeedClass speedClass, double seconds, const QString &rationale)
{
    return {speedClass, seconds, rationale};
}

std::optional<LLMSpeedVerdict> byCloudHost(LLMHost host)
{
    switch (host) {
    case LLMHost::anthropic:
        return verdict(LLMSpeedClass::fast, 3.0, QStringLiteral("Anthropic API (Claude) · cloud · ~3s p50"));
    case LLMHost::openai:
        return verdict(LLMSpeedClass::fast, 3.5, QStringLiteral("OpenAI / Codex · cloud · ~3.5s p50"));
    case LLMHost::google:
        return verdict(LLMSpeedClass::fast, 1.8, QStringLiteral("Gemini Flash · cloud · ~1.8s p50"));
    case LLMHost::groq:
        return verdict(LLMSpeedClass::fast, 1.5, QStringLiteral("Groq (fast inference cloud) · ~1.5s p50"));
    case LLMHost::xai: return verdict(LLMSpeedClass::fast, 3.0, QStringLiteral("xAI cloud · ~3s p50"));
    case LLMHost::ollamaCloud:
        return verdict(LLMSpeedClass::fast, 3.5, QStringLiteral("Ollama Cloud Turbo · ~3.5s p50"));
    default: return std::nullopt;
    }
}

std::optional<LLMSpeedVerdict> byLanHost(LLMHost host)
{
    switch (host) {
    case LLMHost::ollamaLocal:
        return verdict(LLMSpeedClass::fast, 3.5, QStringLiteral("Zode1 RTX 4080 · 16 GB VRAM · ~3.5s p50"));
    case LLMHost::ollamaDera2:
        return verdict(LLMSpeedClass::fast, 3.0,
                       QStringLiteral("Dera2 (new superior desktop) · big GPU · model fits 100% in VRAM · ~3s p50"));
    case LLMHost::ollamaPeer3:
        return verdict(LLMSpeedClass::fast, 4.0, QStringLiteral("Peer3 RTX 3080 Ti · 12 GB VRAM · ~4s p50"));
    default: return std::nullopt;
    }
}

// The cost and free figures appear in each rationale with one decimal.
QString gigabytes(double value)
{
    return DecimalText::oneDecimal(value);
}

// The rule for this machine. The last branch is a plain "otherwise", so a cost
// or free figure that is not a number still gets a (tight) verdict.
LLMSpeedVerdict byMemoryFit(double cost, double freeGB)
{
    // Example with 10 GB free: the budget is 8. A cost of 3 gives a ratio of 0.375, so fast with 4
    // s. A cost of 5 gives 0.625, so medium with 9 s. A cost of 7 gives 0.875, so slow with 18 s.
    // A cost of 8 or more hits the first branch, so slow with 25 s.
    const double budget = freeGB - reservedGB;
    const QString c = gigabytes(cost);
    const QString f = gigabytes(freeGB);
    // A NaN cost or free figure makes both comparisons false and every later ratio test false too,
    // so it falls through to the final 18 s slow verdict rather than this one.
    if (budget <= 0 || cost >= budget) {
        return verdict(LLMSpeedClass::slow, 25.0,
                       QStringLiteral("RAM tight on this machine — ") + c + QStringLiteral(" GB cost vs ") + f
                           + QStringLiteral(" GB free. May OOM; routed to Zode1 / cloud automatically."));
    }
    const double ratio = cost / budget;
    if (ratio < 0.5) {
        return verdict(LLMSpeedClass::fast, 4.0,
                       QStringLiteral("This machine · ") + c + QStringLiteral(" GB ≪ ") + f
                           + QStringLiteral(" GB free · ~4s p50"));
    }
    if (ratio < 0.8) {
        return verdict(LLMSpeedClass::medium, 9.0,
                       QStringLiteral("This machine · ") + c + QStringLiteral(" GB / ") + f
                           + QStringLiteral(" GB free · ~9s p50"));
    }
    return verdict(LLMSpeedClass::slow, 18.0,
                   QStringLiteral("This machine · ") + c + QStringLiteral(" GB / ") + f
                       + QStringLiteral(" GB free · TIGHT — swap-likely"));
}

} // namespace

QString rawValue(LLMSpeedClass speedClass)
{
    return QLatin1String(speedClassRows[int(speedClass)].raw);
}

std::optional<LLMSpeedClass> speedClassFromRaw(const QString &raw)
{
    // The match is exact and case-sensitive, so "Fast" gives nullopt.
    for (const LLMSpeedClass speedClass : {LLMSpeedClass::fast, LLMSpeedClass::medium, LLMSpeedClass::slow}) {
        if (raw == rawValue(speedClass))
            return speedClass;
    }
    return std::nullopt;
}

QString dotColor(LLMSpeedClass speedClass)
{
    return QLatin1String(speedClassRows[int(speedClass)].dotColor);
}

namespace LLMSpeedClassifier {

LLMSpeedVerdict classify(const LLM &llm, double macFreeGB, const MemoryCost &memCostGB)
{
    if (auto cloud = byCloudHost(llm.host))
        return *cloud;
    // This is checked before the provider key and LAN host, so a "-cloud" model behind a local
    // Ollama still counts as fast.
    if (llm.name.endsWith(QLatin1String("-cloud")))
        return verdict(LLMSpeedClass::fast, 3.5, QStringLiteral("Ollama Cloud Turbo lane · ~3.5s p50"));
    if (llm.providerKey == QLatin1String("lmstudio")) {
        return verdict(LLMSpeedClass::medium, 8.0,
                       QStringLiteral("LM Studio (local) · varies by loaded model · ~8s p50"));
    }
    if (auto lan = byLanHost(llm.host))
        return *lan;
    // Only this machine is left. Without a cost function nothing is known of
    // the fit, which counts as tight.
    const double cost = memCostGB ? memCostGB(llm.name) : qQNaN();
    return byMemoryFit(cost, macFreeGB);
}

bool passesStrictWhitelist(const LLM &llm)
{
    // Every lane except dazerorFree passes.
    return llm.lane != LLMLane::dazerorFree;
}

} // namespace LLMSpeedClassifier
