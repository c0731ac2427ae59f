/*
 * Holds the fixed English texts of the agent tools as inline header constants and small builder
 * functions, so every translation unit that includes it shares one object per name and no text is
 * ever built twice. The texts fall into four groups: the prompt-section lines that show a model
 * the JSON call shape `{"tool":...,"args":...}`, one description per tool, canned results for
 * tools that answer with set text, and the messages used when dispatching or handling calls. The
 * builder functions only join their arguments into a fixed sentence and do not escape, trim or
 * check what they are given. Nothing here holds state or needs calls in any order.
 */
#pragma once

#include <QString>
#include <QStringList>

// Every model-facing text of the agent tools, verbatim: the models read them
// and some prompts quote them back, so none is reworded for this platform.
namespace ToolTexts {

// ---- The prompt section ---------------------------------------------------
inline const QStringList sectionHeader{
    QStringLiteral("## Available tools"),
    QString(),
    QStringLiteral("When you need data, emit a JSON block in your response:"),
    QStringLiteral("```"),
    QStringLiteral("{\"tool\":\"<name>\",\"args\":{...}}"),
    QStringLiteral("```"),
    QString(),
    QStringLiteral("The result returns on your next turn. Don't try to compute these from memory:"),
    QString(),
};

// ---- Descriptions, by tool --------------------------------------------------
inline const QString webSearch =
    QStringLiteral("Search the live web for CURRENT / real-time facts your training can't have — recent events, "
                   "today's prices/data, latest releases, anything time-sensitive. Emit ")
    + QStringLiteral("`{\"tool\":\"web_search\",\"args\":{\"query\":\"...\"}}`")
    + QStringLiteral(" ONLY when the answer genuinely needs fresh info. GROUND the answer in your trained expertise "
                     "+ memory + skills — use the results to SUPPLEMENT, cite the sources, and apply your own "
                     "judgment. Do not search for things you already know.");
// Several descriptions, this one included, tell the model to call a tool BEFORE writing output, so
// the model is asked to look values up rather than recall them.
inline const QString tokenLookup = QStringLiteral(
    "Get the exact token value (oklch, spacing px, radius). Use BEFORE emitting any color/spacing/radius value in HTML.");
// The reverse of tokenLookup: it goes from HTML to token names rather than from a name to a value.
inline const QString tokenUsed = QStringLiteral(
    "Reverse-lookup: which design tokens appear in a given HTML snippet. Useful for Reviewer audits.");
// The three result parts named here, added, removed and changed, are the shape the model is told
// to expect back.
inline const QString designTokenDiff =
    QStringLiteral("Diff two HTML snippets by token usage. Returns added + removed + changed tokens.");
// Pairs with matchingComponents and noComponents further down, which cover the found and not-found
// cases.
inline const QString componentSearch = QStringLiteral(
    "Find matching components in the bundled catalog. Use BEFORE inventing HTML — many shapes already exist.");
// Returns a single archetype, while patternCompose blends several; noPattern points the model from
// this one to that one.
inline const QString patternRetrieve = QStringLiteral("Get the closest archetype from the Pattern Library for a brief.");
// The blend count is written into the text, so the model reads k=3 here whatever the handler does.
inline const QString patternCompose = QStringLiteral("Blend k=3 patterns into a composed skeleton based on the brief.");
// The preset names in this example match some of those listed in noAesthetic, the text for when no
// preset is found.
inline const QString aestheticRetrieve =
    QStringLiteral("Get the closest aesthetic preset (Linear-style, Apple HIG, etc.) for a mood description.");
inline const QString heuristicCheck =
    QStringLiteral("List applicable Nielsen / HIG / Material 3 rules for a design context.");
// Pairs with missingContrastArgs and unreadableColors, which name the fg and bg arguments and the
// colour forms that are accepted.
inline const QString contrastCheck =
    QStringLiteral("Compute WCAG contrast ratio between two CSS colors. Returns ratio + AA/AAA pass.");
inline const QString wcagAudit = QStringLiteral("Full WCAG audit on rendered HTML. Returns structured issues.");
// Its warnings below, lintTryBang, lintAsBang and lintBangDot, each describe one force-unwrap or
// force-cast form found by pattern.
inline const QString codeLint = QStringLiteral("Run swift-format on a Swift snippet. Returns linted output + warnings.");
// Asks the model for an ordering: check budgets first, then recommend sizes.
inline const QString hostCapacity = QStringLiteral(
    "Current cluster host budgets (Mac/Zode1/Dera2/cloud). Use BEFORE recommending model sizes.");
// Pairs with noEvalData, which names the child agent when no score is recorded yet.
inline const QString evalScore =
    QStringLiteral("Last week's eval score for a child agent (Designer/Reviewer/Builder/Companion).");
// Pairs with sessionSearchPunt, which repeats the query back to the model.
inline const QString previousSessionSearch = QStringLiteral("Search the user's conversation history for prior context.");
// The description already says the tool returns nothing useful, and exemplarPunt further down
// points to pattern_retrieve instead.
inline const QString exemplarRetrieve = QStringLiteral(
    "Get k=5 closest gold-standard examples for an agent given a brief. (Punts in v1 — AK4 dropped.)");
// This and the next two consult tools each have a matching fixed result below (claudePunt,
// codexPunt, consensusPunt) that sends the user to the existing model selection instead.
inline const QString claudeConsult =
    QStringLiteral("Consult Claude Opus directly for hard reasoning. Use sparingly — rate-limited.");
inline const QString codexConsult = QStringLiteral("Consult Codex (GPT-5 Codex via Groq) for code-specific reasoning.");
inline const QString multiSourceConsensus =
    QStringLiteral("Fire the same prompt to k=3 best LLMs in parallel; return consensus.");
inline const QString paletteInsert = QStringLiteral("Insert a component snippet into the design plane at cursor position.");
// Pairs with spoken, the fixed confirmation at the end of this file.
inline const QString personalVoiceSay = QStringLiteral(
    "Speak a short message via the user's configured TTS lane (Personal Voice / ElevenLabs / Apple).");
// Pairs with videoRenderLines and videoRequest, which answer with motion-as-code guidance.
inline const QString videoRender = QStringLiteral(
    "Generate a short video clip from a motion prompt via Veo 3 (Google) or Sora 2 (OpenAI) — whichever Frontier "
    "lane the user has configured. Returns a URL. Use sparingly; each call costs ~$0.10-0.50 per second generated.");

// ---- Fixed results -------------------------------------------------------
inline const QString wcagChecklist = QStringLiteral(
    "WCAG 2.2 checklist (call DesignCritic for full audit):\n"
    "- 1.1.1 alt text on every image\n"
    "- 1.3.1 semantic structure (headings, lists, regions)\n"
    "- 1.4.3 contrast ratio ≥ 4.5:1 for normal text (use contrast_check tool)\n"
    "- 2.1.1 keyboard-operable interactive elements\n"
    "- 2.4.4 link purpose clear from text or accessible name\n"
    "- 3.3.2 form fields labelled\n"
    "- 4.1.2 ARIA roles + states where native elements don't suffice");
// These fixed results contain no call arguments, so the model gets the same text every time, and
// each one points to another route by name.
inline const QString exemplarPunt = QStringLiteral(
    "Exemplar library not in v1. Use pattern_retrieve(brief) for closest-archetype guidance instead.");
inline const QString claudePunt =
    QStringLiteral("Direct Claude consultation is a v1.1 feature. For now, the user can select Claude Opus from the "
                   "LeftRail Frontier section if they have an Anthropic key configured.");
inline const QString codexPunt =
    QStringLiteral("Direct Codex consultation is a v1.1 feature. For now, select 'GPT-5 Codex' from the LeftRail "
                   "Frontier section if you have an OpenAI key configured.");
inline const QString consensusPunt =
    QStringLiteral("Multi-model consensus is already available — user can multi-select 2+ LLMs in LeftRail and "
                   "MultiModelRouter (AE7) will fan out + synthesize. Suggest that in your response.");

// ---- Dispatch -------------------------------------------------------------
inline QString notAvailable(const QString &tool, const QString &agent)
{
    // Example: notAvailable("web_search", "Designer") gives "Tool web_search not available for
    // agent Designer.", with the final period appended as a single UTF-16 character.
    return QStringLiteral("Tool ") + tool + QStringLiteral(" not available for agent ") + agent + u'.';
}
// Example: unknownTool("foo") gives "Unknown tool: foo"; the name is repeated back exactly as it
// was given.
inline QString unknownTool(const QString &tool) { return QStringLiteral("Unknown tool: ") + tool; }
// Example: missingArg("query") gives "missing arg: query"; when two arguments are needed, the
// fixed texts missingDiffArgs and missingContrastArgs name both.
inline QString missingArg(const QString &name) { return QStringLiteral("missing arg: ") + name; }

// ---- Handlers -------------------------------------------------------------
inline const QString tokensNotLoaded = QStringLiteral("Design tokens not loaded");
// A token name has a category part and a key part joined by a dot, as in the example inside the
// text.
inline const QString tokenNameShape =
    QStringLiteral("Token name must be 'category.key' (e.g. color.brand-primary)");
inline QString unknownToken(const QString &name)
{
    // Example: unknownToken("color.brnd") gives "Unknown token: color.brnd. Categories: color,
    // spacing, radius, shadow, motion." The five category names are fixed text and are not read
    // from the loaded tokens.
    return QStringLiteral("Unknown token: ") + name + QStringLiteral(". Categories: color, spacing, radius, shadow, motion.");
}
// The text calls an empty result a token violation, because raw values show up as the absence of
// any token.
inline const QString noTokensUsed = QStringLiteral("No tokens detected (HTML may use raw values — token violation).");
// Only the prefix is fixed; the token names that follow it are appended elsewhere.
inline const QString tokensUsedPrefix = QStringLiteral("Tokens used: ");
inline const QString missingDiffArgs = QStringLiteral("missing args: html_a + html_b");

// Ends in a newline so that the matches can start on their own lines.
inline const QString matchingComponents = QStringLiteral("Matching components:\n");
inline const QString noComponents =
    QStringLiteral("No components matched. Try a different category or broader intent.");

inline const QString noPattern =
    QStringLiteral("No matching pattern found. Try a more specific brief or use pattern_compose for blending.");
inline const QString noAesthetic =
    QStringLiteral("No aesthetic matched. Try: Linear-style, Apple HIG, Material 3, Brutalist, Warm-friendly.");
// Like matchingComponents, this heading ends in a newline before the list.
inline const QString heuristicsHeading = QStringLiteral("Applicable heuristics:\n");
inline const QString noHeuristics = QStringLiteral("No heuristics matched this context.");
inline const QString noPatterns = QStringLiteral("No patterns matched");
// Zero is accepted, and only negative values get this message.
inline const QString negativeK = QStringLiteral("k must be 0 or more");

inline const QString missingContrastArgs = QStringLiteral("missing args: fg + bg");
// Names the two colour notations the parser is meant to accept, so the model can retry in one of
// them.
inline const QString unreadableColors = QStringLiteral("Couldn't parse colors. Use #RRGGBB or rgb(R,G,B) format.");

inline const QString lintTryBang = QStringLiteral("try! force-unwrap — use try? or do/catch");
inline const QString lintAsBang = QStringLiteral("as! force-cast — use as? + guard");
inline const QString lintBangDot = QStringLiteral("possible force-unwrap !. — prefer optional chaining");
// Heading for one or more warnings; lintClean is the text for none.
inline const QString lintHeading = QStringLiteral("Heuristic warnings:\n");
inline const QString lintClean = QStringLiteral("No issues found by heuristic check.");

// Message for when no hardware profiler is attached, so host budgets cannot be read.
inline const QString profilerMissing = QStringLiteral("HardwareProfiler not attached");

inline QString noEvalData(const QString &child)
{
    // Example: noEvalData("Designer") gives "No eval data for Designer yet. …" followed by the
    // same fixed tail for every child.
    return QStringLiteral("No eval data for ") + child
           + QStringLiteral(" yet. E5a eval dazeror shipped but weekly runs haven't accumulated history. "
                            "Check back next week.");
}
inline QString sessionSearchPunt(const QString &query)
{
    // The query is placed between single quotes just as it was given. Example: "login flow" ends
    // the text with "Their query was: 'login flow'."
    return QStringLiteral("Previous session search is a v1.1 feature. The user can scroll their chat history "
                          "manually. Their query was: '")
           + query + QStringLiteral("'.");
}
// Each entry is one line, and the empty QString() entries are blank separators; the list ends with
// an empty entry, placed before the request line built by videoRequest.
inline const QStringList videoRenderLines{
    QStringLiteral("Video generation lane not connected in this build. Two paths:"),
    QString(),
    QStringLiteral("1. PREFERRED — describe the motion as CODE: emit Framer Motion + CSS keyframes + SwiftUI "
                   ".animation. Use the Animations/ category in the component palette for grounded examples "
                   "(button-bounce, list-stagger, modal-spring-in, hero-fade-in, etc.). This is what users actually "
                   "want 80% of the time — runnable motion, not a video clip."),
    QString(),
    QStringLiteral("2. v1.1 video lane: when the user connects an OpenAI key (Sora 2) or Google key (Veo 3) in "
                   "Setup, this tool will route to whichever Frontier video lane is reachable. Until then, "
                   "code-shaped motion is the right answer."),
    QString(),
};
inline QString videoRequest(const QString &prompt, int seconds)
{
    // Example: videoRequest("waves", 5) gives "Requested prompt was: \"waves\" (5s). For now, fall
    // through to motion-code."
    return QStringLiteral("Requested prompt was: \"") + prompt + QStringLiteral("\" (") + QString::number(seconds)
           + QStringLiteral("s). For now, fall through to motion-code.");
}
// A fixed confirmation that does not include the spoken text.
inline const QString spoken = QStringLiteral("Spoken via active TTS tier.");

} // namespace ToolTexts
