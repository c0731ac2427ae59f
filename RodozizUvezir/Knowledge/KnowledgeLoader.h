#pragma once

#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeIndex.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class SentenceEmbedder;

// One complete load of the library, away from the main thread: walks the
// bundle's and the overlay's three libraries in their fixed order, reads each
// item file (or takes it from the index cache), lets an overlay document
// replace its namesake from the bundle, and gives the documents with their
// word sets and vectors. It touches nothing of the service.
namespace KnowledgeLoader {

using Document = BundledKnowledgeService::Document;

struct Plan
{
    // The resource bundle's folder; empty when there is none.
    QString bundleRoot;
    QString overlayRoot;
    // Empty: no cache.
    QString cachePath;
    std::shared_ptr<const SentenceEmbedder> embedder;
    BundledKnowledgeService::FileReader reader;
};

struct Library
{
    QList<Document> documents;
    QList<KnowledgeIndex::Entry> entries;
    // The last bundle library that was not found, as "<name> not found in bundle".
    std::optional<QString> lastError;
};

Library load(const Plan &plan);

// The whole file, or none when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

} // namespace KnowledgeLoader
