/*
 * Tests Soul::parse and SoulText::truncate on plain strings, with no files or loader involved. The
 * data-driven slots supply front-matter lines, texts that are no soul, markdown bodies and
 * truncation limits. fieldOf reads one named field of a parsed Soul, so every front-matter row can
 * share one test function with a QVariant expectation. The grapheme helpers build text in which
 * each character spans several UTF-16 code units, to check that the charter and snippet limits
 * count and cut whole clusters.
 */
#include "support/TestMain.h"

#include "Platform/Graphemes.h"
#include "Souls/Soul.h"

#include <QTest>

namespace {

// A front-matter field as a variant; an invalid variant means absent.
QVariant fieldOf(const Soul &soul, const QString &field)
{
    // An absent optional becomes an invalid QVariant, which compares unequal to QVariant(""), so a
    // present empty value stays distinct from a missing one.
    const auto optional = [](const std::optional<QString> &value) {
        return value ? QVariant(*value) : QVariant();
    };
    if (field == "id")
        return soul.id;
    if (field == "title")
        return optional(soul.title);
    if (field == "displayName")
        return optional(soul.displayName);
    if (field == "backingDefault")
        return optional(soul.backingDefault);
    if (field == "ragEnabled")
        return soul.ragEnabled;
    if (field == "trainable")
        return soul.trainable;
    if (field == "fullBody")
        return soul.fullBody;
    if (field == "charter")
        return soul.charter;
    // An unknown name aborts the run, so a misspelt field in a data row fails at once instead of
    // comparing as absent.
    qFatal("unknown field %s", qPrintable(field));
}

// One grapheme each, several UTF-16 code units each: a combining accent, a
// flag, a skin-tone wave, a family emoji joined with zero-width joiners. (Qt
// 6.4 splits a flag that directly follows a joined sequence, so none does here.)
const QStringList clusters = {QStringLiteral("e\u0301"), QStringLiteral("🇫🇷"), QStringLiteral("👋🏽"),
                              QStringLiteral("👩‍👩‍👧")};

// Cycles through the four clusters, so graphemeRun(5) is all four followed by the combining accent
// again: five graphemes but many more code units.
QString graphemeRun(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += clusters.at(i % clusters.size());
    return text;
}

QString soulWithParagraph(const QString &paragraph)
{
    // The paragraph is the first block after the heading, so it alone feeds the charter and the
    // snippet.
    return QStringLiteral("---\nid: g\n---\n# G\n") + paragraph + QStringLiteral("\n\nSecond paragraph.");
}

} // namespace

class SoulParseTest : public QObject
{
    Q_OBJECT
private slots:
    void frontMatter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        const QVariant absent;

