/*
 * Reads the radar's files without writing: registry parsing, sweep folder listing, and the
 * per-entry record lookup that refresh chains together, plus the order the list is shown in. Each
 * registry read goes back to disk. Malformed input yields nothing or a stub rather than an error.
 */
#include "RadarFiles.h"

#include "Platform/Json.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace RadarFiles {

std::optional<QList<QJsonObject>> competitorEntries(const QJsonObject &registry)
{
    const QJsonValue competitors = registry.value(QStringLiteral("competitors"));
    if (!competitors.isArray())
        return std::nullopt;
    QList<QJsonObject> entries;
    const QJsonArray array = competitors.toArray();
    entries.reserve(array.size());
    for (const QJsonValue &element : array) {
        // A single non-object element makes the whole registry unusable, not just that element.
        if (!element.isObject())
            return std::nullopt;
        entries.append(element.toObject());
    }
    return entries;
}

std::optional<QList<QJsonObject>> readSystemRegistry(const QString &path)
{
    const std::optional<QJsonObject> registry = Json::readObjectFile(path);
    if (!registry)
        return std::nullopt;
    return competitorEntries(*registry);
}

QSet<QString> systemRegistryIDs(const QString &path)
{
    QSet<QString> ids;
    for (const QJsonObject &entry : readSystemRegistry(path).value_or(QList<QJsonObject>())) {
        if (const std::optional<QString> id = Json::toString(entry.value(QStringLiteral("id"))))
            ids.insert(*id);
    }
    return ids;
}

QStringList sweepFolders(const QString &snapshotsDir)
{
    QStringList folders = QDir(snapshotsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorted in descending order, so "b" comes before "a" and recordFor tries the greatest name
    // first.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return b < a; });
    return folders;
}

bool isSnapshotSafeID(const QString &id)
{
    // Blocks ".", "..", both separators and NUL, so "<id>.json" joined to a folder cannot leave
    // that folder.
    return id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(u'\0'));
}

std::optional<CompetitorDeepDive> recordFor(const QJsonObject &entry, const QString &snapshotsDir,
                                            const QStringList &folders)
{
    const std::optional<QString> id = Json::toString(entry.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    if (isSnapshotSafeID(*id)) {
        // With folders "b" then "a" and id "x", this tries snapshotsDir/b/x.json and then
        // snapshotsDir/a/x.json. A missing or non-object file moves on to the next folder.
        for (const QString &folder : folders) {
            const QString file = snapshotsDir + QLatin1Char('/') + folder + QLatin1Char('/') + *id + QStringLiteral(".json");
            if (const std::optional<QJsonObject> snapshot = Json::readObjectFile(file))
                return CompetitorDeepDive::from(entry, *snapshot, folder);
        }
    }
    // An unsafe id never touches the disk and always becomes a stub.
    return CompetitorDeepDive::stubFromRegistry(entry);
}

int threatRank(const QString &threatLevel)
{
    if (threatLevel == QLatin1String("high"))
        return 0;
    if (threatLevel == QLatin1String("medium"))
        return 1;
    if (threatLevel == QLatin1String("low"))
        return 2;
    return 3;
}

void sortForRadar(QList<CompetitorDeepDive> &records)
{
    // The sort is stable, so records with the same rank and the same lower-cased name keep their
    // input order. "Beta" at "high" sorts ahead of "alpha" at "low".
    std::stable_sort(records.begin(), records.end(), [](const CompetitorDeepDive &a, const CompetitorDeepDive &b) {
        const int rankA = threatRank(a.threatLevel);
        const int rankB = threatRank(b.threatLevel);
        if (rankA != rankB)
            return rankA < rankB;
        return a.name.toLower() < b.name.toLower();
    });
}

} // namespace RadarFiles
