/*
 * Builds the fixed list of cloud models once, in a function-local static, and returns a reference
 * to that same list on every call.
 */
#include "FrontierLLMs.h"

namespace FrontierLLMs {

const QList<LLM> &all()
{
    // Each row gives id, name, lane, host and provider key, in the order LLM's constructor takes
    // them. The first three rows use the frontier lane and the last two the free lane.
    static const QList<LLM> models = {
        {QStringLiteral("claude-opus"), QStringLiteral("claude-opus-4-7"), LLMLane::frontier, LLMHost::anthropic,
         QStringLiteral("anthropic")},
        {QStringLiteral("claude-sonnet"), QStringLiteral("claude-sonnet-4-6"), LLMLane::frontier, LLMHost::anthropic,
         QStringLiteral("anthropic")},
        {QStringLiteral("gpt-5-codex"), QStringLiteral("gpt-5-codex"), LLMLane::frontier, LLMHost::openai,
         QStringLiteral("openai")},
        {QStringLiteral("gemini-flash"), QStringLiteral("gemini-2.5-flash-lite"), LLMLane::free, LLMHost::google,
         QStringLiteral("google")},
        {QStringLiteral("llama-groq"), QStringLiteral("llama-3.3-70b (groq)"), LLMLane::free, LLMHost::groq,
         QStringLiteral("groq")},
    };
    return models;
}

} // namespace FrontierLLMs
