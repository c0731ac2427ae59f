/*
 * Checks EnsembleSynth's scoring of lane results against a brief, and its choice of a winner. Each
 * result gets four parts: token conformance (fewer raw hex colours and rem values is better),
 * brief match (the share of brief terms found in the content), whether a closed html or svg fence
 * is present, and a length score. These are weighted 0.4, 0.3, 0.2 and 0.1 into a total.
 * pickWinner takes the highest total among results without an error and keeps the earlier one on
 * exact ties. The data rows pin the edge cases of each part, including Unicode words, empty input
 * and megabyte-sized text.
 */
#include "support/TestMain.h"

#include "Orchestration/EnsembleSynth.h"

#include <QTest>

#include <cmath>

using LaneResult = OrchestrationService::LaneResult;
using AppTier = SmartRouter::Tier;

namespace {

LaneResult answer(const QString &content, AppTier tier = AppTier::bundled)
{
    // The fourth field is the error. nullopt marks a successful result, while failure below fills
    // it in.
    return {tier, content, 1.0, std::nullopt};
}

LaneResult failure(const QString &content, AppTier tier = AppTier::free)
{
    return {tier, content, 1.0, QStringLiteral("boom")};
}

EnsembleSynth::Score scoreOf(const QString &content, const QString &brief = QStringLiteral("pricing"))
{
    // Scores a single answer and takes its only entry; value(0) gives a default Score if the list
    // came back empty.
    return EnsembleSynth::score({answer(content)}, brief).value(0);
}

double threePlaces(double value)
{
    // Rounds to three decimals so length scores can be compared against literals such as 0.607.
    return std::round(value * 1000) / 1000;
}

} // namespace

class EnsembleSynthTest : public QObject
{
    Q_OBJECT
private slots:
    void briefMatch_data()
    {
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("match");
        // Words under three characters and stop words (make, design and for here) are not terms. A
        // brief with no terms gives a neutral 0.5, while a brief whose terms all miss gives 0.
        QTest::newRow("stop words and short words only") << "make a design for my UI" << "anything" << 0.5;
        QTest::newRow("punctuation only") << "?!… — ### ..." << "anything" << 0.5;
        // "pricing" and "page" occur but "dashboard" does not, so the match is 2 of 3 terms.
        QTest::newRow("content lower-cased") << "pricing page dashboard" << "Pricing and a page" << 2.0 / 3;
        // Terms are lower-cased and counted once, leaving pricing and tiers. Only pricing occurs,
        // so the match is 1/2.
        QTest::newRow("terms count once") << "Pricing, pricing PRICING tiers" << "pricing" << 0.5;
        // A term matches anywhere inside the content, so "price" is found in "prices" within
        // markup.
        QTest::newRow("plain substrings") << "price" << "<p>Prices</p>" << 1.0;
        // Letters in the Unicode sense; a cluster with an accent is one character.
        QTest::newRow("accents stay in the word") << "Café menü" << "CAFÉ" << 0.5;
        // The emoji splits the brief into café and tea. Only café occurs, so the match is 1/2.
        QTest::newRow("emoji separate words") << "café🙂tea" << "café" << 0.5;
        // "ae" plus a combining acute is two user-perceived characters. With "x" also short, no
        // term remains and the neutral 0.5 applies.
        QTest::newRow("two letters and a combining mark is short") << "ae\u0301 x" << "anything" << 0.5;
        QTest::newRow("no term found") << "checkout" << "" << 0.0;
    }
    void briefMatch()
    {
        QFETCH(QString, brief);
        QFETCH(QString, content);
        QFETCH(double, match);
        QCOMPARE(scoreOf(content, brief).briefMatch, match);
    }

