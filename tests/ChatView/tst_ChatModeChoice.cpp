/*
 * Checks ChatModeChoice, the value that names each interaction mode of the pane. rowsInMenuOrder
 * walks allCases() once and pins every row's menu title, label and symbol in menu order. It also
 * checks two tints, the engine chat mode behind two rows and the round trip through rawValue.
 * derive is table-driven: it fixes the order in which the pane's flags, the continuous voice loop
 * and the engine's chat mode pick one row.
 */
#include "support/TestMain.h"

#include "ChatView/ChatModeChoice.h"

#include <QTest>

// The interaction modes as rows and as derived from the pane's inputs.
class ChatModeChoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void rowsInMenuOrder()
    {
        QStringList titles, labels, symbols;
        for (const ChatModeChoice choice : ChatModeChoice::allCases()) {
            titles << choice.menuTitle();
            labels << choice.label();
            symbols << choice.symbol();
            // Each row must come back unchanged from its own raw value; a row whose raw value is
            // duplicated or unknown fails here.
            QCOMPARE(ChatModeChoice::fromRawValue(choice.rawValue()), choice);
        }
        QCOMPARE(titles, (QStringList{"Plan mode", "Chat", "Conversation", "Meeting", "Workflow", "Lineage", "Twin"}));
        QCOMPARE(labels, (QStringList{"Plan", "Chat", "Conversation", "Meeting", "Workflow", "Lineage", "Twin"}));
        QCOMPARE(symbols, (QStringList{"text.bubble", "bubble.left.and.bubble.right", "waveform", "person.3.fill",
                                       "square.grid.3x1.below.line.grid.1x2", "flowchart",
                                       "point.3.connected.trianglepath.dotted"}));
        QCOMPARE(ChatModeChoice::meeting.tint(), QColor(0xF5, 0x9E, 0x0A));
        QCOMPARE(ChatModeChoice::conversation.tint(), QColor(0x0F, 0xB5, 0xD4));
        // The label "Plan" is not accepted as a raw value, so the lookup does not fall back to
        // matching labels and yields nullopt.
        QCOMPARE(ChatModeChoice::fromRawValue("Plan"), std::nullopt);
        QCOMPARE(ChatModeChoice::plan.chatMode(), ChatMode::plan);
        // Meeting has no engine mode of its own; it runs the engine in design mode.
        QCOMPARE(ChatModeChoice::meeting.chatMode(), ChatMode::design);
    }

    void derive_data()
    {
        QTest::addColumn<bool>("lineage");
        QTest::addColumn<bool>("twin");
        QTest::addColumn<bool>("workflow");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<ChatMode>("chatMode");
        QTest::addColumn<QString>("label");
        // The rows run from the strongest input to the weakest: lineage, twin, workflow, meeting,
        // then continuous voice, then the chat mode. Continuous only wins together with design:
        // the "continuous plan" row still reads Plan.
        QTest::newRow("lineage over everything") << true << true << true << true << true << ChatMode::plan << "Lineage";
        QTest::newRow("twin over workflow") << false << true << true << true << true << ChatMode::plan << "Twin";
        QTest::newRow("workflow over a meeting") << false << false << true << true << true << ChatMode::plan << "Workflow";
        QTest::newRow("meeting over plan") << false << false << false << true << true << ChatMode::plan << "Meeting";
        QTest::newRow("continuous design") << false << false << false << false << true << ChatMode::design
                                           << "Conversation";
        QTest::newRow("continuous plan") << false << false << false << false << true << ChatMode::plan << "Plan";
        QTest::newRow("design") << false << false << false << false << false << ChatMode::design << "Chat";
    }
    void derive()
    {
        QFETCH(bool, lineage);
        QFETCH(bool, twin);
        QFETCH(bool, workflow);
        QFETCH(bool, meeting);
        QFETCH(bool, continuous);
        QFETCH(ChatMode, chatMode);
        QFETCH(QString, label);
        // The arguments go in the same order as the columns; swapping two flags would still
        // compile but would test the wrong precedence.
        QCOMPARE(ChatModeChoice::derive(lineage, twin, workflow, meeting, continuous, chatMode).label(), label);
    }
};
DZ_TEST(ChatModeChoiceTest)

#include "tst_ChatModeChoice.moc"
