/*
 * Drives SkillRegistry's static helpers directly on soul text: parseSkills finds the first
 * level-two Skills section and turns its bullets into Skill records, slug builds the id part, and
 * tokenize builds keywords. Every soul comes from soulWith, which puts front matter, a level-one
 * heading and a charter line first, so each case also shows that this preamble yields no skills.
 * Data-driven cases pin the edge rules: heading forms, where a section stops, bullet separators,
 * slug collisions and fallbacks, stop words and grapheme counting, plus a timing check on large
 * input.
 */
#include "support/TestMain.h"

#include "Skills/SkillRegistry.h"

#include <QElapsedTimer>
#include <QTest>

using Skill = SkillRegistry::Skill;

namespace {

// The level-one heading here must not open the section, so only afterFrontMatter can contribute
// skills.
QString soulWith(const QString &afterFrontMatter)
{
    return "---\nid: designer\ntitle: Designer\n---\n# Designer\nCharter.\n\n" + afterFrontMatter;
}

QStringList titles(const QList<Skill> &skills)
{
    QStringList list;
    for (const Skill &skill : skills)
        list << skill.title;
    return list;
}

QStringList ids(const QList<Skill> &skills)
{
    QStringList list;
    for (const Skill &skill : skills)
        list << skill.id;
    return list;
}

// Sorts a copy so the token comparison does not depend on the order values() yields.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class SkillParsingTest : public QObject
{
    Q_OBJECT
private slots:
    // A line opens the section when, after trimming, it starts with "## " and the heading text
    // begins with skills in any case; "Skillset" and "Skills and tools" count, while other heading
    // levels and a missing space do not.
    void headingOpensTheSection_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("opens");
        QTest::newRow("plain") << "## Skills" << true;
        QTest::newRow("spaced, upper case") << "   ## SKILLS  " << true;
        QTest::newRow("longer heading") << "## Skills and tools" << true;
        QTest::newRow("skillset") << "## Skillset" << true;
        QTest::newRow("level three") << "### Skills" << false;
        QTest::newRow("no space") << "##Skills" << false;
        QTest::newRow("level one") << "# Skills" << false;
        QTest::newRow("no hashes") << "Skills" << false;
    }
    void headingOpensTheSection()
    {
        QFETCH(QString, heading);
        QFETCH(bool, opens);
        const QList<Skill> skills = SkillRegistry::parseSkills(soulWith(heading + "\n- Palette — pick colours\n"),
                                                               "designer");
        QCOMPARE(skills.size(), opens ? 1 : 0);
    }

