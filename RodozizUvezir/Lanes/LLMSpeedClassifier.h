#pragma once

#include "Core/LLM.h"

#include <QString>

#include <functional>
#include <optional>

// How quickly a model is expected to answer, with the colour of its status dot.
enum class LLMSpeedClass { fast, medium, slow };

// "fast", "medium", "slow".
QString rawValue(LLMSpeedClass speedClass);
std::optional<LLMSpeedClass> speedClassFromRaw(const QString &raw);
// The name of the standard colour the dot is painted with: "green", "orange", "red".
QString dotColor(LLMSpeedClass speedClass);

struct LLMSpeedVerdict
{
    LLMSpeedClass speedClass = LLMSpeedClass::slow;
    double etaSecondsP50 = 0.0; // expected median seconds to an answer
    QString rationale;          // one line for a tooltip or a list row

    bool operator==(const LLMSpeedVerdict &) const = default;
};

// A latency verdict for one model without calling it: by host for cloud and LAN
// machines, by naming convention for cloud models behind Ollama and for LM
// Studio, and for models on this machine by how much of its free memory the
// model would take.
namespace LLMSpeedClassifier {

// The memory a model needs, in GB, given its name.
using MemoryCost = std::function<double(const QString &modelName)>;

// `memCostGB` is asked at most once, and only for a model on this machine that
// no earlier rule placed. Every input gets a verdict: free memory or a cost
// that is not a number counts as a tight fit.
LLMSpeedVerdict classify(const LLM &llm, double macFreeGB, const MemoryCost &memCostGB);

// Every model except those of the studio's own free lane.
bool passesStrictWhitelist(const LLM &llm);

} // namespace LLMSpeedClassifier
