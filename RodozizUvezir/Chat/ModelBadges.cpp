/*
 * Builds plain badge values for the chat header from engine state and keeps no state of its own.
 * shortName and reasonStyle feed qualityBadge, while selectedModel picks the model whose host
 * routingBadge describes. Each call derives its badge from its arguments and the shared color and
 * host-name helpers.
 */
#include "ModelBadges.h"

#include "Core/ChatColors.h"
#include "Core/CastAccent.h"
#include "Core/LLMHostNames.h"

#include <algorithm>
#include <utility>

namespace ModelBadges {

QString shortName(const QString &name)
{
    // Prefix, short name; the first that matches wins.
    static const std::pair<QLatin1String, QLatin1String> families[] = {
        {QLatin1String("kimi-k2"), QLatin1String("kimi-k2")},
        {QLatin1String("deepseek-v3.1"), QLatin1String("deepseek-v3.1")},
        {QLatin1String("qwen3-coder"), QLatin1String("qwen3-coder")},
        {QLatin1String("gemma3:27b"), QLatin1String("gemma3")},
        {QLatin1String("rodozizuvezirer"), QLatin1String("designer")},
        {QLatin1String("o-designer"), QLatin1String("designer")},
        {QLatin1String("o-builder"), QLatin1String("builder")},
        {QLatin1String("dazerorbuilder"), QLatin1String("builder")},
    };
    // The table is searched in order and the first matching prefix wins. For example,
    // "gemma3:27b-it" gives "gemma3" here.
    for (const auto &[prefix, result] : families) {
        if (name.startsWith(prefix, Qt::CaseSensitive))
            return result;
    }
    // A name without ":" is returned whole, for example "mistral".
    if (!name.contains(QLatin1Char(':')))
        return name;
    // Empty pieces are skipped: "llama3:8b" gives "llama3", ":latest" gives "latest", and "::"
    // leaves nothing and gives "".
    const QStringList pieces = name.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

ReasonStyle reasonStyle(const QString &reason)
{
    // The reason is matched exactly and case-sensitively; any other text, the empty one included,
    // falls through to the automatic style.
    if (reason == QLatin1String("manual"))
        return {QStringLiteral("lock.fill"), ChatColors::gray(), QStringLiteral("manual · ")};
    if (reason == QLatin1String("quality"))
        return {QStringLiteral("bolt.fill"), QColor::fromRgbF(0.59f, 0.39f, 0.93f), QStringLiteral("🚀 ")};
    if (reason == QLatin1String("specialist"))
        return {QStringLiteral("brain"), QColor::fromRgbF(0.00f, 0.78f, 0.95f), QStringLiteral("trained · ")};
    return {QStringLiteral("network"), secondaryColor(), QStringLiteral("auto · ")};
}

QString pinMenuTitle(bool pinned)
{
    return pinned ? QStringLiteral("✓ Unpin manual lane") : QStringLiteral("Pin manual lane");
}

QString criticMenuTitle(bool autoCriticOn)
{
    return autoCriticOn ? QStringLiteral("✓ Auto-critic on") : QStringLiteral("Enable auto-critic");
}

std::optional<QualityBadge> qualityBadge(const std::optional<QString> &modelName,
                                         const std::optional<QString> &reason, bool pinManualOnly,
                                         bool autoCriticEnabled)
{
    if (!modelName || !reason)
        return std::nullopt;
    const ReasonStyle style = reasonStyle(*reason);
    QualityBadge badge;
    // Pinning replaces only the symbol; the color and the text prefix still follow the reason.
    badge.symbol = pinManualOnly ? QStringLiteral("pin.fill") : style.symbol;
    badge.color = style.color;
    badge.text = style.prefix + shortName(*modelName);
    badge.showsShield = autoCriticEnabled;
    badge.pinMenuTitle = pinMenuTitle(pinManualOnly);
    badge.criticMenuTitle = criticMenuTitle(autoCriticEnabled);
    return badge;
}

std::optional<LLM> selectedModel(const QStringList &selectedLLMIDs, const QList<LLM> &llms)
{
    if (selectedLLMIDs.isEmpty())
        return std::nullopt;
    // The smallest id is taken by case-sensitive QString order, so ["b", "a"] picks "a". When that
    // id is missing from llms, the result is none even if another selected id is present.
    const QString first = *std::min_element(selectedLLMIDs.cbegin(), selectedLLMIDs.cend());
    const auto found = std::find_if(llms.cbegin(), llms.cend(), [&](const LLM &model) { return model.id == first; });
    if (found == llms.cend())
        return std::nullopt;
    return *found;
}

std::optional<RoutingBadge> routingBadge(const QStringList &selectedLLMIDs, const QList<LLM> &llms,
                                         const QString &targetAgent)
{
    const std::optional<LLM> model = selectedModel(selectedLLMIDs, llms);
    if (!model)
        return std::nullopt;
    const QString word = LLMHostNames::routingWord(model->host);
    const bool direct = LLMHostNames::isDirectOllama(model->host);
    const bool vault = targetAgent == vaultAgentID;

    RoutingBadge badge;
    // The text cases: vault on a direct host gives "O · <word>", any direct host gives "<word> ·
    // <name>", and everything else gives "via <name>". So a vault agent on a cluster host gets the
    // "via" text but the vault style below.
    if (vault && direct)
        badge.text = QStringLiteral("O · ") + word;
    else if (direct)
        badge.text = word + QStringLiteral(" · ") + model->name;
    else
        badge.text = QStringLiteral("via ") + model->name;

    // The style checks the vault first, so the vault look applies whatever the host.
    if (vault) {
        badge.variant = QStringLiteral("vault");
        badge.symbol = QStringLiteral("books.vertical.fill");
        // The chained assignment sets both the symbol and the outline to cyan.
        badge.symbolColor = badge.outline = ChatColors::cyan();
        badge.semibold = true;
        badge.tooltip = QStringLiteral("DE-Vev running on ") + word + QStringLiteral(" — vault RAG before answer");
    } else if (direct) {
        badge.variant = QStringLiteral("direct");
        badge.symbol = QStringLiteral("bolt.fill");
        badge.symbolColor = badge.outline = ChatColors::orange();
        badge.tooltip = QStringLiteral("Direct Ollama to ") + word;
    } else {
        badge.variant = QStringLiteral("cluster");
        badge.symbol = QStringLiteral("network");
        badge.symbolColor = secondaryColor();
        badge.outline = ChatColors::gray();
        badge.tooltip = QStringLiteral("Via cluster");
    }
    return badge;
}

} // namespace ModelBadges
