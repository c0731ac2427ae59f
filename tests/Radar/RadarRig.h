#pragma once

#include "support/TestFiles.h"

#include "Core/AppPaths.h"
#include "Radar/CompetitorRadarService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

// The radar's files in the test's temporary home: the outside script's
// registry and snapshots, the user registry, and a fake radar script that the
// real python3 runs.
namespace RadarRig {

inline QString radarFile(const QString &relative)
{
    return AppPaths::competitorRadarRoot() + QLatin1Char('/') + relative;
}

inline void writeRegistryBytes(const QByteArray &bytes)
{
    writeFile(AppPaths::competitorRegistry(), bytes);
}

inline void writeRegistry(const QJsonArray &competitors)
{
    writeRegistryBytes(QJsonDocument(QJsonObject{{"competitors", competitors}}).toJson());
}

inline void writeSnapshot(const QString &folder, const QString &id, const QJsonObject &snapshot)
{
    writeFile(radarFile("snapshots/" + folder + "/" + id + ".json"), QJsonDocument(snapshot).toJson());
}

inline void writeUserRegistry(const QJsonArray &competitors)
{
    writeFile(AppPaths::userCompetitorRegistry(),
              QJsonDocument(QJsonObject{{"version", 1}, {"competitors", competitors}}).toJson());
}

inline QByteArray userRegistryBytes()
{
    QFile file(AppPaths::userCompetitorRegistry());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject userRegistry()
{
    return QJsonDocument::fromJson(userRegistryBytes()).object();
}

// The fake script: python source after the standard imports, where `home`
// is the user's home and `root` the radar root.
inline void writeScript(const QString &body)
{
    writeFile(AppPaths::competitorRadarScript(),
              ("import json, os, sys, time\nhome = os.path.expanduser('~')\nroot = os.path.join(home, '.claude/data/competitor-radar')\n"
               + body + "\n")
                  .toUtf8());
}

// Nothing of the radar left from an earlier test function.
inline void clearRadar()
{
    QDir(AppPaths::competitorRadarRoot()).removeRecursively();
    QFile::remove(AppPaths::competitorRadarScript());
    QFile::remove(AppPaths::userCompetitorRegistry());
    for (const QString &backup : QDir(AppPaths::appSupport()).entryList({"competitor-registry.user.json.bak-*"}))
        QFile::remove(AppPaths::appSupport() + "/" + backup);
}

inline bool firstRefreshDone(const CompetitorRadarService &service)
{
    return service.statusLine() != QStringLiteral("Competitor radar \u00B7 not loaded yet");
}

inline QStringList entryIDs(const CompetitorRadarService &service)
{
    return service.entries()->ids();
}

inline const CompetitorDeepDive *entryOf(const CompetitorRadarService &service, const QString &id)
{
    for (const CompetitorDeepDive &record : service.entries()->records())
        if (record.id == id)
            return &record;
    return nullptr;
}

} // namespace RadarRig
