/*
 * Table-driven checks of the plain text helpers behind a chat bubble. They cover the caller label
 * built from the selected model ids, the host labels in case order, which author and target pairs
 * count as a designer artifact, the quality and pill lines, when the feedback row shows, which
 * attachments show as images, and grapheme counting. Each slot calls the static helpers directly,
 * with no scene, engine or network.
 */
#include "support/TestMain.h"

#include "ChatView/ChatBubbleText.h"
#include "ChatView/ChatViewText.h"

#include <QTest>


namespace {

// Builds a local-lane model with a fixed provider string, so the fixture rows differ only in id,
// name and host, the parts the expected labels depend on.
LLM model(const QString &id, const QString &name, LLMHost host)
{
    return LLM(id, name, LLMLane::local, host, QStringLiteral("ollama_local"));
}

} // namespace

// The progress row's caller label and the bubble's texts and tests.
class ChatBubbleTextTest : public QObject
{
    Q_OBJECT
private slots:
    // An id missing from the list falls back to the default caller passed in. Otherwise the label
    // is the model name without its tag, a middle dot, then the host label: 'qwen3:14b' on
    // ollamaDera2 gives 'qwen3 · dera2'. A name like ':latest', with nothing before the colon,
    // keeps 'latest'. An empty name leaves only ' · mac'. With several ids the first in sorted
    // order wins, so {"z", "c"} labels by 'c'.
    void callerLabel_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing selected") << QStringList{} << "designer";
        QTest::newRow("id not in the list") << QStringList{"gone"} << "designer";
        QTest::newRow("tagged name on dera2") << QStringList{"d:qwen3:14b"} << "qwen3 · dera2";
        QTest::newRow("local ollama") << QStringList{"z"} << "llama3.1 · zode1";
        QTest::newRow("name starting with a colon") << QStringList{"c"} << "latest · cloud";
        QTest::newRow("empty name") << QStringList{"e"} << " · mac";
        QTest::newRow("several: first in sorted order") << QStringList{"z", "c"} << "latest · cloud";
    }
    void callerLabel()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, expected);
        const QList<LLM> llms{model("d:qwen3:14b", "qwen3:14b", LLMHost::ollamaDera2),
                              model("z", "llama3.1:8b", LLMHost::ollamaLocal),
                              model("c", ":latest", LLMHost::ollamaCloud), model("e", "", LLMHost::mac)};
        QCOMPARE(ChatBubbleText::callerLabel(selected, llms, QStringLiteral("designer")), expected);
    }

    void hostLabels()
    {
        // The order matches what allCases yields, so adding or reordering a host changes this
        // comparison.
        const QStringList expected{"anthropic", "openai", "google", "groq", "xai",
                                   "zode1", "dera2", "peer3", "cloud", "mac"};
        QStringList labels;
        for (const LLMHost &host : LLMHost::allCases())
            labels << ChatBubbleText::hostLabel(host);
        QCOMPARE(labels, expected);
    }

    // The author match ignores case, so 'DESIGNER-companion' counts, and a designer author counts
    // whatever the target. Any other author counts only when the target is 'designer': 'Lex' with
    // target 'o' is false, as is 'Companion' with target 'designer'.
    void designerArtifactTest_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("expected");
        QTest::newRow("iterated designer, other target") << "Designer (iterated)" << "lex" << true;
        QTest::newRow("companion") << "Companion" << "designer" << false;
        QTest::newRow("both words") << "DESIGNER-companion" << "lex" << true;
        QTest::newRow("third agent, designer targeted") << "Lex" << "designer" << true;
        QTest::newRow("third agent, another target") << "Lex" << "o" << false;
    }
    void designerArtifactTest()
    {
        QFETCH(QString, author);
        QFETCH(QString, target);
        QFETCH(bool, expected);
        QCOMPARE(ChatBubbleText::isDesignerArtifact(author, target), expected);
    }

    void bubbleRows()
    {
        // A single iteration has no quality line even when clean. Seconds show one decimal, so
        // 41.27 becomes '41.3s' and 12.0 stays '12.0s'. The reason 'clean' is reworded, while
        // other reasons appear as given.
        QCOMPARE(ChatBubbleText::qualityLine(1, "clean", 3), std::nullopt);
        QCOMPARE(ChatBubbleText::qualityLine(2, "maxIterations", 41.27),
                 QStringLiteral("Iterated 2× · stopped: maxIterations · 41.3s"));
        QCOMPARE(ChatBubbleText::qualityLine(3, "clean", 12.0),
                 QStringLiteral("Iterated 3× · cleared all critic issues · 12.0s"));
        // The QML-facing wrapper turns an empty variant into an empty string.
        QCOMPARE(ChatViewText::qualityLine(QVariant()), QString());
        QCOMPARE(ChatBubbleText::pillText(1), QStringLiteral("updated design"));
        QCOMPARE(ChatBubbleText::pillText(2), QStringLiteral("2 artifacts → design plane"));

        // The author match is case-sensitive, so 'system' gets no row. 'You' gets none, and with
        // the flag set 'Designer' gets none either.
        QVERIFY(ChatBubbleText::showsFeedbackRow("System", false));
        QVERIFY(ChatBubbleText::showsFeedbackRow("Design Plane", false));
        QVERIFY(!ChatBubbleText::showsFeedbackRow("You", false));
        QVERIFY(!ChatBubbleText::showsFeedbackRow("system", false));
        QVERIFY(!ChatBubbleText::showsFeedbackRow("Designer", true));

        // The extension match ignores case ('.PNG') and the file need not exist ('gone.svg'). The
        // kind also decides: an svg is an image for kind 'image' but not for 'diagram'.
        QVERIFY(ChatBubbleText::showsAsImage("image", "/x/gone.svg"));
        QVERIFY(ChatBubbleText::showsAsImage("deck", "/x/shot.PNG"));
        QVERIFY(!ChatBubbleText::showsAsImage("diagram", "/x/logo.svg"));
        QVERIFY(!ChatBubbleText::showsAsImage("notes", "/x/README"));

        // A thumbs-up with a skin tone, and an e with a combining accent.
        QCOMPARE(ChatViewText::graphemeCount(QStringLiteral("👍🏽e\u0301")), 2);
    }
};

DZ_TEST(ChatBubbleTextTest)
#include "tst_ChatBubbleText.moc"
