/*
 * Defines ToolDispatcher's handlers and the parsing and formatting helpers they share. Arguments
 * are read through text() and wholeNumber(), so a value of the wrong JSON type counts as absent;
 * it then either fails the call or falls back to a default. Token tools go through designSystem()
 * and tokenGroup(), knowledge tools through m_knowledge, and contrast_check through
 * relativeLuminance() and wcagLuminance(). Every handler ends in answer(), so each call adds to
 * recentResults. design_token_diff runs handleTokenUsed twice as well, so one diff call adds three
 * entries.
 */
#include "ToolDispatcher.h"

#include "Core/ComponentCatalog.h"
#include "Core/DesignSystemRegistry.h"
#include "Fleet/HardwareProfiler.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Platform/Graphemes.h"
#include "Skills/ToolTexts.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QJsonValue>

#include <algorithm>
#include <climits>
#include <cmath>

// The handlers behind the tools: each answers from its arguments and partners,
// records the answer and returns it. A text argument counts only as a JSON
// string; a count only as a JSON number with a whole value a count can hold.

namespace {

// Used by pattern_compose when k is absent or not a whole number.
constexpr int defaultPatternCount = 3;
// How many heuristic documents heuristic_check asks the knowledge service for.
constexpr int heuristicCount = 5;
// Each heuristic body is cut to this many graphemes, keeping the list short.
constexpr int heuristicBodyLength = 200;
// Passed to the catalogue before the category filter, so a filtered answer can list fewer than
// eight components.
constexpr int componentLimit = 8;
// Used by video_render when duration_s is absent or not a whole number.
constexpr int defaultVideoSeconds = 5;
// The prompt echoed back by video_render is cut to this many graphemes.
constexpr int videoPromptLength = 120;

// A number, bool, array or null under the key gives nothing, just as a missing key does.
std::optional<QString> text(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Beyond the 32-bit range a value is no count: converting it would be undefined.
std::optional<int> wholeNumber(const QJsonObject &args, const char *key)
{
    const QJsonValue value = args.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // For example, 3.0 gives 3, while 2.5, NaN, 1e10 and the string "3" all give nothing, so
    // callers fall back to their default.
    if (!std::isfinite(number) || number != std::floor(number) || number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return int(number);
}

// Swift's split(separator: ".", maxSplits: 1): empty pieces are dropped and do
// not count as the one split, the rest after it stays whole.
QStringList splitOnceAtDot(const QString &name)
{
    // Tracing ".color.primary": the leading dot only moves start, and the next dot pushes "color",
    // which ends the loop. The rest, "primary", is appended below. "color..primary" gives "color"
    // and ".primary". "a.b.c" gives "a" and "b.c". "color." gives only "color".
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size() && pieces.isEmpty(); ++i) {
        if (name.at(i) != u'.')
            continue;
        if (i > start)
            pieces << name.mid(start, i - start);
        start = i + 1;
    }
    if (start < name.size())
        pieces << name.mid(start);
    return pieces;
}

// Returns nullptr for any other category. Only token_lookup can reach motion, because token_used
// walks just four groups.
const QMap<QString, QString> *tokenGroup(const DesignSystemRegistry::Tokens &tokens, const QString &category)
{
    if (category == QLatin1String("color"))
        return &tokens.color;
    if (category == QLatin1String("spacing"))
        return &tokens.spacing;
    if (category == QLatin1String("radius"))
        return &tokens.radius;
    if (category == QLatin1String("shadow"))
        return &tokens.shadow;
    if (category == QLatin1String("motion"))
        return &tokens.motion;
    return nullptr;
}

// Exactly two hex digits: no sign, no blank.
std::optional<int> hexPair(QStringView pair)
{
    // No length check: callers always pass a two-character slice. For example, "ff" gives 255 and
    // "0a" gives 10.
    int value = 0;
    for (const QChar c : pair) {
        // QChar::isDigit also accepts digits of other scripts, hence the ASCII bound. Upper-case
        // letters count as non-digits; relativeLuminance lowercases its input before calling this.
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c >= u'a' && c <= u'f')       ? c.unicode() - 'a' + 10
                                                           : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

QString budgetLine(const HostBudget &budget)
{
    // A non-finite amount is shown as ∞ rather than printed by %f.
    const QString amount = std::isfinite(budget.availableGB)
                               ? QString::asprintf("%.1f GB", budget.availableGB)
                               : QStringLiteral("∞");
    // For example, a reachable host named "Host" with 12.345 GB gives "✓ Host: 12.3 GB available".
    return (budget.reachable ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + budget.displayName
           + QStringLiteral(": ") + amount + QStringLiteral(" available");
}

} // namespace

ToolDispatcher::ToolResult ToolDispatcher::handleTokenLookup(const QJsonObject &args)
{
    const QString tool = QStringLiteral("token_lookup");
    const std::optional<QString> name = text(args, "name");
    if (!name)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("name")));
    const std::optional<DesignSystemRegistry::Tokens> &tokens = designSystem().tokens();
    if (!tokens)
        return answer(tool, false, ToolTexts::tokensNotLoaded);
    // Example: "color.primary" gives the pieces "color" and "primary". A bare "color" gives one
    // piece and is answered with the name-shape message.
    const QStringList pieces = splitOnceAtDot(*name);
    if (pieces.size() != 2)
        return answer(tool, false, ToolTexts::tokenNameShape);
    const QMap<QString, QString> *group = tokenGroup(*tokens, pieces.at(0));
    if (!group || !group->contains(pieces.at(1)))
        return answer(tool, false, ToolTexts::unknownToken(*name));
    // Echoes the name as given, so a color token primary holding "#fff" answers "color.primary =
    // #fff".
    return answer(tool, true, *name + QStringLiteral(" = ") + group->value(pieces.at(1)));
}

ToolDispatcher::ToolResult ToolDispatcher::handleTokenUsed(const QJsonObject &args)
{
    const QString tool = QStringLiteral("token_used");
    const std::optional<QString> html = text(args, "html");
    if (!html)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("html")));
    const std::optional<DesignSystemRegistry::Tokens> &tokens = designSystem().tokens();
    if (!tokens)
        return answer(tool, false, ToolTexts::tokensNotLoaded);
    QStringList used;
    for (const QString &category : {QStringLiteral("color"), QStringLiteral("spacing"), QStringLiteral("radius"),
                                    QStringLiteral("shadow")}) {
        // All four of these names map to a group, so the pointer is never null here.
        const QMap<QString, QString> &group = *tokenGroup(*tokens, category);
        for (auto token = group.cbegin(); token != group.cend(); ++token) {
            // An empty value would be "found" in every snippet.
            if (!token.value().isEmpty() && html->contains(token.value()))
                used << category + u'.' + token.key();
        }
    }
    if (used.isEmpty())
        return answer(tool, true, ToolTexts::noTokensUsed);
    // Sorted as whole strings, so for example "color.primary" comes before "spacing.md" whatever
    // order the maps gave.
    used.sort();
    return answer(tool, true, ToolTexts::tokensUsedPrefix + used.join(QStringLiteral(", ")));
}

