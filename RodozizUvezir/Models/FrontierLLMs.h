#pragma once

#include "Core/LLM.h"

#include <QList>

// The built-in cloud models that the merged model list carries after the
// discovered Ollama and LM Studio models.
namespace FrontierLLMs {
// claude-opus, claude-sonnet, gpt-5-codex, gemini-flash, llama-groq.
const QList<LLM> &all();
} // namespace FrontierLLMs
