/*
 * Scans a folder of line-delimited JSON findings into a deduplicated, sorted gap list and hides
 * the gaps recorded in an append-only resolved log. refresh rereads the log before the findings,
 * so hashes resolved elsewhere are skipped during the scan. markResolved appends to the log, drops
 * the matching rows at once and updates the status line. The first scan is queued from the
 * constructor, and time comes from an injectable clock when one is set.
 */
#include "Growth/GapTrackerService.h"

#include "Core/AppPaths.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

const QString gapTrackerFindingsSuffix = QStringLiteral("jsonl");
// The log's summary keeps at most this many graphemes of the finding.
constexpr qsizetype gapTrackerSummaryLength = 160;

// The whole file as text, or nothing when it cannot be read or is not UTF-8.
std::optional<QString> gapTrackerReadUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Decodes the whole buffer at once, so an invalid sequence anywhere drops the entire file, not
    // just one line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

GapTrackerService::GapTrackerService(QObject *parent)
    : QObject(parent)
    , m_findingsDir(AppPaths::juryFindingsDir())
    , m_resolvedLog(AppPaths::gapTrackerLog())
    , m_statusLine(QStringLiteral("Gaps \u00B7 not loaded yet"))
{
    // Creates the findings folder when it is missing, so the first scan lists an empty folder.
    QDir().mkpath(m_findingsDir);
    // Deferred to the event loop, so the first scan runs after construction returns and the
    // creator can connect to the signals first.
    QTimer::singleShot(0, this, &GapTrackerService::refresh);
}

void GapTrackerService::refresh()
{
    // The scan is synchronous, so isRefreshing is true only for the span of this call; listeners
    // see true and then false.
    setRefreshing(true);
    m_resolvedHashes = readResolvedHashes();
    m_gaps.setGaps(readFindings(findingsFiles()));
    publishStatusLine();
    setRefreshing(false);
}

void GapTrackerService::markResolved(const Gap &gap)
{
    // Added to the set before the write, so a new hash raises the resolved count even if the
    // append fails.
    m_resolvedHashes.insert(gap.contentHash);
    const QJsonObject line{
        {QStringLiteral("hash"), gap.contentHash},
        {QStringLiteral("resolved_at"), Iso8601::format(now())},
        {QStringLiteral("summary"), Graphemes::left(gap.finding, gapTrackerSummaryLength)},
        {QStringLiteral("juror"), gap.juror},
        {QStringLiteral("severity"), gap.severity},
    };
    // One append, never a rewrite: the juries and other readers share the log.
    // A line that cannot be written leaves the gap hidden until the next scan.
    Json::appendLine(m_resolvedLog, line);
    m_gaps.removeHash(gap.contentHash);
    publishStatusLine();
}

QString GapTrackerService::statusLineFor(const QList<Gap> &gaps, qsizetype resolvedCount)
{
    std::array<qsizetype, 4> counts{};
    for (const Gap &gap : gaps) {
        const int rank = gap.severityRank();
        // Unknown severities rank 4 and are left out of all four counts.
        if (rank < int(counts.size()))
            ++counts[std::size_t(rank)];
    }
    return QStringLiteral("P0:%1 \u00B7 P1:%2 \u00B7 P2:%3 \u00B7 P3:%4 \u00B7 %5 resolved")
        .arg(counts[0])
        .arg(counts[1])
        .arg(counts[2])
        .arg(counts[3])
        .arg(resolvedCount);
}

QSet<QString> GapTrackerService::readResolvedHashes() const
{
    QSet<QString> hashes;
    QFile file(m_resolvedLog);
    // A missing log yields no resolved hashes instead of an error.
    if (!QFileInfo(m_resolvedLog).isFile() || !file.open(QIODevice::ReadOnly))
        return hashes;
    // Line by line, so one damaged line costs only its own resolution.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const std::optional<QJsonObject> entry = Json::parseObject(line);
        if (!entry)
            continue;
        if (const std::optional<QString> hash = Json::toString(entry->value(QStringLiteral("hash"))))
            hashes.insert(*hash);
    }
    return hashes;
}

QStringList GapTrackerService::findingsFiles() const
{
    const QFileInfoList entries =
        QDir(m_findingsDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList files;
    for (const QFileInfo &entry : entries) {
        // Regular files only: reading a pipe or a device would never end.
        if (entry.suffix() == gapTrackerFindingsSuffix && entry.isFile())
            files.append(entry.fileName());
    }
    // Sorted by name so a finding's first report, whose id, file and fix are kept, comes from the
    // same file on every scan.
    std::sort(files.begin(), files.end());
    return files;
}

QList<Gap> GapTrackerService::readFindings(const QStringList &files) const
{
    QList<Gap> gaps;
    QHash<QString, qsizetype> rowOfHash;
    const QDir folder(m_findingsDir);
    for (const QString &name : files) {
        const std::optional<QString> text = gapTrackerReadUtf8(folder.filePath(name));
        if (!text)
            continue;
        const QStringList lines = text->split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            const std::optional<QJsonObject> row = Json::parseObject(trimmed.toUtf8());
            if (!row)
                continue;
            // now() is read for each row, so rows without a stamp in one scan can differ by the
            // time spent reading.
            std::optional<Gap> gap = Gap::fromJsonRow(*row, name, now());
            if (!gap || m_resolvedHashes.contains(gap->contentHash))
                continue;
            const auto held = rowOfHash.constFind(gap->contentHash);
            if (held == rowOfHash.constEnd()) {
                rowOfHash.insert(gap->contentHash, gaps.size());
                gaps.append(std::move(*gap));
                continue;
            }
            // A repeat only raises the count and keeps the later time; the first row's id, source
            // file and fix stay.
            Gap &first = gaps[*held];
            ++first.occurrenceCount;
            first.ts = std::max(first.ts, gap->ts);
        }
    }
    // Severity first with P0 on top, then newest first; stable_sort keeps the file and line order
    // between gaps with equal rank and time.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap &a, const Gap &b) {
        if (a.severityRank() != b.severityRank())
            return a.severityRank() < b.severityRank();
        return a.ts > b.ts;
    });
    return gaps;
}

void GapTrackerService::setRefreshing(bool refreshing)
{
    if (refreshing == m_isRefreshing)
        return;
    m_isRefreshing = refreshing;
    emit isRefreshingChanged();
}

void GapTrackerService::publishStatusLine()
{
    const QString line = statusLineFor(m_gaps.gaps(), m_resolvedHashes.size());
    // Nothing is emitted when the text is unchanged.
    if (line == m_statusLine)
        return;
    m_statusLine = line;
    emit statusLineChanged();
}

QDateTime GapTrackerService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}
