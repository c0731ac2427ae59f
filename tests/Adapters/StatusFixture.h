/*
 * Builds the on-disk state that the Designer's adapter status reads under the temporary home, and
 * hands out a status service with a frozen clock. The constructor clears the training tree and
 * both record files, so a fixture must exist before any service or scene that reads them. The
 * static helpers then write record lists, capture logs and evaluation files wherever the service's
 * own directory functions point. installed() and mac() fill in default fields that the caller's
 * object lacks, so each test states only what it varies.
 */
#pragma once

#include "support/TestFiles.h"

#include "Adapters/DesignerAdapterStatusService.h"
#include "Core/AppPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The files the Designer's status reads, under the temporary home: each
// fixture starts from an empty training tree and no record files. The clock
// stands at 2025-03-10T12:00:00Z.
struct StatusFixture
{
    static QDateTime fixedNow() { return QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC); }

    StatusFixture()
    {
        QDir(AppPaths::claudeRoot() + QStringLiteral("/data/lora-train")).removeRecursively();
        // The support folder is made first so that later writes into it succeed on a fresh home.
        // QFile::remove just returns false when a record file is already absent.
        QDir().mkpath(AppPaths::appSupport());
        QFile::remove(installedFile());
        QFile::remove(macFile());
    }

    static QString installedFile() { return QDir(AppPaths::appSupport()).filePath("installed-adapters.json"); }
    static QString macFile() { return QDir(AppPaths::appSupport()).filePath("discovered-mac-adapters.json"); }

    static void makeAdapterFolder() { QDir().mkpath(DesignerAdapterStatusService::adaptersDir()); }

    static QJsonObject installed(const QString &name, const QJsonObject &more = {})
    {
        // The name is always written over any name in more. The date and folder are only defaults,
        // so a caller's own installedAt or sourceDir wins.
        QJsonObject object = more;
        object.insert("modelName", name);
        if (!object.contains("installedAt"))
            object.insert("installedAt", "2025-03-01T08:00:00Z");
        if (!object.contains("sourceDir"))
            object.insert("sourceDir", "/adapters/" + name);
        return object;
    }
    static QJsonObject mac(const QString &name, const QJsonObject &more = {})
    {
        // The same pattern as installed(), but with the snake_case keys of the
        // found-on-this-machine file.
        QJsonObject object = more;
        object.insert("model_name", name);
        if (!object.contains("adapter_path"))
            object.insert("adapter_path", "/mac/" + name);
        if (!object.contains("discovered_at"))
            object.insert("discovered_at", "2025-03-01T08:00:00Z");
        return object;
    }

    static void writeInstalled(const QJsonArray &records) { writeFile(installedFile(), QJsonDocument(records).toJson()); }
    static void writeMac(const QJsonArray &records) { writeFile(macFile(), QJsonDocument(records).toJson()); }

    static void writeCaptures(const QString &day, const QByteArray &bytes)
    {
        writeFile(DesignerAdapterStatusService::learningDir() + "/design-sessions-" + day + ".jsonl", bytes);
    }
    static void writeEval(const QString &agent, const QByteArray &bytes)
    {
        writeFile(DesignerAdapterStatusService::evalDir() + "/" + agent + "-last.json", bytes);
    }

    static std::unique_ptr<DesignerAdapterStatusService> service()
    {
        // Each call gives a new service whose clock always returns fixedNow. Any time the service
        // reads is therefore the same in every run.
        return std::make_unique<DesignerAdapterStatusService>([] { return fixedNow(); });
    }
};