ToolDispatcher::ToolResult ToolDispatcher::handleTokenDiff(const QJsonObject &args)
{
    const QString tool = QStringLiteral("design_token_diff");
    const std::optional<QString> before = text(args, "html_a");
    const std::optional<QString> after = text(args, "html_b");
    if (!before || !after)
        return answer(tool, false, ToolTexts::missingDiffArgs);
    // Each inner call records its own result before the diff answer is recorded. Either half may
    // be a failure text, for example when tokens are not loaded, yet the diff itself still answers
    // success.
    const ToolResult first = handleTokenUsed({{QStringLiteral("html"), *before}});
    const ToolResult second = handleTokenUsed({{QStringLiteral("html"), *after}});
    return answer(tool, true,
                  QStringLiteral("Before:\n") + first.text + QStringLiteral("\n\nAfter:\n") + second.text);
}

ToolDispatcher::ToolResult ToolDispatcher::handleComponentSearch(const QJsonObject &args)
{
    const QString tool = QStringLiteral("component_search");
    const QString category = text(args, "category").value_or(QString());
    const QString intent = text(args, "intent").value_or(QString());
    // Both arguments are optional. With neither given the query is empty, and the catalogue
    // decides what that returns.
    QList<ComponentCatalog::Item> items =
        ComponentCatalog::briefingFor((category + u' ' + intent).trimmed(), componentLimit);
    if (!category.isEmpty()) {
        // The catalogue's ranking is kept; only the category has to match, and case is ignored in
        // that comparison.
        items.removeIf([&](const ComponentCatalog::Item &item) {
            return item.category.compare(category, Qt::CaseInsensitive) != 0;
        });
    }
    if (items.isEmpty())
        return answer(tool, false, ToolTexts::noComponents);
    QStringList lines;
    for (const ComponentCatalog::Item &item : std::as_const(items)) {
        // Falls back to the display text when an item has no intent.
        const QString what = item.intent.isEmpty() ? item.display : item.intent;
        lines << QStringLiteral("- ") + item.category + u'/' + item.name + QStringLiteral(" — ") + what;
    }
    return answer(tool, true, ToolTexts::matchingComponents + lines.join(u'\n'));
}