    void tokenConformance_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("conformance");
        // Each raw value takes 0.05 off 1.0, floored at 0: one gives 0.95, three give 0.85 and
        // twenty give 0. Empty content scores 0 rather than 1.
        QTest::newRow("none") << "plain words" << 1.0;
        QTest::newRow("twenty raw values") << QString("#fff ").repeated(10) + QString("1rem ").repeated(10) << 0.0;
        QTest::newRow("beyond twenty stays 0") << QString("#000 2rem ").repeated(30) << 0.0;
        // A hex value counts only when no further letter or digit follows it. Six digits count,
        // but nine do not, and neither does a run followed by g or é.
        QTest::newRow("six hex digits") << "#abcdef" << 0.95;
        QTest::newRow("a letter beyond f") << "#abcdefg" << 1.0;
        QTest::newRow("nine digits") << "#123456789" << 1.0;
        QTest::newRow("a Unicode letter follows") << "#abcé" << 1.0;
        // Four letters from a to f after # count as a colour, even inside a link fragment.
        QTest::newRow("a fragment link of a to f") << "<a href=\"#face\">" << 0.95;
        // rem counts after a number with or without a blank between them. It counts only in lower
        // case, and not when more letters follow.
        QTest::newRow("rem with a blank") << "1.5 rem" << 0.95;
        QTest::newRow("capital REM") << "1.5 REM" << 1.0;
        QTest::newRow("rem inside a word") << "2remote" << 1.0;
        QTest::newRow("both kinds") << "color:#fff;margin:2rem;padding:.5rem" << 0.85;
        QTest::newRow("empty") << "" << 0.0;
    }
    void tokenConformance()
    {
        QFETCH(QString, content);
        QFETCH(double, conformance);
        QCOMPARE(scoreOf(content).tokenConformance, conformance);
    }

    void artifact_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("present");
        // A block opens with ```html or ```svg in lower or all-upper case, and counts only when a
        // later ``` closes it. Mixed case such as Html does not open a block.
        QTest::newRow("closed svg") << "```svg\n<svg/>\n```" << true;
        QTest::newRow("html never closed") << "```html <div>" << false;
        QTest::newRow("mixed case") << "```Html x```" << false;
        QTest::newRow("empty HTML block") << "```HTML``` " << true;
        // The closing fence may itself open the next block.
        QTest::newRow("a later fence closes the html block") << "```html <div> ```SVG <svg/> ```" << true;
        // A fence that comes before the opener does not close it.
        QTest::newRow("closing fence only before") << "``` x ```html" << false;
        QTest::newRow("no fence") << "<div></div>" << false;
    }
    void artifact()
    {
        QFETCH(QString, content);
        QFETCH(bool, present);
        QCOMPARE(scoreOf(content).artifactPresent, present);
    }

    // Characters as the user sees them, not UTF-16 units.
    void lengthScore_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("score");
        // The expected values follow exp(-((n-1500)/1500)²/2) for a character count n. So 1500
        // gives 1, both 0 and 3000 give e^-0.5 ≈ 0.607, and 4500 gives e^-2 ≈ 0.135.
        QTest::newRow("1500") << QString(1500, u'x') << 1.0;
        QTest::newRow("0") << QString() << 0.607;
        QTest::newRow("3000") << QString(3000, u'x') << 0.607;
        QTest::newRow("4500") << QString(4500, u'x') << 0.135;
        // Each emoji sequence, and each e with a combining accent, counts as one character. So
        // 1500 of them still score 1, even though they take more UTF-16 units.
        QTest::newRow("1500 emoji") << QStringLiteral("🧑‍🎨").repeated(1500) << 1.0;
        QTest::newRow("1500 accented letters") << QStringLiteral("e\u0301").repeated(1500) << 1.0;
    }
    void lengthScore()
    {
        QFETCH(QString, content);
        QFETCH(double, score);
        QCOMPARE(threePlaces(scoreOf(content).lengthScore), score);
    }

    void totalWeighsTheFourParts()
    {
        const QString content = "```html\n<p style=\"color:#fff\">Pricing</p>\n```";
        const auto scored = scoreOf(content, "pricing page");
        QCOMPARE(scored.tokenConformance, 0.95);
        QCOMPARE(scored.briefMatch, 0.5);
        QVERIFY(scored.artifactPresent);
        // A present artifact adds a flat 0.2. This content contains "Pricing" but not "page",
        // hence the 0.5 match.
        const double expected = 0.4 * 0.95 + 0.3 * 0.5 + 0.2 + 0.1 * scored.lengthScore;
        QCOMPARE(scored.total(), expected);
        // Empty content still earns the length part, 0.1 × 0.607.
        QCOMPARE(scoreOf("").total(), 0.4 * 0 + 0.3 * 0 + 0 + 0.1 * scoreOf("").lengthScore);
    }

    void scoresEveryResultInOrder()
    {
        // The failed local result comes first to show two things: errors do not stop scoring, and
        // output order follows input order.
        const QList<LaneResult> results{failure("```svg <svg/> ```", AppTier::local), answer("", AppTier::free),
                                        answer("pricing", AppTier::bundled)};
        const auto scores = EnsembleSynth::score(results, "pricing");
        QCOMPARE(scores.size(), 3);
        QCOMPARE(scores[0].result.tier, AppTier::local);
        QVERIFY(scores[0].artifactPresent); // failed, and scored all the same
        // Empty content has zero conformance.
        QCOMPARE(scores[1].tokenConformance, 0.0);
        QCOMPARE(threePlaces(scores[1].lengthScore), 0.607);
        QCOMPARE(scores[2].briefMatch, 1.0);
        QVERIFY(EnsembleSynth::score({}, "pricing").isEmpty());
    }

    void pickWinner()
    {
        const QString best = "```html\n<p>Pricing page</p>\n```";
        // There is no winner for an empty list, for only failed results, or for a lone empty
        // answer. This holds even though the empty answer's total of 0.1 × 0.607 is above zero.
        QVERIFY(!EnsembleSynth::pickWinner({}, "pricing"));
        QVERIFY(!EnsembleSynth::pickWinner({failure(best), failure("x")}, "pricing"));
        QVERIFY(!EnsembleSynth::pickWinner({answer("")}, "pricing"));

        // The failed result scores best and is passed over.
        const auto winner = EnsembleSynth::pickWinner({failure(best), answer("plain", AppTier::local)}, "pricing");
        QVERIFY(winner);
        QCOMPARE(winner->tier, AppTier::local);

        // With the brief "pricing page", the fenced answer that matches both terms beats the plain
        // text.
        const auto better = EnsembleSynth::pickWinner({answer("plain", AppTier::local), answer(best, AppTier::free)},
                                                      "pricing page");
        QCOMPARE(better->tier, AppTier::free);

        // Exactly equal totals: the earlier one.
        const auto tie = EnsembleSynth::pickWinner({answer(best, AppTier::free), answer(best, AppTier::bundled),
                                                    answer(best, AppTier::local)},
                                                   "pricing");
        QCOMPARE(tie->tier, AppTier::free);
        QCOMPARE(tie->content, best);
    }

    void largeAndOddInputsAreScored()
    {
        // Each repeated line is 52 characters, so the content is 1,040,000 characters long. Its
        // many raw values floor conformance at 0, and its length puts the length score below
        // 1e-100.
        const QString megabyteContent = QString("<div style=\"margin:1rem;color:#abc\">Pricing ü</div>\n").repeated(20'000);
        // The brief's terms are pricing, dashboard and café. Only pricing occurs in the content,
        // giving 1/3.
        const QString megabyteBrief = QString("pricing dashboard for a café, ").repeated(35'000);
        QString controls;
        // Control characters, separators, zero-width and byte-order marks and a lone surrogate are
        // repeated a thousand times and must still be scored. They hold no terms and no raw
        // values, so conformance is 1.
        for (const char16_t code : {0x0000, 0x0001, 0x001b, 0x007f, 0x0085, 0x200b, 0x2028, 0xfeff, 0xd800})
            controls += QChar(code);
        controls = controls.repeated(1000);
        const auto scores = EnsembleSynth::score({answer(megabyteContent), answer(controls)}, megabyteBrief);
        QCOMPARE(scores.size(), 2);
        QCOMPARE(scores[0].tokenConformance, 0.0);
        QCOMPARE(scores[0].briefMatch, 1.0 / 3);
        QVERIFY(scores[0].lengthScore >= 0 && scores[0].lengthScore < 1e-100);
        QCOMPARE(scores[1].briefMatch, 0.0);
        QCOMPARE(scores[1].tokenConformance, 1.0);
        // A brief of only punctuation has no terms, so the match is the neutral 0.5. The
        // control-only answer still wins as the sole successful result.
        QCOMPARE(EnsembleSynth::pickWinner({answer(controls)}, QString(1 << 20, u'!'))->content, controls);
    }
};
DZ_TEST(EnsembleSynthTest)

#include "tst_EnsembleSynth.moc"
