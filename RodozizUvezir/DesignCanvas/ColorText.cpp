/*
 * Converts between colour text in rgb()/rgba() notation and QColor. fromRGBA trims the text, takes
 * what lies between the first "(" and the first ")", splits it on commas and reads three
 * whole-number channels plus an optional alpha through the helpers above it. cssRGBA goes the
 * other way and writes channels truncated to integers with a three-decimal alpha.
 */
#include "ColorText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Only spaces and tabs are stripped, unlike QString::trimmed; newlines and other whitespace stay
// and then fail the digit pattern.
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// ASCII digits only, with an optional sign; digits of other scripts do not count.
std::optional<double> wholeNumber(const QString &piece)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    // A value too large for qlonglong fails here and gives nothing.
    const qlonglong value = piece.toLongLong(&ok);
    return ok ? std::optional<double>(double(value)) : std::nullopt;
}

// Alpha outside 0…1 would make no colour at all here; CSS clamps it the same way.
float alphaOf(const QStringList &pieces)
{
    // Only the fourth piece is read as alpha; any pieces after it are ignored.
    if (pieces.size() < 4)
        return 1.0f;
    bool ok = false;
    const double alpha = pieces.at(3).toDouble(&ok);
    // A NaN alpha falls back to 1; infinities are clamped to 0 or 1.
    if (!ok || std::isnan(alpha))
        return 1.0f;
    return float(std::clamp(alpha, 0.0, 1.0));
}

} // namespace

namespace ColorText {

std::optional<QColor> fromRGBA(const QString &text)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    if (!trimmed.startsWith(QLatin1String("rgb")))
        return std::nullopt;
    const qsizetype open = trimmed.indexOf(u'(');
    const qsizetype close = trimmed.indexOf(u')');
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    // SkipEmptyParts makes "rgb(1,,2,3)" read as the three channels 1, 2 and 3.
    QStringList pieces = trimmed.mid(open + 1, close - open - 1).split(u',', Qt::SkipEmptyParts);
    for (QString &piece : pieces)
        piece = trimmedSpacesAndTabs(piece);
    if (pieces.size() < 3)
        return std::nullopt;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> value = wholeNumber(pieces.at(i));
        if (!value)
            return std::nullopt;
        // For example, "128" becomes 128 / 255 ≈ 0.502.
        channels[i] = *value / 255.0;
    }
    return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]), alphaOf(pieces));
}

QString cssRGBA(const QColor &colour)
{
    if (!colour.isValid())
        return QStringLiteral("rgba(0,0,0,1)");
    const QColor rgb = colour.toRgb();
    // Truncation, not rounding: 0.999 × 255 = 254.745 gives 254.
    const auto channel = [](float value) { return int(std::trunc(double(value) * 255.0)); };
    char alpha[32];
    // For example, an alpha of 0.5 is written as "0.500".
    std::snprintf(alpha, sizeof alpha, "%.3f", double(rgb.alphaF()));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(channel(rgb.redF()))
        .arg(channel(rgb.greenF()))
        .arg(channel(rgb.blueF()))
        .arg(QString::fromLatin1(alpha));
}

} // namespace ColorText
