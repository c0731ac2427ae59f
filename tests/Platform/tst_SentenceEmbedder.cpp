/*
 * Checks WordSet::of, which splits text into distinct lowercase words, and SentenceEmbedder. The
 * embedder hashes words and character trigrams with FNV-1a into a 256-long vector of unit length.
 * Because the hash is fixed, the same text gives the same vector in every process. The cosine
 * helper relies on that unit length and skips normalising.
 */
#include "support/TestMain.h"

#include "Platform/SentenceEmbedder.h"
#include "Platform/WordSet.h"

#include <QTest>

#include <cmath>

namespace {

// Loops over a's length only, so both vectors must have the same size, as every 256-long embedding
// does.
double cosine(const QList<double> &a, const QList<double> &b)
{
    double dot = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        dot += a[i] * b[i];
    return dot; // both have unit length
}

} // namespace

class SentenceEmbedderTest : public QObject
{
    Q_OBJECT
private slots:
    void wordSets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("punctuation") << "Hero, split-layout!" << QStringList{"hero", "split", "layout"};
        // Case is folded and duplicates are dropped, so both spellings give one word.
        QTest::newRow("accents and case") << "ÉCLAT éclat" << QStringList{"éclat"};
        QTest::newRow("digits") << "h1 and ٣" << QStringList{"h1", "and", "٣"};
        QTest::newRow("nothing") << "!!! ..." << QStringList{};
        // A combining mark is not part of a word and splits "e" from the rest, while the
        // precomposed é stays inside its word.
        QTest::newRow("marks split words") << "e\u0301t\u00E9" << QStringList{"e", "t\u00E9"};
        // A letter outside the BMP, stored as a surrogate pair, stays part of its word; the emoji
        // is dropped.
        QTest::newRow("beyond the BMP") << "𝐀b 🙂 c" << QStringList{"𝐀b", "c"};
    }
    void wordSets()
    {
        QFETCH(QString, text);
        QTEST(WordSet::of(text), "words");
    }

    void fixedLengthUnitVectors()
    {
        const SentenceEmbedder embedder;
        QCOMPARE(embedder.id(), QStringLiteral("sentence-hash-v1/256"));
        for (const QString &text : {QStringLiteral("a"), QStringLiteral("split hero layout"),
                                    QString(100000, u'x') + QStringLiteral(" y"), QStringLiteral("🧑‍🎨 ok")}) {
            const std::optional<QList<double>> vector = embedder.vector(text);
            QVERIFY(vector);
            QCOMPARE(vector->size(), 256);
            QVERIFY(std::abs(cosine(*vector, *vector) - 1.0) < 1e-9);
        }
        // Text without any words gives nullopt, not a zero vector, which could not have unit
        // length.
        QVERIFY(!embedder.vector(QString()));
        QVERIFY(!embedder.vector(QStringLiteral("!!!")));
        QVERIFY(!embedder.vector(QStringLiteral("🙂 — 🙂")));
    }

    // FNV-1a, not the per-process seeded qHash: the buckets are the same in
    // every run, pinned here by the hash's published test values.
    void theSameVectorInEveryProcess()
    {
        QCOMPARE(SentenceEmbedder::fnv1a(""), 0x811c9dc5u);
        QCOMPARE(SentenceEmbedder::fnv1a("a"), 0xe40c292cu);
        QCOMPARE(SentenceEmbedder::fnv1a("foobar"), 0xbf9cf968u);
        const SentenceEmbedder embedder;
        // Case and punctuation do not change the words, so the vectors compare equal.
        QCOMPARE(embedder.vector("Split hero"), embedder.vector("split HERO!"));
        QList<int> buckets;
        const QList<double> vector = *embedder.vector(QStringLiteral("hero"));
        for (int i = 0; i < vector.size(); ++i) {
            if (vector[i] != 0)
                buckets << i;
        }
        // "w:hero" and the trigrams of the framed word, each in its own bucket or sharing one.
        QVERIFY(!buckets.isEmpty() && buckets.size() <= 5);
        // A feature's bucket is its hash modulo 256; "w:" marks the whole word and "t:" a trigram.
        QVERIFY(buckets.contains(int(SentenceEmbedder::fnv1a("w:hero") % 256)));
        QVERIFY(buckets.contains(int(SentenceEmbedder::fnv1a("t:her") % 256)));
    }

    void relatedTextsAreCloser()
    {
        const SentenceEmbedder embedder;
        const QList<double> query = *embedder.vector("split hero layout");
        const QList<double> hero =
            *embedder.vector("split-hero. Split hero with image right. A landing page leads with one message. hero split");
        const QList<double> aesthetic =
            *embedder.vector("Brutalist. Raw grids, heavy borders, system fonts and loud contrast. bold raw loud");
        // The query shares words with the hero text and none with the aesthetic text, so its
        // cosine with the hero text is higher.
        QVERIFY(cosine(query, hero) > cosine(query, aesthetic));
    }
};

DZ_TEST(SentenceEmbedderTest)

#include "tst_SentenceEmbedder.moc"
