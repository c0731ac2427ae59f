/*
 * Implements the tool registry, the prompt section built from it, and the dispatch path for one
 * call. A call with an agent is first checked against the registry's agent sets. The tool name is
 * then looked up in a table of handlers, then in a table of fixed answers, and is otherwise
 * treated as unknown. Every answer goes through answer() and record(), which put the result at the
 * head of a newest-first list capped at recentResultsLimit. The one exception is an allowed
 * paletteInsert, which returns nothing and records nothing. Registry, prompt section and the
 * permission check are static and shared. The partner pointers and the design-system pointer
 * belong to each instance and are read by the handlers.
 */
#include "ToolDispatcher.h"

#include "Core/DazerorConversationStore.h"
#include "Core/DesignSystemRegistry.h"
#include "Fleet/HardwareProfiler.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Skills/ToolTexts.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// A function-local static, built on first use and shared by every ToolDispatcher; an empty
// std::function means no override is installed.
ToolDispatcher::ToolsSectionFunction &toolsSectionFunction()
{
    static ToolDispatcher::ToolsSectionFunction function;
    return function;
}

using Handler = ToolDispatcher::ToolResult (ToolDispatcher::*)(const QJsonObject &);

} // namespace

// The stamp is UTC, so every ts in recentResults is a UTC QDateTime.
ToolDispatcher::ToolResult ToolDispatcher::ToolResult::make(const QString &toolName, bool success, const QString &text)
{
    return {toolName, success, text, QDateTime::currentDateTimeUtc()};
}

const QList<ToolDispatcher::ToolSpec> &ToolDispatcher::registry()
{
    using namespace ToolTexts;
    // An empty set means every agent may call the tool, so tools given `all` pass both
    // registrySection's filter and isAllowed.
    const QSet<QString> all;
    const QSet<QString> reviewDesignBuild{QStringLiteral("reviewer"), QStringLiteral("designer"),
                                          QStringLiteral("builder")};
    const QSet<QString> designBuild{QStringLiteral("designer"), QStringLiteral("builder")};
    // Built once on the first call. Of the boolean fields, leavesMachine is true only for
    // web_search and sideEffect only for paletteInsert. A name gets a real answer from dispatch
    // only if it also appears among dispatch's handler or fixed-answer keys.
    static const QList<ToolSpec> tools{
        {"web_search", webSearch, {"query"}, all, false, true},
        {"token_lookup", tokenLookup, {"name"}, all, false},
        {"token_used", tokenUsed, {"html"}, all, false},
        {"design_token_diff", designTokenDiff, {"html_a", "html_b"}, all, false},
        {"component_search", componentSearch, {"category", "intent"}, all, false},
        {"pattern_retrieve", patternRetrieve, {"brief"}, all, false},
        {"pattern_compose", patternCompose, {"brief", "k"}, all, false},
        {"aesthetic_retrieve", aestheticRetrieve, {"mood"}, all, false},
        {"heuristic_check", heuristicCheck, {"designContext"}, all, false},
        {"contrast_check", contrastCheck, {"fg", "bg"}, all, false},
        {"wcag_audit", wcagAudit, {"html"}, reviewDesignBuild, false},
        {"code_lint", codeLint, {"swift"}, {QStringLiteral("builder")}, false},
        {"host_capacity", hostCapacity, {}, all, false},
        {"eval_score", evalScore, {"child"}, all, false},
        {"previous_session_search", previousSessionSearch, {"query"}, all, false},
        {"exemplar_retrieve", exemplarRetrieve, {"brief", "agent"}, all, false},
        {"claude_consult", claudeConsult, {"prompt"}, all, false},
        {"codex_consult", codexConsult, {"prompt"}, reviewDesignBuild, false},
        {"multi_source_consensus", multiSourceConsensus, {"prompt", "k"}, all, false},
        {"paletteInsert", paletteInsert, {"category", "name"}, designBuild, true},
        {"personal_voice_say", personalVoiceSay, {"text"}, all, false},
        {"video_render", videoRender, {"prompt", "duration_s"}, designBuild, false},
    };
    return tools;
}

QString ToolDispatcher::toolsSection(const QString &agentID, bool localOnly)
{
    const ToolsSectionFunction &function = toolsSectionFunction();
    // The installed function receives only the agent id, so localOnly has no effect while one is
    // installed.
    return function ? function(agentID) : registrySection(agentID, localOnly);
}

void ToolDispatcher::setToolsSectionFunction(ToolsSectionFunction function)
{
    toolsSectionFunction() = std::move(function);
}

QString ToolDispatcher::registrySection(const QString &agentID, bool localOnly)
{
    // The header lines are joined with newlines and end with one, so each tool line below starts
    // on a fresh line.
    QString section = ToolTexts::sectionHeader.join(u'\n') + u'\n';
    for (const ToolSpec &tool : registry()) {
        // Same rule as isAllowed: an empty set lets every agent through, otherwise the id must
        // match exactly.
        if (!tool.allowedAgents.isEmpty() && !tool.allowedAgents.contains(agentID))
            continue;
        // With Local only on, only tools flagged leavesMachine are dropped; here that is
        // web_search.
        if (localOnly && tool.leavesMachine)
            continue;
        // For example, pattern_compose gives "- `pattern_compose(brief, k)` — " and its
        // description, while host_capacity, which has no arguments, gives "- `host_capacity` — ".
        section += QStringLiteral("- `") + tool.name;
        if (!tool.argNames.isEmpty())
            section += u'(' + tool.argNames.join(QStringLiteral(", ")) + u')';
        section += QStringLiteral("` — ") + tool.description + u'\n';
    }
    return section;
}

