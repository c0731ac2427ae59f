/*
 * Formats token counts and dollar amounts for the savings card. Each of the snapshot's three texts
 * is built from these two formatters on every read.
 */
#include "BrainViews/TokenSavingsSnapshot.h"

#include <cstdio>

namespace {

QString printed(const char *format, double value)
{
    // snprintf writes into a fixed 400-byte buffer and truncates rather than overflows.
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QString tokensAndDollars(qint64 tokens, double dollars)
{
    return formatTokens(tokens) + QStringLiteral(" · ") + formatDollars(dollars);
}

} // namespace

QString formatTokens(qint64 count)
{
    // 12,345 prints "12.3k"; 2,500,000 prints "2.5M".
    if (count >= 1'000'000)
        return printed("%.1fM", double(count) / 1'000'000.0);
    if (count >= 1'000)
        return printed("%.1fk", double(count) / 1'000.0);
    return QString::number(count);
}

// Not-a-number is no amount at all, so it shows as nothing saved either.
QString formatDollars(double amount)
{
    return printed("$%.2f", amount > 0 ? amount : 0.0);
}

QString TokenSavingsSnapshot::claudeText() const
{
    return tokensAndDollars(claudeTokens, claudeDollars);
}

QString TokenSavingsSnapshot::codexText() const
{
    return tokensAndDollars(codexTokens, codexDollars);
}

QString TokenSavingsSnapshot::savedText() const
{
    return formatDollars(savedDollars);
}
