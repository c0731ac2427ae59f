#pragma once

#include <QList>
#include <QString>

#include <optional>

// The studio's English sentence embedding: a fixed-length vector of doubles
// for a text, or none for a text without a letter or a number. The words
// (lower-cased, as the keyword search cuts them) and their character
// trigrams are hashed with FNV-1a over UTF-8 into the buckets, counted
// sublinearly and scaled to unit length, so the same text gives the same
// vector in every process. Callable from any thread at once.
class SentenceEmbedder
{
public:
    using Vector = QList<double>;

    static constexpr int defaultDimension = 256;

    virtual ~SentenceEmbedder() = default;

    // Names the method and its size; kept beside stored vectors, which are
    // only reused under the same id.
    virtual QString id() const;
    virtual int dimension() const;
    virtual std::optional<Vector> vector(const QString &text) const;

    static quint32 fnv1a(const QByteArray &bytes);
};