        // The opening line only has to start with three dashes; anything after them on that line
        // is ignored.
        QTest::newRow("four dashes open") << "----\nid: a\n---\n# H\nx" << "id" << QVariant("a");
        QTest::newRow("rest of first line ignored") << "---x\nid: a\n---" << "id" << QVariant("a");
        // soul_id is used only when id is missing, and a repeated key takes its last value.
        QTest::newRow("soul_id fallback") << "---\nsoul_id: s\n---" << "id" << QVariant("s");
        QTest::newRow("id beats soul_id") << "---\nsoul_id: s\nid: i\n---" << "id" << QVariant("i");
        QTest::newRow("later key wins") << "---\nid: a\nid: b\n---" << "id" << QVariant("b");
        QTest::newRow("keys are case-sensitive") << "---\nid: a\nTitle: T\n---" << "title" << absent;
        // role stands in for a missing title, and name for a missing display_name.
        QTest::newRow("role fallback") << "---\nid: a\nrole: R\n---" << "title" << QVariant("R");
        QTest::newRow("spaces and tabs trimmed") << "---\nid: a\n \ttitle \t:  T x\t\n---" << "title"
                                                 << QVariant("T x");
        QTest::newRow("name fallback") << "---\nid: a\nname: N\n---" << "displayName" << QVariant("N");
        // A present but empty display_name wins over name.
        QTest::newRow("empty display_name stays") << "---\nid: a\ndisplay_name:\nname: N\n---"
                                                  << "displayName" << QVariant("");
        // Exactly one enclosing pair of double quotes is removed; a lone double quote and single
        // quotes stay as written.
        QTest::newRow("one pair of quotes stripped") << "---\nid: a\ndisplay_name: \"\"Q\"\"\n---"
                                                     << "displayName" << QVariant("\"Q\"");
        QTest::newRow("empty quotes") << "---\nid: a\ndisplay_name: \"\"\n---" << "displayName" << QVariant("");
        QTest::newRow("lone quote stays") << "---\nid: a\ndisplay_name: \"\n---" << "displayName"
                                          << QVariant("\"");
        QTest::newRow("single quotes stay") << "---\nid: a\ndisplay_name: 'S'\n---" << "displayName"
                                            << QVariant("'S'");
        // Only the first colon separates key from value.
        QTest::newRow("colons in value kept") << "---\nid: a\nbacking_model_default: qwen2.5:7b\n---"
                                              << "backingDefault" << QVariant("qwen2.5:7b");
        QTest::newRow("empty backing present") << "---\nid: a\nbacking_model_default:\n---" << "backingDefault"
                                               << QVariant("");
        QTest::newRow("no backing") << "---\nid: a\n---" << "backingDefault" << absent;
        // rag_enabled is true for "true" in any case, quoted or not; yes, 1 and a missing key all
        // give false.
        QTest::newRow("rag TRUE") << "---\nid: a\nrag_enabled: TRUE\n---" << "ragEnabled" << QVariant(true);
        QTest::newRow("rag True") << "---\nid: a\nrag_enabled: True\n---" << "ragEnabled" << QVariant(true);
        QTest::newRow("rag quoted true") << "---\nid: a\nrag_enabled: \"true\"\n---" << "ragEnabled"
                                         << QVariant(true);
        QTest::newRow("rag yes") << "---\nid: a\nrag_enabled: yes\n---" << "ragEnabled" << QVariant(false);
        QTest::newRow("rag 1") << "---\nid: a\nrag_enabled: 1\n---" << "ragEnabled" << QVariant(false);
        QTest::newRow("rag missing") << "---\nid: a\n---" << "ragEnabled" << QVariant(false);
        QTest::newRow("trainable true") << "---\nid: a\ntrainable: true\n---" << "trainable" << QVariant(true);

        // A closing line with a trailing space is no closing line: the body's
        // colon lines become entries and the body stays empty.
        const QString unclosed = "---\nid: a\n--- \n# Heading\ntitle: from the body\nProse.";
        QTest::newRow("unclosed: body entries") << unclosed << "title" << QVariant("from the body");
        QTest::newRow("unclosed: empty body") << unclosed << "fullBody" << QVariant("");
        QTest::newRow("unclosed: empty charter") << unclosed << "charter" << QVariant("");

