#pragma once

#include "Radar/CompetitorDeepDive.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the files the outside radar script writes, and the user registry
// the studio writes for it. Nothing here throws or writes.
namespace RadarFiles {

// The entries of a usable registry object: one whose "competitors" is an
// array of objects only. Nothing otherwise.
std::optional<QList<QJsonObject>> competitorEntries(const QJsonObject &registry);

// The system registry's entries; nothing when the file is unusable (unreadable,
// not an object, no "competitors", or not an array of objects).
std::optional<QList<QJsonObject>> readSystemRegistry(const QString &path);

// The string ids of a usable system registry; empty otherwise.
QSet<QString> systemRegistryIDs(const QString &path);

// The sweep folders under `snapshotsDir`, greatest name first (plain text
// comparison). Plain files, and links to files, are not sweeps.
QStringList sweepFolders(const QString &snapshotsDir);

// An id that names a file inside a sweep folder and nowhere else.
bool isSnapshotSafeID(const QString &id);

// The record of one registry entry: from the first sweep folder whose
// "<id>.json" holds an object, else a stub. Nothing without a string id.
std::optional<CompetitorDeepDive> recordFor(const QJsonObject &entry, const QString &snapshotsDir,
                                            const QStringList &folders);

// 0 for "high", 1 "medium", 2 "low", 3 anything else (case-sensitive).
int threatRank(const QString &threatLevel);
// By threat rank, then by lower-cased name.
void sortForRadar(QList<CompetitorDeepDive> &records);

} // namespace RadarFiles
