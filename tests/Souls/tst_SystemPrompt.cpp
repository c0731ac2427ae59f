/*
 * Tests the prompt text that SystemPrompt builds from a parsed soul. The first part is the
 * identity line with the fixed header and an optional backing-model line. The soul body follows
 * between BEGIN and END markers, cut to a grapheme budget with a closing note, and some agents
 * also get a token block. The helpers build each expected prompt in full, so every case compares
 * the whole string. The last test covers framing, a shorter form that joins parts of the body.
 */
#include "support/TestMain.h"

#include "Platform/Graphemes.h"
#include "Souls/Soul.h"
#include "Souls/SystemPrompt.h"

#include <QTest>

namespace {

// The leading space joins this sentence to the end of "You are X, Y." on the same line.
const QString header =
    QStringLiteral(" Stay fully in this voice — adopt every identity, role, and constraint described below.");

// Wraps the front matter in --- fences ahead of the body. A fixture that does not parse stops the
// whole run, so it can never pass as an empty soul.
Soul soulOf(const QString &frontMatter, const QString &body)
{
    const std::optional<Soul> soul = Soul::parse("---\n" + frontMatter + "\n---\n" + body);
    if (!soul)
        qFatal("fixture is not a soul");
    return *soul;
}

// total and included are grapheme counts of the body and of the part kept, and id names the file.
// For example, note(20000, 11000, "big") is the note for the large test below.
QString note(qsizetype total, qsizetype included, const QString &id)
{
    return QStringLiteral("\n\n[...soul truncated at section boundary — %1 chars total; %2 included. "
                          "Full file at ~/.claude/data/souls/%3.md]")
        .arg(total)
        .arg(included)
        .arg(id);
}

// This is the expected prompt when no token block is added: the head, then the soul text on its
// own lines between the two markers.
QString framed(const QString &head, const QString &soulText)
{
    return head + "\n--- BEGIN SOUL ---\n" + soulText + "\n--- END SOUL ---\n";
}

// It is used only with ids outside designer, reviewer and builder, which the tokenBlock cases show
// are never asked for a manifest.
const SystemPrompt::ManifestSource noManifest;

} // namespace

class SystemPromptTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows cover the name sources: display_name and title win, name and role are the fallbacks,
    // and id with "an agent" are the defaults. Empty values are kept as they are.
    // backing_model_default adds a line after the header even when empty. Percent signs in names
    // stay literal and are not replaced as %1 or %2 placeholders.
    void headerAndBackingLine_data()
    {
        QTest::addColumn<QString>("frontMatter");
        QTest::addColumn<QString>("expectedHead");
        QTest::newRow("no names") << "id: plain"
                                  << "You are plain, an agent." + header + "\n";
        QTest::newRow("names") << "id: d\ndisplay_name: Dee\ntitle: the designer"
                               << "You are Dee, the designer." + header + "\n";
        QTest::newRow("fallback keys") << "id: d\nname: Dee\nrole: a role"
                                       << "You are Dee, a role." + header + "\n";
        QTest::newRow("empty names used as they are") << "id: d\ndisplay_name:\ntitle:"
                                                      << "You are , ." + header + "\n";
        QTest::newRow("backing model") << "id: d\nbacking_model_default: qwen2.5:7b"
                                       << "You are d, an agent." + header
                + "\nBacking model (default): qwen2.5:7b\n";
        QTest::newRow("empty backing model") << "id: d\nbacking_model_default:"
                                             << "You are d, an agent." + header + "\nBacking model (default): \n";
        QTest::newRow("percent signs are text") << "id: d\ndisplay_name: %2 off\ntitle: %1"
                                                << "You are %2 off, %1." + header + "\n";
    }
    void headerAndBackingLine()
    {
        QFETCH(QString, frontMatter);
        QFETCH(QString, expectedHead);
        // The level-one heading line is dropped, so only "The body." reaches the soul section.
        const Soul soul = soulOf(frontMatter, "# Heading\nThe body.");
        QCOMPARE(SystemPrompt::full(soul, soul.id, 12000, noManifest), framed(expectedHead, "The body."));
    }

    void emptyFullBodyLeavesAnEmptySoulSection()
    {
        // Without a level-one heading the soul text is empty, yet the BEGIN and END markers still
        // appear.
        const Soul soul = soulOf("id: bare", "No level-one heading here.");
        QCOMPARE(SystemPrompt::full(soul, "bare", 12000, noManifest),
                 framed("You are bare, an agent." + header + "\n", ""));
    }

    // 20 sections of 1000 characters, each character two code units, so only a
    // grapheme count gives the right numbers.
    void cutsAtTheLastSectionBoundaryInsideTheBudget()
    {
        // The letter e plus a combining accent is one grapheme but two UTF-16 code units.
        const QString filler = QStringLiteral("e\u0301");
        // The first section is "S" plus 999 graphemes, and each later one is "\n## H" (4) plus
        // 995. That makes twenty sections of 1000 graphemes, 20000 in all.
        QString body = "S" + filler.repeated(999);
        for (int section = 1; section < 20; ++section)
            body += "\n## H" + filler.repeated(995);
        QCOMPARE(Graphemes::count(body), 20000);
        const Soul soul = soulOf("id: big", "# Big\n" + body);

        // The first 11000 graphemes end just before a "\n## H" section start. The next check
        // confirms the cut keeps no trailing newline.
        const QString expectedCut = Graphemes::left(body, 11000);
        QVERIFY(!expectedCut.endsWith('\n'));
        QCOMPARE(SystemPrompt::full(soul, "big", 12000, noManifest),
                 framed("You are big, an agent." + header + "\n", expectedCut + note(20000, 11000, "big")));
    }

    // Rows show the choice of cut point. A body at or under the budget is kept whole with no note.
    // With no boundary inside the budget, the cut is hard at the budget: 300 x's at 100 keep 100,
    // and "a\n### b c d e" at 8 keeps "a\n### b ", because a level-three heading is no boundary.
    // With "aaa\n\nbbb ccc" at 8, the blank line gives "aaa". In "a\n\nb\n## c\n\nd e f" at 12,
    // the level-two heading wins over the later blank line, so the cut keeps "a\n\nb". A budget of
    // zero or below keeps nothing but still adds the note.
    void cut_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("budget");
        QTest::addColumn<QString>("expectedCut");
        QTest::addColumn<bool>("noted");
        QTest::newRow("fits whole") << "short body" << 12000 << "short body" << false;
        QTest::newRow("exactly the budget") << "abcde" << 5 << "abcde" << false;
        QTest::newRow("hard cut") << QString(300, 'x') << 100 << QString(100, 'x') << true;
        QTest::newRow("blank line boundary") << "aaa\n\nbbb ccc" << 8 << "aaa" << true;
        QTest::newRow("level two beats blank line") << "a\n\nb\n## c\n\nd e f" << 12 << "a\n\nb" << true;
        QTest::newRow("level three is no section") << "a\n### b c d e" << 8 << "a\n### b " << true;
        QTest::newRow("budget zero") << "some body" << 0 << "" << true;
        QTest::newRow("negative budget as zero") << "some body" << -5 << "" << true;
    }
    void cut()
    {
        QFETCH(QString, body);
        QFETCH(int, budget);
        QFETCH(QString, expectedCut);
        QFETCH(bool, noted);
        const Soul soul = soulOf("id: c", "# C\n" + body);
        // The note's counts are of the body without the "# C" heading line.
        const QString soulText = noted ? expectedCut + note(Graphemes::count(body), Graphemes::count(expectedCut), "c")
                                       : expectedCut;
        QCOMPARE(SystemPrompt::full(soul, "c", budget, noManifest),
                 framed("You are c, an agent." + header + "\n", soulText));
    }

    // designer, reviewer and builder get the block only when the manifest is non-empty, but the
    // source is asked for all three even when empty. Matching is case-sensitive, so "Designer" and
    // other agents are never asked.
    void tokenBlock_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("asked");
        QTest::newRow("designer") << "designer" << "M1\nM2" << true << true;
        QTest::newRow("reviewer") << "reviewer" << "M1\nM2" << true << true;
        QTest::newRow("builder") << "builder" << "M1\nM2" << true << true;
        QTest::newRow("designer without tokens") << "designer" << "" << false << true;
        QTest::newRow("other letter case") << "Designer" << "M1\nM2" << false << false;
        QTest::newRow("other agent") << "companion" << "M1\nM2" << false << false;
    }
    void tokenBlock()
    {
        QFETCH(QString, agentID);
        QFETCH(QString, manifest);
        QFETCH(bool, block);
        QFETCH(bool, asked);
        const Soul soul = soulOf("id: " + agentID, "# T\nBody.");
        bool wasAsked = false;
        // The flag proves whether full calls the manifest source at all, not just whether it uses
        // the text.
        const QString prompt = SystemPrompt::full(soul, agentID, 12000, [&] {
            wasAsked = true;
            return manifest;
        });
        const QString bare = framed("You are " + agentID + ", an agent." + header + "\n", "Body.");
        // The token block comes after the END SOUL marker, with the manifest followed by one
        // newline.
        QCOMPARE(prompt, block ? bare + "\n\n# Design System Tokens (use ONLY these)\n" + manifest + "\n" : bare);
        QCOMPARE(wasAsked, asked);
    }

    void framing()
    {
        // The expected text shows the level-two heading "## Skip" and its line x left out. "Two.",
        // after the blank line, is kept, and kept parts are joined by a blank line under the
        // shorter "Stay in this voice." header.
        const Soul soul = soulOf("id: f\ndisplay_name: Eff\ntitle: a framer", "# F\nOne.\n\n## Skip\nx\n\nTwo.");
        QCOMPARE(SystemPrompt::framing(soul, "f"), QStringLiteral("You are Eff, a framer. Stay in this voice.\n\nOne.\n\nTwo."));
        const Soul plain = soulOf("id: p", "# P\nOnly.");
        QCOMPARE(SystemPrompt::framing(plain, "p"), QStringLiteral("You are p, an agent. Stay in this voice.\n\nOnly."));
    }
};

DZ_TEST(SystemPromptTest)
#include "tst_SystemPrompt.moc"