bool ToolDispatcher::isAllowed(const QString &tool, const QString &agentID)
{
    const QList<ToolSpec> &tools = registry();
    const auto spec = std::find_if(tools.cbegin(), tools.cend(), [&](const ToolSpec &s) { return s.name == tool; });
    // A name missing from the registry passes here, and dispatch then answers it as unknown. For
    // example, code_lint is open only to "builder", so "designer" gets false.
    return spec == tools.cend() || spec->allowedAgents.isEmpty() || spec->allowedAgents.contains(agentID);
}

ToolDispatcher::ToolDispatcher(QObject *parent) : QObject(parent) {}

void ToolDispatcher::attach(BundledKnowledgeService *knowledge, HardwareProfiler *hardware, VoiceOutputService *voice,
                            DazerorConversationStore *conversations)
{
    m_knowledge = knowledge;
    m_hardware = hardware;
    m_voice = voice;
    m_conversations = conversations;
}

BundledKnowledgeService *ToolDispatcher::knowledge() const { return m_knowledge; }
HardwareProfiler *ToolDispatcher::hardware() const { return m_hardware; }
VoiceOutputService *ToolDispatcher::voice() const { return m_voice; }
DazerorConversationStore *ToolDispatcher::conversations() const { return m_conversations; }

const DesignSystemRegistry &ToolDispatcher::designSystem() const
{
    // Without an injected registry the shared one is read anew on each call.
    return m_designSystem ? *m_designSystem : DesignSystemRegistry::shared();
}

std::optional<ToolDispatcher::ToolResult> ToolDispatcher::dispatch(const QString &tool, const QJsonObject &args,
                                                                   const std::optional<QString> &agentID)
{
    // Checked before any table lookup, so a forbidden paletteInsert is answered and recorded as
    // not available instead of returning nothing.
    if (agentID && !isAllowed(tool, *agentID))
        return answer(tool, false, ToolTexts::notAvailable(tool, *agentID));

    // Pointers to member functions, built once; each handler records its own answer, so dispatch
    // returns its result unchanged.
    static const QHash<QString, Handler> handlers{
        {"token_lookup", &ToolDispatcher::handleTokenLookup},
        {"token_used", &ToolDispatcher::handleTokenUsed},
        {"design_token_diff", &ToolDispatcher::handleTokenDiff},
        {"component_search", &ToolDispatcher::handleComponentSearch},
        {"pattern_retrieve", &ToolDispatcher::handlePatternRetrieve},
        {"pattern_compose", &ToolDispatcher::handlePatternCompose},
        {"aesthetic_retrieve", &ToolDispatcher::handleAestheticRetrieve},
        {"heuristic_check", &ToolDispatcher::handleHeuristicCheck},
        {"contrast_check", &ToolDispatcher::handleContrastCheck},
        {"code_lint", &ToolDispatcher::handleCodeLint},
        {"host_capacity", &ToolDispatcher::handleHostCapacity},
        {"eval_score", &ToolDispatcher::handleEvalScore},
        {"previous_session_search", &ToolDispatcher::handlePreviousSessionSearch},
        {"personal_voice_say", &ToolDispatcher::handlePersonalVoiceSay},
        {"video_render", &ToolDispatcher::handleVideoRender},
    };
    // Each pair is success then text. wcag_audit is the only entry answered as a success, with a
    // checklist; the others answer failure with fixed text.
    static const QHash<QString, std::pair<bool, QString>> fixed{
        {"wcag_audit", {true, ToolTexts::wcagChecklist}},
        {"exemplar_retrieve", {false, ToolTexts::exemplarPunt}},
        {"claude_consult", {false, ToolTexts::claudePunt}},
        {"codex_consult", {false, ToolTexts::codexPunt}},
        {"multi_source_consensus", {false, ToolTexts::consensusPunt}},
    };
    if (const auto handler = handlers.constFind(tool); handler != handlers.cend())
        return (this->*handler.value())(args);
    if (const auto answerText = fixed.constFind(tool); answerText != fixed.cend())
        return answer(tool, answerText->first, answerText->second);
    // Returns without recording, so the chat engine's own handling of the insert leaves no entry
    // in recentResults.
    if (tool == QLatin1String("paletteInsert"))
        return std::nullopt;
    // Any name in none of the tables lands here, and the failure is recorded like any other
    // answer.
    return answer(tool, false, ToolTexts::unknownTool(tool));
}

ToolDispatcher::ToolResult ToolDispatcher::answer(const QString &tool, bool success, const QString &text)
{
    return record(ToolResult::make(tool, success, text));
}

// Observers see the new head, then the trim, as two changes.
ToolDispatcher::ToolResult ToolDispatcher::record(ToolResult result)
{
    // Newest first. With 30 entries already held, the 31st makes the size 31, and the resize then
    // drops the oldest entry.
    m_recentResults.prepend(result);
    emit recentResultsChanged();
    if (m_recentResults.size() > recentResultsLimit) {
        m_recentResults.resize(recentResultsLimit);
        emit recentResultsChanged();
    }
    return result;
}

QVariantList ToolDispatcher::recentResultsVariant() const
{
    QVariantList list;
    for (const ToolResult &result : m_recentResults) {
        // Keys match the recentResults property description; ts stays a QDateTime inside the map.
        list.append(QVariantMap{{QStringLiteral("toolName"), result.toolName},
                                {QStringLiteral("success"), result.success},
                                {QStringLiteral("text"), result.text},
                                {QStringLiteral("ts"), result.ts}});
    }
    return list;
}
