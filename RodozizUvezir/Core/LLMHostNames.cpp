/*
 * Maps each host to the texts and the direct-Ollama flag that the routing badge, progress row,
 * model rows and compute-surface label show. One constant table holds a row per host, and every
 * public function reads a single column of that host's row, so no text is spelled twice.
 */
#include "LLMHostNames.h"

#include <iterator>

namespace {

struct HostRow
{
    const char *routingWord;
    bool directOllama;
    const char *callerWord;
    const char *surfaceName; // nullptr: none
    const char *rowWord;
};

// Indexed by LLMHost::Value.
constexpr HostRow hostRows[] = {
    {"—", false, "anthropic", nullptr, "anthropic"},  // anthropic
    {"—", false, "openai", nullptr, "openai"},        // openai
    {"—", false, "google", nullptr, "google"},        // google
    {"—", false, "groq", nullptr, "groq"},            // groq
    {"—", false, "xai", nullptr, "xai"},              // xai
    {"windows", true, "zode1", "Zode1", "windows"},   // ollamaLocal
    {"dera2", true, "dera2", nullptr, "dera2"},       // ollamaDera2
    {"peer3", false, "peer3", nullptr, "peer3"},      // ollamaPeer3
    {"cloud", true, "cloud", "Cloud", "cloud"},       // ollamaCloud
    {"mac", true, "mac", "Mac", "this machine"},      // mac
};
// The count must equal the number of LLMHost cases, and the rows must follow the enum's
// declaration order, because rowOf indexes by the enum value; a new host needs its row in the
// matching position.
static_assert(std::size(hostRows) == 10, "one row per LLMHost case");

// Converts the enum value to its position, e.g. ollamaDera2 → row 6.
const HostRow &rowOf(LLMHost host) { return hostRows[int(host.value())]; }

} // namespace

namespace LLMHostNames {

QString routingWord(LLMHost host) { return QString::fromUtf8(rowOf(host).routingWord); }

bool isDirectOllama(LLMHost host) { return rowOf(host).directOllama; }

QString callerWord(LLMHost host) { return QString::fromUtf8(rowOf(host).callerWord); }

QString rowWord(LLMHost host) { return QString::fromUtf8(rowOf(host).rowWord); }

std::optional<QString> surfaceName(LLMHost host)
{
    const char *name = rowOf(host).surfaceName;
    // A null column gives no value, so only ollamaLocal, ollamaCloud and mac have a surface name.
    return name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt;
}

} // namespace LLMHostNames
