#pragma once

#include "Core/LLM.h"

#include <QString>

#include <optional>

// The names the studio shows for where a model runs. Each text has its own
// spelling of the main LAN machine on purpose: the routing badge says
// "windows" (the Ollama host tag), the progress row's caller label "zode1",
// and the compute-surface label "Zode1". Every view takes them from here.
namespace LLMHostNames {

// Routing badge: "windows", "dera2", "peer3", "cloud", "mac"; "—" for the
// keyed cloud providers.
QString routingWord(LLMHost host);

// Whether the routing badge counts the host as a direct Ollama server. The
// third LAN machine does not, unlike the second.
bool isDirectOllama(LLMHost host);

// Caller label of the progress row: the raw provider names, "zode1",
// "dera2", "peer3", "cloud", "mac".
QString callerWord(LLMHost host);

// Where a model row says the model runs: the provider names, "windows",
// "dera2", "peer3", "cloud", and "this machine".
QString rowWord(LLMHost host);

// Compute-surface label: "Mac", "Zode1", "Cloud"; none for other hosts.
std::optional<QString> surfaceName(LLMHost host);

} // namespace LLMHostNames
