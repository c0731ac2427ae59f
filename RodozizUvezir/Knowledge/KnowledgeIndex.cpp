/*
 * Builds and queries one load's search structures. The constructor files each document's position
 * under every word of its body and packs all vectors into one flat array, keeping each one's
 * offset, length and norm. Keyword search counts query-word hits per position, and vector search
 * takes a cosine against each stored vector. Both pass (position, score) pairs to best, which maps
 * positions back into the caller's list, so that list must be the one the index was built from, in
 * the same order.
 */
#include "KnowledgeIndex.h"

#include "Platform/WordSet.h"

#include <algorithm>
#include <cmath>

namespace {

double squareRootOfSquares(const double *values, qsizetype length)
{
    double sum = 0;
    for (qsizetype i = 0; i < length; ++i)
        sum += values[i] * values[i];
    return std::sqrt(sum);
}

double dot(const double *a, const double *b, qsizetype length)
{
    double sum = 0;
    for (qsizetype i = 0; i < length; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The norms are computed apart and then multiplied, as a plain cosine does,
// so the index and a scan give the very same numbers.
double cosineOf(const double *a, double normA, const double *b, double normB, qsizetype length)
{
    // Empty vectors score 0 instead of dividing 0 by 0.
    if (length == 0)
        return 0;
    const double product = normA * normB;
    // The negated test also sends a NaN product to 0, not only zero or negative ones.
    if (!(product > 0))
        return 0;
    return dot(a, b, length) / product;
}

} // namespace

KnowledgeIndex::KnowledgeIndex(const QList<Document> &documents, const QList<Entry> &entries)
{
    // `entries` is read with at() for every document position, so it needs at least as many
    // elements as `documents`.
    const int count = int(documents.size());
    m_kinds.reserve(count);
    m_offsets.reserve(count);
    m_lengths.reserve(count);
    m_norms.reserve(count);
    for (int position = 0; position < count; ++position) {
        m_kinds.push_back(documents.at(position).kind);
        const Entry &entry = entries.at(position);
        // Positions are appended in increasing order, so each postings list stays sorted by
        // library position.
        for (const QString &word : entry.words)
            m_postings[word].push_back(position);
        // The offset is pushed before the vector check, so every per-position array keeps one
        // element per document and they stay aligned.
        m_offsets.push_back(qsizetype(m_values.size()));
        if (!entry.vector) {
            // -1 marks a document without a vector; vectorSearch skips it outright, so it never
            // appears in vector hits, unlike a zero-norm vector, which scores 0.
            m_lengths.push_back(-1);
            m_norms.push_back(0);
            continue;
        }
        m_lengths.push_back(entry.vector->size());
        m_values.insert(m_values.end(), entry.vector->cbegin(), entry.vector->cend());
        m_norms.push_back(squareRootOfSquares(entry.vector->constData(), entry.vector->size()));
    }
}

bool KnowledgeIndex::admits(const KindSet &kinds, Document::Kind kind)
{
    return !kinds || kinds->contains(kind);
}

double KnowledgeIndex::cosine(const Vector &a, const Vector &b)
{
    if (a.size() != b.size())
        return 0;
    // Each side's norm is computed here, since these vectors are not in the index; lengths 3 and 4
    // return 0 above.
    return cosineOf(a.constData(), squareRootOfSquares(a.constData(), a.size()), b.constData(),
                    squareRootOfSquares(b.constData(), b.size()), a.size());
}

QList<KnowledgeIndex::Hit> KnowledgeIndex::best(const QList<Document> &documents,
                                                std::vector<std::pair<int, double>> scored, int k)
{
    // The stable sort keeps library order among equal scores, so ties rank by position, as a
    // linear scan would.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<Hit> hits;
    // A `k` larger than the number of scored positions returns just those positions.
    const qsizetype count = std::min<qsizetype>(qsizetype(scored.size()), k);
    hits.reserve(count);
    for (qsizetype n = 0; n < count; ++n)
        hits.append({documents.at(scored[n].first), scored[n].second});
    return hits;
}

QList<KnowledgeIndex::Hit> KnowledgeIndex::keywordSearch(const QList<Document> &documents, const QString &query,
                                                         int k, const KindSet &kinds) const
{
    if (k <= 0 || m_kinds.empty())
        return {};
    const QStringList queryWords = WordSet::of(query);
    if (queryWords.isEmpty())
        return {};
    std::vector<int> overlap(m_kinds.size(), 0);
    for (const QString &word : queryWords) {
        const auto postings = m_postings.constFind(word);
        if (postings == m_postings.cend())
            continue;
        for (const int position : *postings)
            ++overlap[position];
    }
    std::vector<std::pair<int, double>> scored;
    // E.g. query words "red", "bold" and "grid" against a body holding "red" and "grid": overlap
    // 2, score 2/3 ≈ 0.667.
    const double wordCount = double(queryWords.size());
    for (int position = 0; position < int(overlap.size()); ++position) {
        // Bodies sharing no query word are never scored, so keyword search can return fewer than
        // `k` hits.
        if (overlap[position] > 0 && admits(kinds, m_kinds[position]))
            scored.emplace_back(position, double(overlap[position]) / wordCount);
    }
    return best(documents, std::move(scored), k);
}

QList<KnowledgeIndex::Hit> KnowledgeIndex::vectorSearch(const QList<Document> &documents, const Vector &query,
                                                        int k, const KindSet &kinds) const
{
    if (k <= 0 || m_kinds.empty())
        return {};
    const double queryNorm = squareRootOfSquares(query.constData(), query.size());
    std::vector<std::pair<int, double>> scored;
    for (int position = 0; position < int(m_kinds.size()); ++position) {
        const qsizetype length = m_lengths[position];
        if (length < 0 || !admits(kinds, m_kinds[position]))
            continue;
        // A stored vector whose length differs from the query's is still scored, at 0, so it can
        // appear among the hits.
        const double score = length == query.size()
                                 ? cosineOf(query.constData(), queryNorm, m_values.data() + m_offsets[position],
                                            m_norms[position], length)
                                 : 0.0;
        scored.emplace_back(position, score);
    }
    return best(documents, std::move(scored), k);
}
