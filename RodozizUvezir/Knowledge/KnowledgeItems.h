#pragma once

#include "Knowledge/BundledKnowledgeService.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The knowledge item file format: which files a library folder reads, the
// identifiers of their documents and how one item becomes a document.
namespace KnowledgeItems {

using Document = BundledKnowledgeService::Document;

// "json" in lower case, not "index.json", not hidden.
bool isItemFile(const QString &fileName);
// The documents of one parsed file: one, or one per identified element of a
// heuristic container.
QList<Document> documentsOf(const QString &filePath, const QJsonObject &object, Document::Kind kind, bool overlay);
Document buildDocument(const QString &id, Document::Kind kind, const QJsonObject &json, bool overlay);

} // namespace KnowledgeItems
