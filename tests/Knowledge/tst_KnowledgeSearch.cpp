/*
 * Tests search and briefing in BundledKnowledgeService. Without an embedder, ranking is by
 * keywords: a document scores the share of distinct query words found in its body. With
 * StubEmbedder, ranking is the cosine of fixed vectors. The scan helpers rebuild both rankings
 * over documents(), so a random library of 2000 documents can be checked against the index hit for
 * hit. Other cases cover the limit k, kind filters, per-kind shortcuts, odd Unicode queries and
 * the seed library. BriefingTest checks the prompt block's sections, line formats and per-section
 * caps.
 */
#include "KnowledgeTree.h"

#include "support/TempHome.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cmath>

using Document = BundledKnowledgeService::Document;
using Hit = BundledKnowledgeService::Hit;
using KindSet = BundledKnowledgeService::KindSet;

// Registers KindSet so it can be used as a QTest data column.
Q_DECLARE_METATYPE(KindSet)

namespace {

QJsonObject tagged(const QString &id, const QStringList &tags)
{
    // A document with only an id and tags, so each test controls the words it can match.
    return {{"id", id}, {"tags", QJsonArray::fromStringList(tags)}};
}

// The ranking written out as a plain scan over the library, for comparison.
QStringList scanWords(const QString &text)
{
    QStringList words;
    QString word;
    // Splits the lowercased text into runs of letters and digits per code point, and any other
    // character ends a word; "Hero, split-layout!" gives hero, split and layout.
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            // Appending the whole code point keeps letters outside the Basic Multilingual Plane
            // intact.
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    // Duplicates are dropped so a repeated query word counts once.
    words.removeDuplicates();
    return words;
}

QList<Hit> scanByKeywords(const QList<Document> &documents, const QString &query, int k)
{
    const QStringList queryWords = scanWords(query);
    QList<Hit> hits;
    for (const Document &document : documents) {
        const QStringList bodyWords = scanWords(document.body);
        int overlap = 0;
        for (const QString &word : queryWords)
            overlap += bodyWords.contains(word);
        if (overlap > 0)
            hits.append({document, double(overlap) / double(std::max<qsizetype>(queryWords.size(), 1))});
    }
    // The stable sort keeps library order among equal scores, and the index must match that order.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.score > b.score; });
    return hits.mid(0, k);
}

double scanCosine(const QList<double> &q, const QList<double> &v)
{
    // Vectors of different lengths, or empty ones, score 0; for example {1,0,0} against {1,0}
    // gives 0.
    if (q.size() != v.size() || q.isEmpty())
        return 0;
    double dot = 0, qq = 0, vv = 0;
    for (qsizetype i = 0; i < q.size(); ++i) {
        dot += q[i] * v[i];
        qq += q[i] * q[i];
        vv += v[i] * v[i];
    }
    const double product = std::sqrt(qq) * std::sqrt(vv);
    // A zero-length vector scores 0 rather than dividing by zero.
    return product > 0 ? dot / product : 0;
}

// `vectors` holds each document's vector, or none, in library order.
QList<Hit> scanByVectors(const QList<Document> &documents, const QList<std::optional<QList<double>>> &vectors,
                         const SentenceEmbedder &embedder, const QString &query, int k)
{
    const std::optional<QList<double>> q = embedder.vector(query);
    QList<Hit> hits;
    for (qsizetype n = 0; n < documents.size(); ++n) {
        // Documents without a vector are left out entirely, not scored 0.
        if (const std::optional<QList<double>> &v = vectors.at(n))
            hits.append({documents.at(n), scanCosine(*q, *v)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.score > b.score; });
    return hits.mid(0, k);
}

QList<std::pair<QString, double>> pairs(const QList<Hit> &hits)
{
    QList<std::pair<QString, double>> result;
    for (const Hit &hit : hits)
        result.append({hit.document.id, hit.score});
    return result;
}

} // namespace

// Keyword ranking (no embedder) and embedding ranking (a stub of fixed vectors).
class KnowledgeSearchTest : public QObject
{
    Q_OBJECT
private slots:
    void keywordScores_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<double>("score");
        // The query words are hero, split and layout; the tags supply two of them, so the score is
        // 2/3.
        QTest::newRow("three words, two found") << "Hero, split-layout!" << QStringList{"hero", "split"} << 2.0 / 3;
        // Lowercasing maps É to é, which matches the tag.
        QTest::newRow("accented upper case") << "ÉCLAT" << QStringList{"éclat"} << 1.0;
        QTest::newRow("digits stay in words") << "h1" << QStringList{"h1"} << 1.0;
        QTest::newRow("repeats count once") << "hero hero HERO" << QStringList{"hero"} << 1.0;
        // A score of -1 marks rows that expect no hit at all.
        QTest::newRow("punctuation only") << "!!!" << QStringList{"hero"} << -1.0;
        QTest::newRow("no overlap") << "footer" << QStringList{"hero"} << -1.0;
        // Accents are not stripped, so e does not match é.
        QTest::newRow("accent kept apart") << "eclat" << QStringList{"éclat"} << -1.0;
    }
    void keywordScores()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, tags);
        QFETCH(double, score);
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/doc.json", tagged("x", tags));
        const auto library = loadedLibrary();
        const QList<Hit> hits = library->search(query, 5);
        if (score < 0) {
            QVERIFY(hits.isEmpty());
            return;
        }
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().score, score);
    }

    void countsAndKinds_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<KindSet>("kinds");
        QTest::addColumn<QStringList>("ids");
        const QStringList all{"pattern/PatternLibrary/p", "aesthetic/AestheticLibrary/a", "heuristic/Heuristics/h",
                              "pattern/PatternLibrary/overlay-only"};
        // A k of zero or below returns nothing, and INT_MIN causes no overflow.
        QTest::newRow("k 0") << 0 << KindSet() << QStringList{};
        QTest::newRow("k -3") << -3 << KindSet() << QStringList{};
        QTest::newRow("k INT_MIN") << INT_MIN << KindSet() << QStringList{};
        // Every document scores 1.0 for "hero", so order falls back to library order.
        QTest::newRow("k 1000, equal scores in library order") << 1000 << KindSet() << all;
        QTest::newRow("k 2") << 2 << KindSet() << all.mid(0, 2);
        // An empty set selects no kind at all, while a default-constructed KindSet selects every
        // kind.
        QTest::newRow("empty kind set") << 5 << KindSet(QSet<Document::Kind>{}) << QStringList{};
        QTest::newRow("heuristics only") << 5 << KindSet(QSet{Document::Kind::heuristic})
                                         << QStringList{"heuristic/Heuristics/h"};
        QTest::newRow("patterns and aesthetics") << 5 << KindSet(QSet{Document::Kind::pattern, Document::Kind::aesthetic})
                                                 << QStringList{all[0], all[1], all[3]};
    }
    void countsAndKinds()
    {
        QFETCH(int, k);
        QFETCH(KindSet, kinds);
        KnowledgeTree tree;
        // Overlay first on disk: library order still puts it last.
        tree.overlay("PatternLibrary/overlay-only.json", tagged("o", {"hero"}));
        tree.bundle("Heuristics/h.json", tagged("h", {"hero"}));
        tree.bundle("AestheticLibrary/a.json", tagged("a", {"hero"}));
        tree.bundle("PatternLibrary/p.json", tagged("p", {"hero"}));
        const auto library = loadedLibrary();
        QTEST(idsOf(library->search("hero", k, kinds)), "ids");
    }

    // The heuristic scores higher, yet a pattern search never returns it.
    void kindShortcuts()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/p.json", tagged("p", {"hero"}));
        tree.bundle("AestheticLibrary/a.json", tagged("a", {"hero"}));
        tree.bundle("Heuristics/h.json", tagged("h", {"hero", "split"}));
        const auto library = loadedLibrary();
        // The heuristic matches both words and scores 1.0, against 0.5 for the others, yet each
        // shortcut returns only its own kind.
        QCOMPARE(idsOf(library->patternsFor("hero split", 5)), QStringList{"pattern/PatternLibrary/p"});
        QCOMPARE(idsOf(library->aestheticsFor("hero split", 5)), QStringList{"aesthetic/AestheticLibrary/a"});
        QCOMPARE(idsOf(library->heuristicsFor("hero split", 5)), QStringList{"heuristic/Heuristics/h"});
        QVERIFY(library->patternsFor("hero", 0).isEmpty());
        QVERIFY(library->heuristicsFor("hero", -1).isEmpty());
    }

    void embeddingRanking()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/same.json", QJsonObject{{"id", "same"}});
        tree.bundle("PatternLibrary/opposite.json", QJsonObject{{"id", "opposite"}});
        tree.bundle("PatternLibrary/longer.json", QJsonObject{{"id", "longer"}});
        tree.bundle("PatternLibrary/vectorless.json", QJsonObject{{"id", "vectorless"}});
        auto embedder = std::make_shared<StubEmbedder>();
        // "zero" maps to a zero vector; "vectorless" has no vector for its document body or as a
        // query.
        embedder->vectors = {{"same", {1, 0}}, {"opposite", {-1, 0}}, {"longer", {1, 0, 0}}, {"q", {1, 0}},
                             {"zero", {0, 0}}};
        const auto library = loadedLibrary(embedder);
        const QList<Hit> hits = library->search("q", 100);
        // same scores cos 1, longer scores 0 because its length differs from the query's, opposite
        // scores -1, and vectorless is left out.
        QCOMPARE(pairs(hits), (QList<std::pair<QString, double>>{
                                  {"pattern/PatternLibrary/same", 1.0},
                                  {"pattern/PatternLibrary/longer", 0.0},
                                  {"pattern/PatternLibrary/opposite", -1.0}}));
        // A zero query vector scores everything 0, in library order, still without keywords.
        QCOMPARE(library->search("zero", 100).size(), 3);
        for (const Hit &hit : library->search("zero", 100))
            QCOMPARE(hit.score, 0.0);
        // No vector for the query: keywords.
        QCOMPARE(idsOf(library->search("vectorless", 5)), QStringList{"pattern/PatternLibrary/vectorless"});
    }

    void aQueryVectorAndNoDocumentVectorsFindsNothing()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/hero.json", QJsonObject{{"id", "hero"}});
        // The body "hero" has no vector; keywords would find it.
        auto embedder = std::make_shared<StubEmbedder>();
        embedder->vectors.insert("query hero", {1, 0});
        const auto library = loadedLibrary(embedder);
        // The query has a vector, so search does not fall back to keywords even though no document
        // has a vector.
        QVERIFY(library->search("query hero", 5).isEmpty());
    }

    // The index gives exactly what a scan of the library gives: documents, order and scores.
    void theIndexEqualsAScan()
    {
        KnowledgeTree tree;
        // The fixed seed makes the library and queries the same on every run.
        QRandomGenerator random(20251213);
        const QStringList vocabulary{"hero", "split", "grid", "bento", "card", "nav", "footer", "pricing", "form",
                                     "calm", "bold", "warm", "éclat", "h1", "dark", "light", "image", "video",
                                     "quote", "table", "tile", "menu", "modal", "toast", "badge", "chip"};
        const auto words = [&](int count) {
            QStringList picked;
            for (int n = 0; n < count; ++n)
                picked << vocabulary.at(random.bounded(int(vocabulary.size())));
            return picked;
        };
        const QStringList folders{"PatternLibrary/a", "PatternLibrary/b", "AestheticLibrary", "Heuristics"};
        for (int n = 0; n < 2000; ++n) {
            const QString folder = folders.at(n % folders.size());
            const QJsonObject item{{"id", QStringLiteral("doc%1").arg(n)}, {"intent", words(1 + n % 6).join(u' ')},
                                   {"tags", QJsonArray::fromStringList(words(n % 3))}};
            // Every tenth file goes into the overlay, which mixes both sources throughout the
            // library.
            if (n % 10 == 0)
                tree.overlay(QStringLiteral("%1/d%2.json").arg(folder).arg(n), item);
            else
                tree.bundle(QStringLiteral("%1/d%2.json").arg(folder).arg(n), item);
        }
        const auto embedder = std::make_shared<SentenceEmbedder>();
        const auto byKeywords = loadedLibrary();
        const auto byVectors = loadedLibrary(embedder);
        QCOMPARE(byKeywords->documents().size(), 2000);
        QList<std::optional<QList<double>>> vectors;
        for (const Document &document : byVectors->documents())
            vectors.append(embedder->vector(document.body));
        for (int n = 0; n < 200; ++n) {
            // Odd rows join words with commas to exercise splitting on punctuation.
            const QString query = words(1 + n % 4).join(n % 2 ? QStringLiteral(", ") : QStringLiteral(" "));
            // k cycles from 1 to 40, so cut-offs often fall inside runs of equal scores.
            const int k = 1 + n % 40;
            QCOMPARE(pairs(byKeywords->search(query, k)), pairs(scanByKeywords(byKeywords->documents(), query, k)));
            QCOMPARE(pairs(byVectors->search(query, k)),
                     pairs(scanByVectors(byVectors->documents(), vectors, *embedder, query, k)));
        }
    }

    // The studio's own library with the studio's own embedder.
    void theSeedLibrary()
    {
        ResourceBundle::setRoot(QString());
        // Removing the app knowledge folder before and after the test leaves only the shipped
        // library to load.
        QDir(AppPaths::appKnowledgeDir()).removeRecursively();
        const auto library = loadedLibrary(std::make_shared<SentenceEmbedder>());
        QVERIFY(!library->lastError());
        // Lower bounds, so adding seed files does not break the test.
        QVERIFY(library->patternsLoaded() >= 8);
        QVERIFY(library->aestheticsLoaded() >= 5);
        QVERIFY(library->heuristicsLoaded() >= 4);
        QCOMPARE(idsOf(library->search("split hero with image", 3)).value(0), QStringLiteral("pattern/hero/split-hero"));
        QVERIFY(library->briefingFor("split hero with image")
                    .startsWith("RELEVANT PATTERNS (compose from these where applicable):\n  \u2022 split-hero \u2014 "
                                "Split hero with image right"));
        QDir(AppPaths::appKnowledgeDir()).removeRecursively();
    }

    void oddQueriesGiveBoundedResults_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QString();
        QTest::newRow("punctuation") << QStringLiteral("?!,.;:");
        // 1 << 20 is 1,048,576 letters 'a' before one real word.
        QTest::newRow("a megabyte") << QString(1 << 20, u'a') + QStringLiteral(" hero");
        QTest::newRow("emoji with marks") << QStringLiteral("🧑‍🎨 e\u0301\u0301 hero 👍🏽");
        QTest::newRow("right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 hero");
        // An unpaired high surrogate placed directly before a word.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("hero");
    }
    void oddQueriesGiveBoundedResults()
    {
        QFETCH(QString, query);
        KnowledgeTree tree;
        for (int n = 0; n < 8; ++n)
            tree.bundle(QStringLiteral("PatternLibrary/p%1.json").arg(n), tagged(QStringLiteral("p%1").arg(n), {"hero"}));
        // Each query runs once with no embedder, which means keyword ranking, and once with the
        // real embedder.
        for (std::shared_ptr<const SentenceEmbedder> embedder :
             {std::shared_ptr<const SentenceEmbedder>(), std::shared_ptr<const SentenceEmbedder>(std::make_shared<SentenceEmbedder>())}) {
            const auto library = loadedLibrary(embedder);
            QVERIFY(library->search(query, 5).size() <= 5);
            // Whatever the query, the briefing stays under 10000 characters.
            QVERIFY(library->briefingFor(query).size() < 10000);
        }
    }
};