    // The section stops at the next level-two heading even if indented, or at any line containing
    // the autogen marker, which is itself dropped even inside a bullet; level-three headings and
    // prose stay inside. Only the first Skills section counts, and CR LF or a lone CR split lines
    // like LF.
    void sectionEndsAtTheNextHeadingOrTheAutogenMarker_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("next level-two heading")
            << "## Skills\n- One\n## Tools\n- Two" << QStringList{"One"};
        QTest::newRow("indented next heading") << "## Skills\n- One\n   ## Tools\n- Two" << QStringList{"One"};
        QTest::newRow("level three stays inside")
            << "## Skills\n- One\n### Notes\nprose\n- Two" << QStringList{"One", "Two"};
        QTest::newRow("autogen marker line") << "## Skills\n- One\n<!-- SAG-AUTOGEN-END -->\n- Two"
                                             << QStringList{"One"};
        QTest::newRow("autogen marker in a bullet")
            << "## Skills\n- One\n- Two SAG-AUTOGEN-END — x\n- Three" << QStringList{"One"};
        QTest::newRow("second section ignored")
            << "## Skills\n- One\n## Other\n## Skills\n- Two" << QStringList{"One"};
        QTest::newRow("CR LF") << "## Skills\r\n- One\r\n- Two\r\n## End\r\n- Three" << QStringList{"One", "Two"};
        QTest::newRow("lone CR") << "## Skills\r- One\r- Two\r## End\r- Three" << QStringList{"One", "Two"};
        // A heading with nothing after it, a section of prose, or bullets with no heading all give
        // an empty list.
        QTest::newRow("heading on the last line") << "prose\n## Skills" << QStringList{};
        QTest::newRow("prose only") << "## Skills\nWe do many things.\n\nReally." << QStringList{};
        QTest::newRow("no heading") << "- One\n- Two" << QStringList{};
    }
    void sectionEndsAtTheNextHeadingOrTheAutogenMarker()
    {
        QFETCH(QString, section);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(SkillRegistry::parseSkills(soulWith(section), "designer")), expected);
    }

    // A bullet starts with - or * and a space, at any indent. Title and detail split at a spaced
    // em or en dash; only when none is present does a spaced hyphen split, at its first
    // occurrence, so "A - B - C" gives A and "B - C". An unspaced hyphen never splits, and
    // markdown and HTML stay in the text.
    void bulletGivesTitleAndDetail_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("em dash") << "- Palette — pick colours" << "Palette" << "pick colours";
        QTest::newRow("en dash, star") << "* Palette – pick colours" << "Palette" << "pick colours";
        QTest::newRow("hyphen without spaces") << "- Palette-pick colours" << "Palette-pick colours" << "";
        QTest::newRow("em dash wins over hyphen") << "- A - B — C" << "A - B" << "C";
        QTest::newRow("hyphen alone") << "- A - B - C" << "A" << "B - C";
        QTest::newRow("markdown kept") << "- **Layout audit** — checks spacing" << "**Layout audit**"
                                       << "checks spacing";
        QTest::newRow("nested") << "    - Nested idea — deep" << "Nested idea" << "deep";
        QTest::newRow("tabs and spaces trimmed") << "\t-   Wide \t —  \tgap  " << "Wide" << "gap";
        QTest::newRow("html kept") << "- <b>Bold</b> — <i>x</i>" << "<b>Bold</b>" << "<i>x</i>";
    }
    void bulletGivesTitleAndDetail()
    {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        const QList<Skill> skills = SkillRegistry::parseSkills(soulWith("## Skills\n" + line + "\n"), "designer");
        QCOMPARE(skills.size(), 1);
        QCOMPARE(skills.first().title, title);
        QCOMPARE(skills.first().detail, detail);
        // agentID comes from the second argument, not from the front matter.
        QCOMPARE(skills.first().agentID, QStringLiteral("designer"));
    }

    // The id is the agent, a dot and a slug with the asterisks stripped, while the title keeps
    // them; keywords come from title and detail together, distinct and sorted.
    void markdownBulletMakesSlugAndSortedKeywords()
    {
        const QList<Skill> skills =
            SkillRegistry::parseSkills(soulWith("## Skills\n- **Layout audit** — checks spacing\n"), "designer");
        QCOMPARE(skills.size(), 1);
        const Skill expected{"designer.layout-audit", "designer", "**Layout audit**", "checks spacing",
                             {"audit", "checks", "layout", "spacing"}};
        QCOMPARE(skills.first(), expected);
    }

    // Only "- " or "* " bullets with text count: "+", numbered items, a bare "-", "- " with
    // nothing after it, prose and "-Tight" are all skipped.
    void linesThatAreNoBulletsAreSkipped()
    {
        const QList<Skill> skills = SkillRegistry::parseSkills(
            soulWith("## Skills\n+ plus item\n1. numbered\n-\n- \nProse line\n-Tight\n\n- Kept\n"), "designer");
        QCOMPARE(titles(skills), QStringList{"Kept"});
    }

    // Ids are unique within one call: a repeated slug gets -2, -3 and so on, counted per slug, and
    // a bullet with an empty slug becomes skill plus its 1-based position, here skill3 for the
    // third bullet.
    void bulletsKeepTheirOrderAndSlugsStayUniqueInOneSoul()
    {
        const QList<Skill> skills = SkillRegistry::parseSkills(
            soulWith("## Skills\n- Review\n- review!\n- ???\n- Review — again\n- Zeta\n"), "lex");
        QCOMPARE(ids(skills),
                 (QStringList{"lex.review", "lex.review-2", "lex.skill3", "lex.review-3", "lex.zeta"}));
    }

    // Uniqueness is per soul only; the agent prefix keeps equal titles apart across souls.
    void sameTitleInTwoSoulsGivesTwoIds()
    {
        const QString section = soulWith("## Skills\n- Review — checks\n");
        const QList<Skill> a = SkillRegistry::parseSkills(section, "designer");
        const QList<Skill> b = SkillRegistry::parseSkills(section, "reviewer");
        QCOMPARE(a.first().id, QStringLiteral("designer.review"));
        QCOMPARE(b.first().id, QStringLiteral("reviewer.review"));
        QVERIFY(a.first() != b.first());
    }

    // Slugs lower-case the text, keep letters, digits and combining marks from any script, join
    // the pieces with hyphens and stop after five: write, a, q3, board and deck, the hyphen in
    // board-deck also splitting. Text with no letters or digits gives an empty slug.
    void slugs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("five pieces") << "Write a Q3 board-deck outline now" << "write-a-q3-board-deck";
        QTest::newRow("cyrillic") << QString::fromUtf8("Макет страницы") << QString::fromUtf8("макет-страницы");
        QTest::newRow("non-BMP letter") << QString::fromUtf8("𝒜 plan") << QString::fromUtf8("𝒜-plan");
        QTest::newRow("combining mark kept") << QString::fromUtf8("cafe\u0301 menu")
                                             << QString::fromUtf8("cafe\u0301-menu");
        QTest::newRow("punctuation only") << "?!…" << "";
        QTest::newRow("emoji only") << QString::fromUtf8("🎨✨") << "";
        QTest::newRow("markdown") << "**Layout audit**" << "layout-audit";
        QTest::newRow("arabic") << QString::fromUtf8("تصميم الصفحة") << QString::fromUtf8("تصميم-الصفحة");
        QTest::newRow("empty") << "" << "";
    }
    void slugs()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(SkillRegistry::slug(text), slug);
    }

    // Tokens are the distinct lower-cased pieces of at least three user-perceived characters that
    // are not stop words, so API stays and UI goes; never, their, into, onto and every are long
    // enough but are stop words.
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("stop words and short pieces") << "The layout is for every API and UI"
                                                     << QStringList{"api", "layout"};
        QTest::newRow("only stop words and short words") << "do it to me" << QStringList{};
        QTest::newRow("long stop words") << "never their into onto every" << QStringList{};
        QTest::newRow("distinct, lower case") << "Audit audit AUDIT spacing" << QStringList{"audit", "spacing"};
        // Three code units, two user-perceived characters.
        QTest::newRow("combining mark counts with its letter") << QString::fromUtf8("e\u0301x")
                                                               << QStringList{};
        QTest::newRow("three graphemes") << QString::fromUtf8("e\u0301xy")
                                         << QStringList{QString::fromUtf8("e\u0301xy")};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(sorted(SkillRegistry::tokenize(text).values()), tokens);
        // The stop list's size is pinned at 33, so adding or removing a word fails here.
        QCOMPARE(SkillRegistry::stopWords().size(), 33);
    }

    // The emoji bullet and "!!!" have empty slugs and fall back to skill1 and skill2 by position;
    // the literal "skill1" bullet then collides with that fallback and becomes skill1-2. The emoji
    // yields no token, leaving colour as the only keyword.
    void emptySlugsFallBackToNumberedNames()
    {
        const QList<Skill> skills = SkillRegistry::parseSkills(
            soulWith(QString::fromUtf8("## Skills\n- 🎨 — colour\n- !!!\n- skill1\n")), "o");
        QCOMPARE(ids(skills), (QStringList{"o.skill1", "o.skill2", "o.skill1-2"}));
        QCOMPARE(skills.first().keywords, QStringList{"colour"});
    }

    // The agent id is used verbatim as the id prefix and as agentID, whether empty, spaced or
    // dotted; with "" the id is ".plan".
    void oddAgentIdsKeepTheirSkills()
    {
        for (const QString agent : {"", "two words", "dotted.id"}) {
            const QList<Skill> skills = SkillRegistry::parseSkills(soulWith("## Skills\n- Plan — it\n"), agent);
            QCOMPARE(skills.size(), 1);
            QCOMPARE(skills.first().id, agent + ".plan");
            QCOMPARE(skills.first().agentID, agent);
        }
    }

    // Ten thousand equal titles must get suffixes -2 through -10000 in order, the first keeping
    // the bare slug.
    void largeAndMixedSoulsParsePromptly()
    {
        QString many = "## Skills\n";
        for (int i = 0; i < 10000; ++i)
            many += "- Same title — detail " + QString::number(i) + "\n";
        QElapsedTimer timer;
        timer.start();
        const QList<Skill> skills = SkillRegistry::parseSkills(soulWith(many), "designer");
        QCOMPARE(skills.size(), 10000);
        QCOMPARE(skills.at(1).id, QStringLiteral("designer.same-title-2"));
        QCOMPARE(skills.last().id, QStringLiteral("designer.same-title-10000"));

        // A one-mebibyte line before the heading and another after the bullets: the first is prose
        // before the section and the second is prose inside it, so only the three bullets count.
        // The emoji-only bullet is third, so its empty slug falls back to skill3.
        QString big = soulWith(QString(1024 * 1024, u'x') + "\n## Skills\n");
        big += QString::fromUtf8("- מערכת עיצוב — RTL text\n- 混合 scripts — 漢字 and latin\n- 🙂🙃 — 😀\n");
        big += QString(1024 * 1024, u'y');
        const QList<Skill> mixed = SkillRegistry::parseSkills(big, "designer");
        QCOMPARE(mixed.size(), 3);
        QCOMPARE(mixed.at(0).title, QString::fromUtf8("מערכת עיצוב"));
        QCOMPARE(mixed.at(2).id, QStringLiteral("designer.skill3"));
        // One timer covers both parses; QVERIFY2 prints the elapsed milliseconds on failure.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }
};

DZ_TEST(SkillParsingTest)

#include "tst_SkillParsing.moc"
