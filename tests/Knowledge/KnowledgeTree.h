/*
 * Sets up a throwaway knowledge library for the tests: a temporary bundle folder made the
 * ResourceBundle root, and the user overlay under AppPaths::appKnowledgeDir(), which is emptied
 * when the tree is built and again when it goes. Tests write items into either side through
 * bundle, bundleBytes and overlay, all of which go through write. loadedLibrary then builds a
 * BundledKnowledgeService and waits for its first lastRefreshAtChanged, so the tree must be filled
 * before that call. StubEmbedder answers vector lookups from a hash the test fills, and the idsOf
 * overloads reduce documents or hits to their ids for comparison.
 */
#pragma once

#include "Core/AppPaths.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Platform/ResourceBundle.h"
#include "Platform/SentenceEmbedder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A resource bundle of the test's own making and an empty user overlay; both
// are gone when it goes.
class KnowledgeTree
{
public:
    explicit KnowledgeTree(QStringList bundleLibraries = {"PatternLibrary", "AestheticLibrary", "Heuristics"})
    {
        // Clearing the overlay first keeps files left by an earlier test out of this test's load.
        QDir(AppPaths::appKnowledgeDir()).removeRecursively();
        // Only the listed libraries get a folder, so leaving one out lets a test check the
        // missing-library error, as aMissingBundleLibrary does.
        for (const QString &library : bundleLibraries)
            QDir(m_bundle.path()).mkpath(library);
        // From here on the service under test reads its bundle from this temporary folder.
        ResourceBundle::setRoot(m_bundle.path());
    }
    ~KnowledgeTree()
    {
        // The root is cleared in the body, before m_bundle and its folder are destroyed.
        ResourceBundle::setRoot(QString());
        QDir(AppPaths::appKnowledgeDir()).removeRecursively();
    }
    KnowledgeTree(const KnowledgeTree &) = delete;
    KnowledgeTree &operator=(const KnowledgeTree &) = delete;

    QString bundlePath(const QString &relative) const { return m_bundle.filePath(relative); }
    static QString overlayPath(const QString &relative) { return QDir(AppPaths::appKnowledgeDir()).filePath(relative); }

    QString bundle(const QString &relative, const QJsonObject &item) const
    {
        return write(bundlePath(relative), QJsonDocument(item).toJson());
    }
    QString bundleBytes(const QString &relative, const QByteArray &bytes) const
    {
        return write(bundlePath(relative), bytes);
    }
    static QString overlay(const QString &relative, const QJsonObject &item)
    {
        return write(overlayPath(relative), QJsonDocument(item).toJson());
    }

    // Missing parent folders are created, then the file is truncated and written; a failed open or
    // short write only warns, and the path is returned either way so callers can reuse it, as
    // badFiles does when it changes permissions.
    static QString write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }

private:
    // QTemporaryDir removes its folder and every bundle file in it when the tree is destroyed.
    QTemporaryDir m_bundle;
};

// Vectors fixed by the test, looked up by the exact text; none for any other.
class StubEmbedder : public SentenceEmbedder
{
public:
    // Keyed by the exact input text, so the test fills it with the very strings that will be
    // embedded.
    QHash<QString, Vector> vectors;
    QString id() const override { return QStringLiteral("stub"); }
    int dimension() const override { return 2; }
    std::optional<Vector> vector(const QString &text) const override
    {
        const auto found = vectors.constFind(text);
        // A text with no entry yields nullopt rather than any vector.
        return found == vectors.cend() ? std::nullopt : std::optional<Vector>(*found);
    }
};

inline std::unique_ptr<BundledKnowledgeService>
loadedLibrary(std::shared_ptr<const SentenceEmbedder> embedder = nullptr)
{
    auto service = std::make_unique<BundledKnowledgeService>(std::move(embedder));
    // The spy is connected before control returns to the event loop; wait runs the loop for up to
    // 20 seconds, and a timeout only warns, so the checks that follow fail by themselves.
    QSignalSpy loaded(service.get(), &BundledKnowledgeService::lastRefreshAtChanged);
    if (!loaded.wait(20000))
        qWarning("the library did not load");
    return service;
}

inline QStringList idsOf(const QList<BundledKnowledgeService::Document> &documents)
{
    QStringList ids;
    for (const BundledKnowledgeService::Document &document : documents)
        ids << document.id;
    return ids;
}

inline QStringList idsOf(const QList<BundledKnowledgeService::Hit> &hits)
{
    QStringList ids;
    for (const BundledKnowledgeService::Hit &hit : hits)
        ids << hit.document.id;
    return ids;
}
