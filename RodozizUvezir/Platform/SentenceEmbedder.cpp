/*
 * Turns text into a fixed-length vector of unit length built from hashed features. Lower-cased
 * text is split into runs of letters and numbers. Each run adds 2 to the bucket of its own hash
 * and 1 to the bucket of each of its framed trigrams; a bucket is the FNV-1a hash modulo the
 * dimension. Each bucket's count is damped to 1 + ln(count), and the vector is divided by its
 * Euclidean length.
 */
#include "SentenceEmbedder.h"

#include "Platform/WordSet.h"

#include <QHash>

#include <cmath>

namespace {

// Trigrams of the word framed by boundary marks, so short words and word
// starts and ends carry their own features.
QStringList trigrams(const QString &word)
{
    // The marks give a one-letter word one trigram, and give "ab" two: start mark, a, b and a, b,
    // end mark.
    const QList<uint> points = (u'\x02' + word + u'\x03').toUcs4();
    QStringList grams;
    for (qsizetype i = 0; i + 3 <= points.size(); ++i)
        grams.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + i), 3));
    return grams;
}

} // namespace

QString SentenceEmbedder::id() const
{
    return QStringLiteral("sentence-hash-v1/256");
}

int SentenceEmbedder::dimension() const
{
    return defaultDimension;
}

quint32 SentenceEmbedder::fnv1a(const QByteArray &bytes)
{
    quint32 hash = 2166136261u;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::optional<SentenceEmbedder::Vector> SentenceEmbedder::vector(const QString &text) const
{
    // Repeated words count, so the counts come from every occurrence.
    QHash<int, double> counts;
    bool anyWord = false;
    QString lowered = text.toLower();
    QString word;
    const auto addWord = [&] {
        if (word.isEmpty())
            return;
        anyWord = true;
        // The "w:" and "t:" prefixes keep a word and a trigram of the same text from hashing
        // alike, though different features may still share a bucket and add up.
        counts[int(fnv1a("w:" + word.toUtf8()) % defaultDimension)] += 2.0;
        for (const QString &gram : trigrams(word))
            counts[int(fnv1a("t:" + gram.toUtf8()) % defaultDimension)] += 1.0;
        word.clear();
    };
    for (const char32_t codePoint : lowered.toUcs4()) {
        if (QChar::isLetterOrNumber(codePoint))
            word.append(QString::fromUcs4(&codePoint, 1));
        else
            addWord();
    }
    addWord();
    // Punctuation-only or empty text has no vector. Past here at least one bucket holds 1 or more,
    // so the norm below is never zero.
    if (!anyWord)
        return std::nullopt;
    Vector values(defaultDimension, 0.0);
    double squares = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // A trigram bucket hit once weighs 1, and a word seen once (count 2) weighs about 1.69, so
        // repeats grow the weight slowly.
        const double weight = 1.0 + std::log(it.value());
        values[it.key()] = weight;
    }
    for (const double value : std::as_const(values))
        squares += value * value;
    const double norm = std::sqrt(squares);
    for (double &value : values)
        value /= norm;
    return values;
}