ToolDispatcher::ToolResult ToolDispatcher::handlePatternRetrieve(const QJsonObject &args)
{
    const QString tool = QStringLiteral("pattern_retrieve");
    const std::optional<QString> brief = text(args, "brief");
    // A missing knowledge service gets the same missing-argument answer as a missing brief.
    if (!brief || !m_knowledge)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("brief")));
    const QList<BundledKnowledgeService::Document> found = m_knowledge->patternsFor(*brief, 1);
    if (found.isEmpty())
        return answer(tool, false, ToolTexts::noPattern);
    return answer(tool, true, QStringLiteral("Pattern: ") + found.first().title + QStringLiteral("\n\n")
                                  + found.first().body);
}

ToolDispatcher::ToolResult ToolDispatcher::handlePatternCompose(const QJsonObject &args)
{
    const QString tool = QStringLiteral("pattern_compose");
    const std::optional<QString> brief = text(args, "brief");
    if (!brief || !m_knowledge)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("brief")));
    // A k that is not a whole number, a string "2" for example, quietly becomes 3, while a
    // negative whole number is refused. Zero is passed on to the knowledge service.
    const int count = wholeNumber(args, "k").value_or(defaultPatternCount);
    if (count < 0)
        return answer(tool, false, ToolTexts::negativeK);
    const QList<BundledKnowledgeService::Document> found = m_knowledge->patternsFor(*brief, count);
    if (found.isEmpty())
        return answer(tool, false, ToolTexts::noPatterns);
    QStringList entries;
    // Numbered from 1 in the text. The blend count below is the number found, which can be below
    // k.
    for (qsizetype n = 0; n < found.size(); ++n) {
        entries << QStringLiteral("Pattern %1 (").arg(n + 1) + found.at(n).title + QStringLiteral("):\n")
                       + found.at(n).body;
    }
    return answer(tool, true,
                  QStringLiteral("Blend these %1 patterns based on the brief:\n\n").arg(found.size())
                      + entries.join(QStringLiteral("\n\n---\n\n")));
}

ToolDispatcher::ToolResult ToolDispatcher::handleAestheticRetrieve(const QJsonObject &args)
{
    const QString tool = QStringLiteral("aesthetic_retrieve");
    const std::optional<QString> mood = text(args, "mood");
    // As in pattern_retrieve, a missing knowledge service is reported as a missing mood.
    if (!mood || !m_knowledge)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("mood")));
    const QList<BundledKnowledgeService::Document> found = m_knowledge->aestheticsFor(*mood, 1);
    if (found.isEmpty())
        return answer(tool, false, ToolTexts::noAesthetic);
    return answer(tool, true, QStringLiteral("Aesthetic: ") + found.first().title + QStringLiteral("\n\n")
                                  + found.first().body);
}

