/*
 * Checks which user message ConversationBrief::leadingToDesign returns as the brief behind the
 * design in a chat. The rows expect the newest non-blank ask before the design reply, trimmed, and
 * no brief when no reply holds an html block. Later remarks, the studio's own first-cut and
 * revision prompts, and an error reply carrying html are expected not to count. conversation()
 * builds each chat from "author: body" lines, oldest first.
 */
#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Chat/ChatRecords.h"
#include "DesignCanvas/ConversationBrief.h"

#include <QTest>

namespace {

// "author: body" lines, oldest first.
QList<ChatMessage> conversation(const QStringList &lines)
{
    QList<ChatMessage> messages;
    // Each line must contain ": "; the text before it is the author and the rest is the body.
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString author = line.left(colon);
        // "Designer!" marks an error reply: it is stored under the author Designer with the error
        // flag set.
        const bool isError = author == QLatin1String("Designer!");
        // A literal backslash-n in the data becomes a real line break, so a one-line row can hold
        // a multi-line reply.
        messages << ChatMessage(isError ? QStringLiteral("Designer") : author, ChatColors::gray(),
                                QString(line.mid(colon + 2)).replace(QStringLiteral("\\n"), QStringLiteral("\n")),
                                isError);
    }
    return messages;
}

} // namespace

// What the user asked for in the chat that led to the design on the canvas.
class ConversationBriefTest : public QObject
{
    Q_OBJECT
private slots:
    void theAskThatLedToTheDesign_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("brief");
        const QString design = QStringLiteral("Designer: Here\\n```html\\n<p>x</p>\\n```");
        QTest::newRow("no design") << QStringList{"You: a tea shop", "Designer: Sure, what colours?"} << "";
        // The ask is expected back without its leading and trailing spaces.
        QTest::newRow("the ask before it") << QStringList{"You:   a tea shop  ", design} << "a tea shop";
        QTest::newRow("the newest ask before it")
            << QStringList{"You: hello", "Designer: hi", "You: a tea shop", design} << "a tea shop";
        QTest::newRow("not a later remark") << QStringList{"You: a tea shop", design, "You: thanks!"} << "a tea shop";
        QTest::newRow("not the studio's first cut")
            << QStringList{"You: a tea shop",
                           "You: You are an Apple-style UI designer. Emit a SINGLE ```html code block (no commentary "
                           "before or after) with a first-cut design for the brief below. Keep it self-contained — "
                           "inline <style> in <head>, no external scripts. Dark theme. SF system fonts. Generous "
                           "whitespace. Real, semantic HTML.\\n\\nBrief:\\nx\\n\\nOutput: one ```html block, full document.",
                           design}
            << "a tea shop";
        QTest::newRow("not the studio's revision")
            << QStringList{"You: a tea shop", design,
                           "You: You are revising an HTML/SVG artifact based on direct manipulation from the zoruviz. "
                           "Emit ONLY a single ```html code block with the FULL revised document (no commentary).\\n\\n"
                           "Current brief:\\n(no brief yet)",
                           design}
            << "a tea shop";
        // The error reply holds an html block, yet the brief still comes from the ask before the
        // earlier, real design.
        QTest::newRow("the design under an error line")
            << QStringList{"You: a tea shop", design, "You: bluer", "Designer!: HTTP 500 ```html\\n<p>no</p>\\n```"}
            << "a tea shop";
        // After the backslash-n replacement this ask is only whitespace and must be skipped.
        QTest::newRow("blank asks do not count") << QStringList{"You: a tea shop", "You:  \\n ", design} << "a tea shop";
    }
    void theAskThatLedToTheDesign()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, brief);
        QCOMPARE(ConversationBrief::leadingToDesign(conversation(lines)), brief);
    }
};

DZ_TEST(ConversationBriefTest)
#include "tst_ConversationBrief.moc"
