#include "LLMHostNames.h"

#include <iterator>

namespace {

struct HostRow
{
    const char *routingWord;
    bool directOllama;
    const char *callerWord;
    const char *surfaceName; // nullptr: none
};

// Indexed by LLMHost::Value.
constexpr HostRow hostRows[] = {
    {"—", false, "anthropic", nullptr},   // anthropic
    {"—", false, "openai", nullptr},      // openai
    {"—", false, "google", nullptr},      // google
    {"—", false, "groq", nullptr},        // groq
    {"—", false, "xai", nullptr},         // xai
    {"windows", true, "zode1", "Zode1"},  // ollamaLocal
    {"dera2", true, "dera2", nullptr},    // ollamaDera2
    {"peer3", false, "peer3", nullptr},   // ollamaPeer3
    {"cloud", true, "cloud", "Cloud"},    // ollamaCloud
    {"mac", true, "mac", "Mac"},          // mac
};
static_assert(std::size(hostRows) == 10, "one row per LLMHost case");

const HostRow &rowOf(LLMHost host) { return hostRows[int(host.value())]; }

} // namespace

namespace LLMHostNames {

QString routingWord(LLMHost host) { return QString::fromUtf8(rowOf(host).routingWord); }

bool isDirectOllama(LLMHost host) { return rowOf(host).directOllama; }

QString callerWord(LLMHost host) { return QString::fromUtf8(rowOf(host).callerWord); }

std::optional<QString> surfaceName(LLMHost host)
{
    const char *name = rowOf(host).surfaceName;
    return name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt;
}

} // namespace LLMHostNames