        // Lines split at line feeds only: "\r" stays in keys and values, so
        // "---\r" never closes.
        const QString crlf = "---\r\nid: a\r\ntitle: T\r\n---\r\n# H\r\nBody\r\n";
        QTest::newRow("CRLF id keeps CR") << crlf << "id" << QVariant("a\r");
        QTest::newRow("CRLF title keeps CR") << crlf << "title" << QVariant("T\r");
        QTest::newRow("CRLF never closes") << crlf << "fullBody" << QVariant("");
    }
    void frontMatter()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const std::optional<Soul> soul = Soul::parse(text);
        QVERIFY(soul);
        QCOMPARE(fieldOf(*soul, field), expected);
        // rawText keeps the input exactly, whatever was parsed out of it.
        QCOMPARE(soul->rawText, text);
    }

    void notASoul_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        // The dashes must open the very first line, and the id must appear before the closing
        // line.
        QTest::newRow("leading space") << " ---\nid: a\n---";
        QTest::newRow("leading blank line") << "\n---\nid: a\n---";
        QTest::newRow("no id") << "---\ntitle: T\n---\n# H\nx";
        QTest::newRow("single line") << "---";
        QTest::newRow("id after closing line") << "---\ntitle: T\n---\nid: a";
        QTest::newRow("plain markdown") << "# Title\n\nid: a";
    }
    void notASoul()
    {
        QFETCH(QString, text);
        QVERIFY(!Soul::parse(text));
    }

    void bodyParts_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("fullBody");
        QTest::addColumn<QString>("charter");
        QTest::addColumn<QString>("bodyHead");

        // The body starts after the first unindented level-one heading; without one, all three
        // parts are empty.
        QTest::newRow("no level-one heading") << "## Only two\nText\n\nMore" << "" << "" << "";
        QTest::newRow("indented heading does not count") << "Intro\n  # Indented\ntext\n# Real\nKept"
                                                         << "Kept" << "Kept" << "Kept";
        // Blank lines and surrounding spaces around the first block are trimmed away.
        QTest::newRow("level two before level one") << "## Sub\nskipped\n# Title\n\n  First  \n"
                                                    << "First" << "First" << "First";
        // The charter is the first paragraph minus its heading and quote lines, each remaining
        // line trimmed and joined with single spaces; bodyHead skips every paragraph holding such
        // a line.
        QTest::newRow("headings and quotes inside a paragraph")
            << "# T\n\n> quote\nline one\n## inner\n\t line two \t\n\nNext block"
            << "> quote\nline one\n## inner\n\t line two \t\n\nNext block" << "line one line two"
            << "Next block";
        // bodyHead keeps at most three plain paragraphs, P1, P2 and P3, separated by one blank
        // line however many stood between them, so P4 is dropped.
        QTest::newRow("three prose blocks")
            << "# T\nP1 first\nP1 second\n\n## Section\nprose under a heading\n\n> quote\n\nP2\n\n\n\nP3\n\nP4"
            << "P1 first\nP1 second\n\n## Section\nprose under a heading\n\n> quote\n\nP2\n\n\n\nP3\n\nP4"
            << "P1 first P1 second" << "P1 first\nP1 second\n\nP2\n\nP3";
    }
    void bodyParts()
    {
        QFETCH(QString, body);
        const std::optional<Soul> soul = Soul::parse("---\nid: a\n---\n" + body);
        QVERIFY(soul);
        QTEST(soul->fullBody, "fullBody");
        QTEST(soul->charter, "charter");
        QTEST(soul->bodyHead, "bodyHead");
    }

    void truncate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "abc" << 3 << "abc";
        // Over the limit, the text is cut at the last space within it and an ellipsis is added: 9
        // keeps "one two t", whose last space follows "two", giving "one two…".
        QTest::newRow("cut before last space") << "one two three" << 9 << "one two…";
        // With limit 8 the kept part "one two " ends in the space, so the same cut results.
        QTest::newRow("space at the cut") << "one two three" << 8 << "one two…";
        // Without any space the text is cut at the limit itself.
        QTest::newRow("no space") << "abcdef" << 4 << "abcd…";
        // The first four characters are "ab  "; the cut at the last space drops only that one, so
        // the earlier space stays before the ellipsis.
        QTest::newRow("only other blanks kept") << "ab  cd" << 4 << "ab …";
    }
    void truncate()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QTEST(SoulText::truncate(text, limit), "expected");
    }

    // Characters are grapheme clusters: a cut never splits one, and the limits
    // count clusters, not code units.
    void charterAndSnippetCountGraphemes()
    {
        // 700 clusters exceed the 600-grapheme charter limit; the cut keeps a prefix of whole
        // clusters, so it is longer than 600 code units.
        const QString long700 = graphemeRun(700);
        const std::optional<Soul> longSoul = Soul::parse(soulWithParagraph(long700));
        QVERIFY(longSoul);
        QCOMPARE(Graphemes::count(longSoul->charter), 600);
        QVERIFY(longSoul->charter.size() > 600);
        QVERIFY(long700.startsWith(longSoul->charter));

        // 99 clusters, a space and 100 clusters make exactly 200 graphemes, which fits the snippet
        // unchanged.
        const QString exact200 = graphemeRun(99) + ' ' + graphemeRun(100);
        QCOMPARE(Graphemes::count(exact200), 200);
        QCOMPARE(Soul::parse(soulWithParagraph(exact200))->charterSnippet, exact200);

        // 201 clusters without a space are cut at 200 and get the ellipsis, 201 graphemes in all.
        const QString solid201 = graphemeRun(201);
        const QString snippet = Soul::parse(soulWithParagraph(solid201))->charterSnippet;
        QCOMPARE(snippet, graphemeRun(200) + QStringLiteral("…"));
        QCOMPARE(Graphemes::count(snippet), 201);
    }
};

DZ_TEST(SoulParseTest)
#include "tst_SoulParse.moc"