// The prompt block of the best patterns, aesthetics and heuristics.
class BriefingTest : public QObject
{
    Q_OBJECT
private slots:
    void onePattern()
    {
        KnowledgeTree tree;
        tree.bundle("PatternLibrary/hero/split-hero.json",
                    {{"id", "split-hero"}, {"intent", "Split hero with image right"}});
        const auto library = loadedLibrary();
        QCOMPARE(library->briefingFor("split hero"),
                 QStringLiteral("RELEVANT PATTERNS (compose from these where applicable):\n"
                                "  \u2022 split-hero \u2014 Split hero with image right"));
        // With no hits the briefing is empty, not a bare header.
        QCOMPARE(library->briefingFor("nothing matches"), QString());
    }

    void sectionsAndTheirLines()
    {
        KnowledgeTree tree;
        tree.bundle("AestheticLibrary/calm.json", {{"name", "Calm"}, {"description", "Quiet greys"}, {"feel", QJsonArray{"calm"}}});
        tree.bundle("AestheticLibrary/bare.json", {{"name", "Bare"}, {"feel", QJsonArray{"calm"}}});
        // Third's only feel is "loud", so "calm" never matches it.
        tree.bundle("AestheticLibrary/third.json", {{"name", "Third"}, {"feel", QJsonArray{"loud"}}});
        tree.bundle("Heuristics/set.json",
                    {{"items", QJsonArray{QJsonObject{{"id", "r"}, {"rule", "Rule text"}, {"description", "no"}, {"tags", QJsonArray{"calm"}}},
                                          QJsonObject{{"id", "d"}, {"description", "Description text"}, {"tags", QJsonArray{"calm"}}},
                                          QJsonObject{{"id", "t"}, {"tags", QJsonArray{"calm"}}},
                                          QJsonObject{{"id", "4"}, {"tags", QJsonArray{"calm"}}},
                                          QJsonObject{{"id", "5"}, {"tags", QJsonArray{"calm"}}}}}});
        const auto library = loadedLibrary();
        const QString briefing = library->briefingFor("calm");
        // No pattern exists, so the text opens with the aesthetics section and its leading
        // newline.
        QVERIFY2(briefing.startsWith(QStringLiteral("\nSUGGESTED AESTHETICS:\n")), qPrintable(briefing));
        const QStringList lines = briefing.split(u'\n');
        QCOMPARE(lines.count(QStringLiteral("HEURISTICS TO RESPECT:")), 1);
        // Two aesthetic lines plus four of the five matching heuristics, since heuristics are
        // capped at four.
        QCOMPARE(lines.filter(QStringLiteral("  \u2022 ")).size(), 2 + 4);
        QVERIFY(lines.contains(QStringLiteral("  \u2022 Calm \u2014 Quiet greys")));
        // An aesthetic without a description still gets its dash, followed by nothing.
        QVERIFY(lines.contains(QStringLiteral("  \u2022 Bare \u2014 ")));
        // When both a rule and a description exist, the rule is shown.
        QVERIFY(lines.contains(QStringLiteral("  \u2022 r \u2014 Rule text")));
        QVERIFY(lines.contains(QStringLiteral("  \u2022 d \u2014 Description text")));
        // With neither a rule nor a description, the id appears on both sides of the dash.
        QVERIFY(lines.contains(QStringLiteral("  \u2022 t \u2014 t")));
        QVERIFY(!lines.contains(QStringLiteral("  \u2022 Third \u2014 ")));
    }

