/*
 * Controls both catalog files the tests work with: ModelCatalog.json under a temporary resource
 * root, and cached-model-catalog.json in the app-support folder. A test builds bytes with
 * envelope, bareArray or withoutMeta, then writes them with writeBundle or writeCache.
 */
#pragma once

#include "Core/AppPaths.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A resource bundle of the test's own and the studio's cached catalog copy.
// Points the bundle at a fresh folder and removes any cached copy; undoes both
// when it goes.
class CatalogFixture
{
public:
    CatalogFixture()
    {
        ResourceBundle::setRoot(m_bundle.path());
        removeCache();
    }
    ~CatalogFixture()
    {
        ResourceBundle::setRoot({});
        removeCache();
    }

    static QString cachePath() { return QDir(AppPaths::appSupport()).filePath("cached-model-catalog.json"); }
    QString bundlePath() const { return m_bundle.filePath("ModelCatalog.json"); }

    void writeBundle(const QByteArray &bytes) const { write(bundlePath(), bytes); }
    void writeCache(const QByteArray &bytes) const
    {
        QDir().mkpath(AppPaths::appSupport());
        write(cachePath(), bytes);
    }

    static void removeCache()
    {
        QFile::remove(cachePath());
        // Also clears a folder sitting at the cache path, which QFile::remove leaves in place.
        QDir(cachePath()).removeRecursively();
    }

    // {"_meta": {"version": v}, "entries": [{id}], "brain_starters": [{id}]}
    static QByteArray envelope(const QString &version, const QString &id)
    {
        // The two-value QString::arg fills every %1 and %2 in one pass, so an id containing "%1"
        // is not substituted again. Neither value is JSON-escaped, so both must be free of quotes
        // and backslashes.
        return QStringLiteral(R"({"_meta": {"version": "%1"},
            "entries": [{"id": "%2", "display_name": "%2 model"}],
            "brain_starters": [{"tier": "t", "model_id": "%2", "display_name": "%2 starter"}]})")
            .arg(version, id)
            .toUtf8();
    }
    static QByteArray bareArray(const QString &id)
    {
        return QStringLiteral(R"([{"id": "%1", "display_name": "%1 model"}])").arg(id).toUtf8();
    }
    static QByteArray withoutMeta(const QString &id)
    {
        return QStringLiteral(R"({"entries": [{"id": "%1", "display_name": "%1 model"}]})").arg(id).toUtf8();
    }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // qFatal stops the whole run, so a test does not go on to read a file it failed to write.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
    }

    // Members are destroyed after the destructor body, so the bundle root is reset before this
    // folder is deleted.
    QTemporaryDir m_bundle;
};
