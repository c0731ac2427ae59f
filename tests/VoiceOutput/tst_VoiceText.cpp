/*
 * Tests the text side of VoiceOutputService and the agent voice table. sanitize drops a leading
 * tag, emphasis markers, inline code and closed fenced blocks. sentencesFor splits text into
 * sentences and joins short pieces to a neighbour. Clone eligibility depends on the agent id's
 * form and on its sample file on disk. cleanup clears the files that the eligibility test writes.
 */
#include "support/TestMain.h"

#include "VoiceFakes.h"
#include "VoiceOutput/AgentVoiceMapping.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

class VoiceTextTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function, so a reference sample written by one test is never seen by
    // the next.
    void cleanup() { QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively(); }

    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // The bracketed tag goes only at the very start. Inline code goes with its text, and the
        // space before it does not survive, so the result has no trailing space.
        QTest::newRow("tag, bold, inline code") << "[Designer] Make it **bold** now `code`" << "Make it bold now";
        QTest::newRow("tag in the middle stays") << "Keep [this] tag" << "Keep [this] tag";
        // The fence line, its language word, the content and the closing fence all go. The
        // newlines on each side remain, which gives "Intro\n\nEnd".
        QTest::newRow("fenced block") << "Intro\n```html\n<p>x</p>\n```\nEnd" << "Intro\n\nEnd";
        QTest::newRow("underscores and stars") << "__under__ and **both**" << "under and both";
        QTest::newRow("only a fenced block") << "```html\n<p>only</p>\n```" << "";
        // A lone fence with no closing partner is left exactly as written.
        QTest::newRow("unclosed fence stays") << "Look ``` here" << "Look ``` here";
        QTest::newRow("markup only") << "**__**" << "";
        // The tag here begins the second line, not the text, so it stays.
        QTest::newRow("only the first line's tag") << "Hi\n[Tag] there" << "Hi\n[Tag] there";
    }
    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(VoiceOutputService::sanitize(input), output);
    }

    void sanitizeOfAMegabyteIsPrompt()
    {
        // An unclosed fence followed by 2^20 = 1048576 letters must come back unchanged within
        // 5000 ms. Any search for a closing fence has to stay fast when none exists.
        const QString big = QStringLiteral("```") + QString(1 << 20, QLatin1Char('a'));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(VoiceOutputService::sanitize(big), big);
        QVERIFY(timer.elapsed() < 5000);
    }

    void sentencesFor_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("sentences");
        QTest::newRow("no end") << "Hello world" << QStringList{"Hello world"};
        // Each piece here is short, so all three join into a single sentence.
        QTest::newRow("short pieces merge")
            << "Hi. How are you today? I am fine." << QStringList{"Hi. How are you today? I am fine."};
        // The short middle sentence joins the sentence after it, not the one before.
        QTest::newRow("short middle joins the next")
            << "This is a fairly long opening sentence. Short one. Another fairly long closing sentence here!"
            << QStringList{"This is a fairly long opening sentence.",
                           "Short one. Another fairly long closing sentence here!"};
        // The dot in "3.14" has no white space after it, so it does not end a sentence.
        QTest::newRow("a stop inside a number keeps its words") << "3.14 is pi." << QStringList{"3.14 is pi."};
        QTest::newRow("ellipsis only") << "..." << QStringList{"..."};
        // White space alone yields no sentences at all, not one empty one.
        QTest::newRow("white space only") << " \n\t " << QStringList{};
        // The "!!!" run stays with its sentence. When the short "Yes." joins the previous
        // sentence, the three spaces between them become one.
        QTest::newRow("every character kept")
            << "Version 2.0 shipped today, finally!!! Did you see it?   Yes."
            << QStringList{"Version 2.0 shipped today, finally!!!", "Did you see it? Yes."};
    }
    void sentencesFor()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, sentences);
        QCOMPARE(VoiceOutputService::sentencesFor(input), sentences);
    }

    void cloneEligibilityNeedsASafeIdAndItsSample()
    {
        // Only "designer" gets a sample at its own reference path, so it is the only id that can
        // qualify.
        VoiceFiles::writeFile(VoiceOutputService::referenceSamplePath(QStringLiteral("designer")));
        // An escaping id would name this file: it must never be tested.
        VoiceFiles::writeFile(QDir::homePath() + QStringLiteral("/.claude/data/x/reference_short.wav"));
        // A lowercase id with its sample present qualifies.
        QVERIFY(VoiceOutputService::shouldUseLocalCloneForAgent(QStringLiteral("designer")));
        // Each id is refused: a capitalised one, path climbs, an empty id, a slash, a space, an
        // embedded NUL and a 10000-character id. Case matters here even though the voice lookup
        // below ignores it.
        const QStringList refused = {QStringLiteral("Designer"), QStringLiteral("../x"), QStringLiteral("../../x"),
                                     QStringLiteral(""), QStringLiteral("a/b"), QStringLiteral("des igner"),
                                     QStringLiteral("designer") + QChar(0), QString(10000, QLatin1Char('d'))};
        // The failure message shows at most the first 20 characters of the id, which keeps the
        // 10000-character case readable.
        for (const QString &id : refused)
            QVERIFY2(!VoiceOutputService::shouldUseLocalCloneForAgent(id), qPrintable(id.left(20)));
    }

    void agentVoiceTable()
    {
        using namespace AgentVoiceMapping;
        // The table holds exactly 14 voices.
        QCOMPARE(voices().size(), 14);
        // The ElevenLabs lookup ignores letter case.
        for (const QString &designer : {QStringLiteral("designer"), QStringLiteral("DESIGNER"), QStringLiteral("DeSiGnEr")})
            QCOMPARE(elevenLabsVoiceID(designer), QStringLiteral("pFZP5JQG7iQjIQuC4Bku"));
        // No id, an empty id and an unknown id all fall back to the same default, for both the
        // ElevenLabs and the Apple voice.
        for (const std::optional<QString> &other : {std::optional<QString>(), std::optional<QString>(""),
                                                    std::optional<QString>("nobody")}) {
            QCOMPARE(elevenLabsVoiceID(other), QStringLiteral("XB0fDUnXU5powFXDhCwa"));
            QCOMPARE(appleVoiceName(other), QStringLiteral("Karen"));
        }
        // This id has a voice of its own, different from the default one.
        QCOMPARE(elevenLabsVoiceID(QStringLiteral("zoruviz-claude")), QStringLiteral("JBFqnCBsd6RMkjVDRZzb"));
        QCOMPARE(voice(QStringLiteral("Reviewer")).elevenLabs.id, QStringLiteral("nPczCjzI2devNBz1zQrb"));
        // "de-vev" keeps its own agentID, yet resolves to the same voices, characters and
        // personality as "o".
        AgentVoice devev = voice(QStringLiteral("de-vev"));
        const AgentVoice o = voice(QStringLiteral("o"));
        QCOMPARE(devev.agentID, QStringLiteral("de-vev"));
        devev.agentID = o.agentID;
        QCOMPARE(devev.elevenLabs.id, o.elevenLabs.id);
        QCOMPARE(devev.elevenLabs.character, o.elevenLabs.character);
        QCOMPARE(devev.appleVoice.character, o.appleVoice.character);
        QCOMPARE(devev.personality, o.personality);
    }
};

DZ_TEST(VoiceTextTest)
#include "tst_VoiceText.moc"