ToolDispatcher::ToolResult ToolDispatcher::handleHeuristicCheck(const QJsonObject &args)
{
    const QString tool = QStringLiteral("heuristic_check");
    const std::optional<QString> context = text(args, "designContext");
    if (!context || !m_knowledge)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("designContext")));
    // A missing knowledge service, checked above, is reported as a missing designContext.
    const QList<BundledKnowledgeService::Document> found = m_knowledge->heuristicsFor(*context, heuristicCount);
    if (found.isEmpty())
        return answer(tool, false, ToolTexts::noHeuristics);
    QStringList lines;
    for (const BundledKnowledgeService::Document &document : found)
        lines << QStringLiteral("- ") + document.title + QStringLiteral(": ")
                     + Graphemes::left(document.body, heuristicBodyLength);
    return answer(tool, true, ToolTexts::heuristicsHeading + lines.join(u'\n'));
}

ToolDispatcher::ToolResult ToolDispatcher::handleContrastCheck(const QJsonObject &args)
{
    const QString tool = QStringLiteral("contrast_check");
    const std::optional<QString> fg = text(args, "fg");
    const std::optional<QString> bg = text(args, "bg");
    if (!fg || !bg)
        return answer(tool, false, ToolTexts::missingContrastArgs);
    const std::optional<double> first = relativeLuminance(*fg);
    const std::optional<double> second = relativeLuminance(*bg);
    if (!first || !second)
        return answer(tool, false, ToolTexts::unreadableColors);
    // WCAG contrast ratio; max and min make the order of fg and bg irrelevant. Black on white: (1
    // + 0.05) / (0 + 0.05) = 21, printed "21.00:1", PASS at both levels.
    const double ratio = (std::max(*first, *second) + 0.05) / (std::min(*first, *second) + 0.05);
    const auto verdict = [ratio](double needed) { return ratio >= needed ? "PASS" : "FAIL"; };
    return answer(tool, true,
                  QString::asprintf("Contrast ratio: %.2f:1\nWCAG AA (4.5:1) for normal text: %s\nWCAG AAA (7:1): %s",
                                    ratio, verdict(4.5), verdict(7.0)));
}

std::optional<double> ToolDispatcher::relativeLuminance(const QString &cssColor)
{
    // Trimmed and lowercased first, so " #FF0000 " reads as "#ff0000". Short forms such as "#fff"
    // fail the size check and end as nothing.
    const QString color = cssColor.trimmed().toLower();
    if (color.startsWith(u'#') && color.size() == 7) {
        const QStringView view(color);
        const auto r = hexPair(view.sliced(1, 2));
        const auto g = hexPair(view.sliced(3, 2));
        const auto b = hexPair(view.sliced(5, 2));
        if (!r || !g || !b)
            return std::nullopt;
        return wcagLuminance(*r, *g, *b);
    }
    if (color.startsWith(QLatin1String("rgb("))) {
        QList<double> channels;
        // Drops the last character, whatever it is, along with the "rgb(" prefix: "rgb(255, 0, 0)"
        // gives "255, 0, 0".
        const QString inner = color.mid(4, color.size() - 5);
        for (const QString &piece : inner.split(u',', Qt::SkipEmptyParts)) {
            bool read = false;
            const double channel = piece.trimmed().toDouble(&read);
            // A piece that does not parse is skipped rather than refused, so only the count of
            // parsed channels decides the result.
            if (!read)
                continue;
            // Not a colour at all; finite channels are clamped as CSS does.
            if (!std::isfinite(channel))
                return std::nullopt;
            // For example, 300 becomes 255 and -20 becomes 0.
            channels << std::clamp(channel, 0.0, 255.0);
        }
        // Exactly three readable channels; "rgba(" never reaches this branch, because it fails the
        // "rgb(" prefix check.
        if (channels.size() != 3)
            return std::nullopt;
        return wcagLuminance(channels.at(0), channels.at(1), channels.at(2));
    }
    return std::nullopt;
}

