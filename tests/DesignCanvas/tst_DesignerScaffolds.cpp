/*
 * Checks the designer's starter-page generators. Each kind's page is compared with a stored golden
 * file, and the theme must appear HTML-escaped, never raw, wherever it enters the page: title,
 * heading, footer and brand mark. The chat-label, meditation-topic and default-theme tables take
 * the theme unescaped and are checked directly. Data-driven rows pass unusual first characters and
 * hostile topics through every kind. Each resulting page must have the same count of tag brackets
 * as a page built from a one-letter theme.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "DesignCanvas/DesignerScaffolds.h"

#include <QRegularExpression>
#include <QTest>

namespace Scaffolds = DesignerScaffolds;

namespace {

// A theme with an ampersand, angle brackets and double quotes. The next constant is the form the
// pages must contain, in which only &, < and > change.
const QString awkwardTheme = QStringLiteral("Tom & <Jerry> \"quoted\"");
const QString awkwardEscaped = QStringLiteral("Tom &amp; &lt;Jerry&gt; \"quoted\"");

// Tags as the page's parser meets them: the theme adds none.
qsizetype tagCount(const QString &page)
{
    // Counting '<' alone is enough because escaping turns each theme '<' into &lt;. A theme of
    // "<b>" adds zero, so its count matches the page built from "x".
    return page.count(QLatin1Char('<'));
}

} // namespace

// The designer's starter pages: fixed templates with the theme escaped
// wherever it enters the page.
class DesignerScaffoldsTest : public QObject
{
    Q_OBJECT

private slots:
    void scaffoldsMatchTheirGoldenPages_data()
    {
        // Kind travels through the data table as an int and is cast back with Kind(kind) once
        // fetched.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::newRow("website") << int(Scaffolds::Kind::website) << "scaffold-website.html";
        QTest::newRow("presentation") << int(Scaffolds::Kind::presentation) << "scaffold-presentation.html";
        QTest::newRow("landing") << int(Scaffolds::Kind::landing) << "scaffold-landing.html";
    }
    void scaffoldsMatchTheirGoldenPages()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        const QString page = Scaffolds::scaffold(Scaffolds::Kind(kind), awkwardTheme);
        // golden(file) loads the expected page for the row, so any change to a template must be
        // matched in that stored file.
        QCOMPARE(page, golden(file));
        // The exact head prefix makes the title the first place the escaped theme appears,
        // followed directly by the style block that opens with :root.
        QVERIFY(page.startsWith(QStringLiteral(
            "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
            "content=\"width=device-width,initial-scale=1\">\n<title>")
                                + awkwardEscaped + QStringLiteral("</title>\n<style>:root{")));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
        // The raw theme must not occur anywhere, so no insertion point may skip escaping.
        QVERIFY(!page.contains(awkwardTheme));
        QVERIFY(page.contains(QStringLiteral("<h1>") + awkwardEscaped + QStringLiteral("</h1>")));
    }

    void themeCountsAndStructure()
    {
        const QString website = Scaffolds::scaffoldWebsite(awkwardTheme);
        QCOMPARE(website.count(awkwardEscaped), 3); // title, heading, footer
        // For this theme the brand mark is "T", the first character, which is already upper case.
        QVERIFY(website.contains(QStringLiteral("<strong class=\"accent\">T</strong>")));
        QVERIFY(website.contains(awkwardEscaped + QStringLiteral(" · scaffold by Designer · refine in chat</footer>")));

        const QString presentation = Scaffolds::scaffoldPresentation(awkwardTheme);
        QCOMPARE(presentation.count(awkwardEscaped), 2);
        // The prefix match also counts the title slide, so one title slide and five plain ones
        // make six. The next check requires the title slide to come before the first plain slide.
        QCOMPARE(presentation.count(QStringLiteral("<div class=\"slide")), 6);
        QCOMPARE(presentation.count(QStringLiteral("<div class=\"slide title\">")), 1);
        QVERIFY(presentation.indexOf(QStringLiteral("<div class=\"slide title\">"))
                < presentation.indexOf(QStringLiteral("<div class=\"slide\">")));

        const QString landing = Scaffolds::scaffoldLanding(awkwardTheme);
        // Landing carries the escaped theme twice, against the website's three, and has neither
        // navigation nor footer.
        QCOMPARE(landing.count(awkwardEscaped), 2);
        QVERIFY(!landing.contains(QStringLiteral("<nav")));
        QVERIFY(!landing.contains(QStringLiteral("<footer")));
    }

    void kindsTable()
    {
        // Labels and meditation topics keep the theme raw: the awkward theme comes back character
        // for character.
        QCOMPARE(Scaffolds::chatLabel(Scaffolds::Kind::website, awkwardTheme), QStringLiteral("Website · ") + awkwardTheme);
        QCOMPARE(Scaffolds::chatLabel(Scaffolds::Kind::presentation, QStringLiteral("x")), QStringLiteral("Presentation · x"));
        QCOMPARE(Scaffolds::chatLabel(Scaffolds::Kind::landing, QStringLiteral("x")), QStringLiteral("Landing · x"));
        QCOMPARE(Scaffolds::meditationTopic(Scaffolds::Kind::website, awkwardTheme),
                 QStringLiteral("current web design patterns for ") + awkwardTheme);
        QCOMPARE(Scaffolds::meditationTopic(Scaffolds::Kind::presentation, QStringLiteral("x")),
                 QStringLiteral("narrative structure + slide design for x"));
        QCOMPARE(Scaffolds::meditationTopic(Scaffolds::Kind::landing, QStringLiteral("x")),
                 QStringLiteral("high-conversion landing-page patterns for x"));
        // themeFor trims its input. If nothing is left, as with a space, newline and tab, each
        // kind falls back to its own default; a real topic comes back with the padding removed.
        QCOMPARE(Scaffolds::themeFor(Scaffolds::Kind::website, QStringLiteral(" \n\t")), QStringLiteral("a calm modern brand"));
        QCOMPARE(Scaffolds::themeFor(Scaffolds::Kind::presentation, QString()), QStringLiteral("a tight executive narrative"));
        QCOMPARE(Scaffolds::themeFor(Scaffolds::Kind::landing, QString()), QStringLiteral("a single-product hero"));
        QCOMPARE(Scaffolds::themeFor(Scaffolds::Kind::website, QStringLiteral("  warm coffee shop \n")), QStringLiteral("warm coffee shop"));
    }

    void brandMarkIsTheFirstCharacterUpperCased_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("mark");
        QTest::newRow("plain") << "a calm modern brand" << "A";
        QTest::newRow("accented") << "éclair" << "É";
        // The mark is the first user-perceived character, upper-cased in full. So ß becomes "SS",
        // an e with a combining acute keeps its accent, and a flag's two regional indicators stay
        // together. Markup characters come out escaped, so '<' gives &lt;.
        QTest::newRow("sharp s") << "ßtraße" << "SS";
        QTest::newRow("combining mark") << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
        QTest::newRow("flag") << QStringLiteral("🇦🇺 café") << QStringLiteral("🇦🇺");
        QTest::newRow("markup") << "<b>" << "&lt;";
        QTest::newRow("ampersand") << "&co" << "&amp;";
    }
    void brandMarkIsTheFirstCharacterUpperCased()
    {
        QFETCH(QString, theme);
        QFETCH(QString, mark);
        QCOMPARE(Scaffolds::brandMark(theme), mark);
        // The website's accent element must hold the same escaped mark that brandMark returns.
        QVERIFY(Scaffolds::scaffoldWebsite(theme).contains(QStringLiteral("<strong class=\"accent\">") + mark
                                                + QStringLiteral("</strong>")));
    }

    void escapingOrder()
    {
        // "&lt;" becomes "&amp;lt;", so existing entities are escaped again rather than kept,
        // while apostrophes and double quotes pass through untouched.
        QCOMPARE(Scaffolds::escaped(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
        QCOMPARE(Scaffolds::escaped(QStringLiteral("a'b\"c")), QStringLiteral("a'b\"c"));
    }

    // Long, marked-up, multi-line or emoji-only topics stay inert text.
    void awkwardTopicsLeaveThePageWellFormed_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('w'));
        QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script><style>body{display:none}</style>");
        QTest::newRow("closing tags") << QStringLiteral("</title></body></html><!--");
        QTest::newRow("line breaks") << QStringLiteral("first\nsecond\r\nthird");
        QTest::newRow("emoji only") << QStringLiteral("🙂🙃🤖");
        // The last row repeats "<i>&" 2,500 times, giving 10,000 characters that contain 5,000
        // angle brackets and 2,500 ampersands to escape.
        QTest::newRow("long markup") << QStringLiteral("<i>&").repeated(2500);
    }
    void awkwardTopicsLeaveThePageWellFormed()
    {
        QFETCH(QString, theme);
        // allKinds() drives the loop, so each kind is covered without a row of its own.
        for (const Scaffolds::Kind kind : Scaffolds::allKinds()) {
            const QString page = Scaffolds::scaffold(kind, theme);
            // Both '<' and '>' counts must equal those of the page built from "x", so the theme
            // adds no tag delimiters. A single </title> shows that an injected closing tag did not
            // end the title early.
            QCOMPARE(tagCount(page), tagCount(Scaffolds::scaffold(kind, QStringLiteral("x"))));
            QCOMPARE(page.count(QLatin1Char('>')), Scaffolds::scaffold(kind, QStringLiteral("x")).count(QLatin1Char('>')));
            QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
            QCOMPARE(page.count(QStringLiteral("</title>")), 1);
        }
    }
};

DZ_TEST(DesignerScaffoldsTest)
#include "tst_DesignerScaffolds.moc"
