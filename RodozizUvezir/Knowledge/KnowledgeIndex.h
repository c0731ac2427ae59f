#pragma once

#include "Knowledge/BundledKnowledgeService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The library's search structures, built once per load: an inverted index of
// every body's word set and the documents' vectors in one array. Its results
// are exactly those of a linear scan over the library; only the work moved to
// load time. Immutable once built, so any thread may read it.
class KnowledgeIndex
{
public:
    using Document = BundledKnowledgeService::Document;
    using Hit = BundledKnowledgeService::Hit;
    using KindSet = BundledKnowledgeService::KindSet;
    using Vector = QList<double>;

    // One document's entry: its body's word set and its vector, if any.
    struct Entry
    {
        QStringList words;
        std::optional<Vector> vector;
    };

    KnowledgeIndex() = default;
    // `entries` in library order, one for each document of `documents`.
    KnowledgeIndex(const QList<Document> &documents, const QList<Entry> &entries);

    // Overlap of the query's words with each body, over the number of query words.
    QList<Hit> keywordSearch(const QList<Document> &documents, const QString &query, int k,
                             const KindSet &kinds) const;
    // Cosine similarity with each document that has a vector.
    QList<Hit> vectorSearch(const QList<Document> &documents, const Vector &query, int k,
                            const KindSet &kinds) const;

    // The score of two vectors: 0 for different lengths or a norm product of 0 or less.
    static double cosine(const Vector &a, const Vector &b);

private:
    static bool admits(const KindSet &kinds, Document::Kind kind);
    static QList<Hit> best(const QList<Document> &documents, std::vector<std::pair<int, double>> scored, int k);

    QHash<QString, std::vector<int>> m_postings;
    std::vector<Document::Kind> m_kinds;
    // Every vector's values back to back; a document without one has length -1.
    std::vector<double> m_values;
    std::vector<qsizetype> m_offsets;
    std::vector<qsizetype> m_lengths;
    std::vector<double> m_norms;
};
