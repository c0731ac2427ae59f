/*
 * Turns one JSON row of a findings file into a Gap and derives its labels: content digest,
 * severity rank, juror symbol and severity colour. fromJsonRow fills defaults before hashing, so
 * equal fields give equal digests on every read. Both the colour and the rank-based lookups go
 * through rankOf, which keeps the severity scale in one place.
 */
#include "Growth/Gap.h"

#include "Platform/Graphemes.h"
#include "Platform/Json.h"

#include <array>
#include <utility>

namespace {

constexpr quint64 gapFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 gapFnvPrime = 0x100000001b3ULL;
// Only this many graphemes of the finding enter the digest, so two findings that differ only past
// that point share one digest.
constexpr qsizetype gapHashedFindingLength = 200;

quint64 gapFnv1a64(const QByteArray &bytes)
{
    quint64 hash = gapFnvOffsetBasis;
    // Each byte is XORed in before the multiply, which is the FNV-1a order; swapping the two steps
    // gives different digests.
    for (const char byte : bytes) {
        hash ^= quint64(quint8(byte));
        hash *= gapFnvPrime;
    }
    return hash;
}

std::optional<QString> gapRowText(const QJsonObject &row, const QString &key)
{
    return Json::toString(row.value(key));
}

} // namespace

QString gapHash(const QString &juror, const QString &severity, const std::optional<QString> &rule,
                const std::optional<QString> &file, std::optional<qint64> line, const QString &finding)
{
    const QChar separator = u'|';
    const QString input = juror + separator + severity + separator + rule.value_or(QString()) + separator
        + file.value_or(QString()) + separator + (line ? QString::number(*line) : QString()) + separator
        + Graphemes::left(finding, gapHashedFindingLength);
    // Base 16 without padding, so a hash whose top nibble is zero has fewer than 16 digits.
    return QString::number(gapFnv1a64(input.toUtf8()), 16);
}

std::optional<Gap> Gap::fromJsonRow(const QJsonObject &row, const QString &sourceFile, const QDateTime &readAt)
{
    const std::optional<QString> finding = gapRowText(row, QStringLiteral("finding"));
    if (!finding || finding->isEmpty())
        return std::nullopt;

    Gap gap;
    // A fresh id on every read: it tells rows apart in the view but differs between scans; the
    // content hash is the key that lasts.
    gap.id = QUuid::createUuid();
    gap.juror = gapRowText(row, QStringLiteral("juror")).value_or(unknownJuror);
    gap.severity = gapRowText(row, QStringLiteral("severity")).value_or(defaultSeverity);
    gap.rule = gapRowText(row, QStringLiteral("rule"));
    gap.file = gapRowText(row, QStringLiteral("file"));
    gap.line = Json::toInteger(row.value(QStringLiteral("line")));
    gap.finding = *finding;
    gap.suggestedFix = gapRowText(row, QStringLiteral("suggested_fix"));
    // Internet date-times only: whole seconds with "Z" or a numeric offset.
    const std::optional<QString> stamp = gapRowText(row, QStringLiteral("ts"));
    const std::optional<QDateTime> parsed = stamp ? Iso8601::parseWithOffset(*stamp) : std::nullopt;
    gap.ts = parsed.value_or(readAt);
    gap.occurrenceCount = 1;
    gap.sourceFile = sourceFile;
    // Hashed after defaults are applied, so a row with no juror hashes exactly like a row that
    // names the juror "unknown".
    gap.contentHash = gapHash(gap.juror, gap.severity, gap.rule, gap.file, gap.line, gap.finding);
    return gap;
}

int Gap::rankOf(const QString &severity)
{
    static const std::array<QString, 4> ranked = {QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"),
                                                  QStringLiteral("P3")};
    for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
        if (severity == ranked[rank])
            return int(rank);
    }
    // Any unlisted severity ranks 4, after P3; GapListModel indexes its five-entry role table with
    // this value.
    return int(ranked.size());
}

QString Gap::jurorEmoji() const
{
    static const std::array<std::pair<QString, QString>, 6> symbols = {{
        {QStringLiteral("apple"), QStringLiteral("\U0001F34E")},
        {QStringLiteral("pixar"), QStringLiteral("\U0001F39E\uFE0F")},
        {QStringLiteral("claude"), QStringLiteral("\U0001F3AF")},
        {QStringLiteral("codex"), QStringLiteral("\U0001F528")},
        {QStringLiteral("chatgpt"), QStringLiteral("\U0001F3AC")},
        {QStringLiteral("qa"), QStringLiteral("\U0001F91D")},
    }};
    for (const auto &[id, symbol] : symbols) {
        if (juror == id)
            return symbol;
    }
    return QStringLiteral("\u2022");
}

QColor Gap::colorOf(const QString &severity)
{
    switch (rankOf(severity)) {
    case 0:
        return QColor::fromRgbF(0.93f, 0.20f, 0.20f);
    case 1:
        return QColor::fromRgbF(0.98f, 0.55f, 0.10f);
    case 2:
        return QColor::fromRgbF(0.85f, 0.69f, 0.21f);
    case 3:
        return QColor::fromRgbF(0.45f, 0.55f, 0.65f);
    default:
        // The platform's standard grey.
        return QColor::fromRgb(142, 142, 147);
    }
}
