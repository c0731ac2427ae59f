/*
 * Table-driven checks of ChatColumnText's static text helpers. activeSurfaceLabel maps a sending
 * flag and an optional host name to an optional label. chattingCaption and stageDisplayName turn
 * an agent id into the caption text and the stage banner title. The data rows are the contract,
 * including case, blanks, empty input and 10 KB names.
 */
#include "support/TestMain.h"

#include "App/ChatColumnText.h"

#include <QTest>

using OptionalText = std::optional<QString>;
// optional<QString> must be registered to serve as a test column; an empty optional means no host
// or no label.
Q_DECLARE_METATYPE(OptionalText)

class ChatColumnTextTest : public QObject
{
    Q_OBJECT
private slots:
    void activeSurfaceLabel_data()
    {
        QTest::addColumn<bool>("isSending");
        QTest::addColumn<OptionalText>("host");
        QTest::addColumn<OptionalText>("label");
        // none is the empty optional, expected in every row where no label should show.
        const OptionalText none;
        // When not sending, no label appears, even for a host that maps to one while sending.
        QTest::newRow("turn over, mac") << false << OptionalText("mac") << none;
        QTest::newRow("sending, no host") << true << none << none;
        QTest::newRow("mac") << true << OptionalText("mac") << OptionalText("This machine");
        QTest::newRow("windows") << true << OptionalText("windows") << OptionalText("Zode1");
        QTest::newRow("zode1") << true << OptionalText("zode1") << OptionalText("Zode1");
        QTest::newRow("ollama-cloud") << true << OptionalText("ollama-cloud") << OptionalText("Cloud");
        // Matching is exact and case-sensitive: "Cloud", "Mac" and "mac " give nothing. Lower-case
        // cloud at the end of a name, as in ollama-cloud, gives Cloud.
        QTest::newRow("capital Cloud") << true << OptionalText("Cloud") << none;
        // Hosts outside the mapped set, such as dera2, iphone and peer3, give no label.
        QTest::newRow("dera2") << true << OptionalText("dera2") << none;
        QTest::newRow("iphone") << true << OptionalText("iphone") << none;
        QTest::newRow("peer3") << true << OptionalText("peer3") << none;
        QTest::newRow("Mac, other case") << true << OptionalText("Mac") << none;
        QTest::newRow("mac with a blank") << true << OptionalText("mac ") << none;
        QTest::newRow("empty") << true << OptionalText("") << none;
        // A 10 KB name with no known form gives nothing. The next row shows that a lower-case
        // cloud ending still counts after 10 KB of other text.
        QTest::newRow("10 KB") << true << OptionalText(QString(10240, QLatin1Char('x'))) << none;
        QTest::newRow("10 KB with cloud") << true << OptionalText(QString(10240, QLatin1Char('x')) + "cloud")
                                          << OptionalText("Cloud");
    }

    void activeSurfaceLabel()
    {
        QFETCH(bool, isSending);
        QFETCH(OptionalText, host);
        QFETCH(OptionalText, label);
        // The optionals are compared whole, so a label where none is expected, or the reverse,
        // fails.
        QCOMPARE(ChatColumnText::activeSurfaceLabel(isSending, host), label);
    }

    // The caption splits words at hyphens too; the banner only at white space.
    void captionAndStageTitles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("stageTitle");
        QTest::newRow("companion") << "companion" << "Chatting with Companion" << "Companion";
        QTest::newRow("designer") << "designer" << "Chatting with Designer" << "Designer";
        QTest::newRow("builder") << "builder" << "Chatting with Builder" << "Builder";
        QTest::newRow("reviewer") << "reviewer" << "Chatting with Reviewer" << "Reviewer";
        QTest::newRow("o") << "o" << "Chatting with O" << "O";
        QTest::newRow("videdi") << "videdi" << "Chatting with Videdi" << "Videdi";
        QTest::newRow("lex") << "lex" << "Chatting with Lex" << "Lex";
        QTest::newRow("overlord, the raw id") << "overlord" << "Chatting with Overlord" << "Overlord";
        QTest::newRow("zoruviz-claude") << "zoruviz-claude" << "Chatting with Zoruviz-Claude" << "Zoruviz";
        QTest::newRow("other id") << "sage" << "Chatting with Sage" << "Sage";
        // Only the exact lower-case id gets a fixed stage title. Otherwise the first letter is
        // raised and the rest lowered per white-space word, so SAGE-BOT gives Sage-bot, while the
        // caption, which also splits at hyphens, gives Sage-Bot.
        QTest::newRow("case differs") << "Zoruviz-Claude" << "Chatting with Zoruviz-Claude" << "Zoruviz-claude";
        QTest::newRow("Designer capitalised") << "Designer" << "Chatting with Designer" << "Designer";
        QTest::newRow("white space") << "guest agent" << "Chatting with Guest Agent" << "Guest Agent";
        QTest::newRow("upper case") << "SAGE-BOT" << "Chatting with Sage-Bot" << "Sage-bot";
        // An empty id gives the bare caption prefix and an empty title rather than an error.
        QTest::newRow("empty") << "" << "Chatting with " << "";
    }

    void captionAndStageTitles()
    {
        QFETCH(QString, id);
        QFETCH(QString, caption);
        QFETCH(QString, stageTitle);
        // Both helpers run on the same id, so each row shows the caption's and the title's
        // splitting rules side by side.
        QCOMPARE(ChatColumnText::chattingCaption(id), caption);
        QCOMPARE(ChatColumnText::stageDisplayName(id), stageTitle);
    }
};

DZ_TEST(ChatColumnTextTest)
#include "tst_ChatColumnText.moc"