    void atMostFivePatternsTwoAestheticsAndFourHeuristics()
    {
        KnowledgeTree tree;
        for (int n = 0; n < 7; ++n) {
            tree.bundle(QStringLiteral("PatternLibrary/p%1.json").arg(n), tagged(QStringLiteral("p%1").arg(n), {"grid"}));
            tree.bundle(QStringLiteral("AestheticLibrary/a%1.json").arg(n), tagged(QStringLiteral("a%1").arg(n), {"grid"}));
            tree.bundle(QStringLiteral("Heuristics/h%1.json").arg(n), tagged(QStringLiteral("h%1").arg(n), {"grid"}));
        }
        const auto library = loadedLibrary();
        const QStringList lines = library->briefingFor("grid").split(u'\n');
        QCOMPARE(lines.filter(QRegularExpression("^  \u2022 p")).size(), 5);
        QCOMPARE(lines.filter(QRegularExpression("^  \u2022 a")).size(), 2);
        QCOMPARE(lines.filter(QRegularExpression("^  \u2022 h")).size(), 4);
        // Sixteen lines: the pattern header and 5 patterns, a blank line, header and 2 aesthetics,
        // then a blank line, header and 4 heuristics.
        QCOMPARE(lines.size(), 1 + 5 + 2 + 2 + 2 + 4);
    }
};

DZ_TEST(KnowledgeSearchTest)
DZ_TEST(BriefingTest)

#include "tst_KnowledgeSearch.moc"