double ToolDispatcher::wcagLuminance(double r, double g, double b)
{
    // sRGB linearisation of the WCAG relative-luminance formula: 255 maps to 1 and 0 maps to 0.
    const auto linear = [](double channel) {
        const double s = channel / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // Weights sum to 1, so white gives 1.0 and pure red "rgb(255,0,0)" gives 0.2126.
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

ToolDispatcher::ToolResult ToolDispatcher::handleCodeLint(const QJsonObject &args)
{
    const QString tool = QStringLiteral("code_lint");
    const std::optional<QString> swift = text(args, "swift");
    if (!swift)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("swift")));
    QStringList warnings;
    // Plain substring checks on the source text, with no parsing, so the patterns also match
    // inside strings and comments.
    if (swift->contains(QLatin1String("try!")))
        warnings << ToolTexts::lintTryBang;
    if (swift->contains(QLatin1String("as!")))
        warnings << ToolTexts::lintAsBang;
    if (swift->contains(QLatin1String("!.")) && !swift->contains(QLatin1String("\\!")))
        warnings << ToolTexts::lintBangDot;
    // Warnings still count as success; only a missing argument fails.
    if (warnings.isEmpty())
        return answer(tool, true, ToolTexts::lintClean);
    return answer(tool, true, ToolTexts::lintHeading + QStringLiteral("- ") + warnings.join(QStringLiteral("\n- ")));
}

ToolDispatcher::ToolResult ToolDispatcher::handleHostCapacity(const QJsonObject &)
{
    const QString tool = QStringLiteral("host_capacity");
    if (!m_hardware)
        return answer(tool, false, ToolTexts::profilerMissing);
    QStringList lines;
    // Budgets are shown in the profiler's order, one line each. If there are no budgets the answer
    // is a success with empty text.
    const HardwareProfiler::Budgets budgets = m_hardware->budgets();
    for (const HostBudget &budget : budgets)
        lines << budgetLine(budget);
    return answer(tool, true, lines.join(u'\n'));
}

ToolDispatcher::ToolResult ToolDispatcher::handleEvalScore(const QJsonObject &args)
{
    // Always a failure that names the child, "designer" when none is given; no score is read.
    return answer(QStringLiteral("eval_score"), false,
                  ToolTexts::noEvalData(text(args, "child").value_or(QStringLiteral("designer"))));
}

ToolDispatcher::ToolResult ToolDispatcher::handlePreviousSessionSearch(const QJsonObject &args)
{
    // Always a failure; the conversation store is not searched here.
    return answer(QStringLiteral("previous_session_search"), false,
                  ToolTexts::sessionSearchPunt(text(args, "query").value_or(QString())));
}

ToolDispatcher::ToolResult ToolDispatcher::handlePersonalVoiceSay(const QJsonObject &args)
{
    const QString tool = QStringLiteral("personal_voice_say");
    const std::optional<QString> words = text(args, "text");
    // A missing voice service gets the same answer as missing text.
    if (!words || !m_voice)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("text")));
    // The call returns after handing over the words, and success is reported without waiting for
    // speech to finish.
    m_voice->speak(*words, std::nullopt, std::nullopt, false);
    return answer(tool, true, ToolTexts::spoken);
}

ToolDispatcher::ToolResult ToolDispatcher::handleVideoRender(const QJsonObject &args)
{
    const QString tool = QStringLiteral("video_render");
    const std::optional<QString> prompt = text(args, "prompt");
    if (!prompt)
        return answer(tool, false, ToolTexts::missingArg(QStringLiteral("prompt")));
    // The duration is passed on as given, zero or negative included; only a non-whole value falls
    // back to 5.
    const int seconds = wholeNumber(args, "duration_s").value_or(defaultVideoSeconds);
    QStringList lines = ToolTexts::videoRenderLines;
    lines << ToolTexts::videoRequest(Graphemes::left(*prompt, videoPromptLength), seconds);
    // Always answers failure, with the render request text built from the shortened prompt and the
    // duration.
    return answer(tool, false, lines.join(u'\n'));
}
