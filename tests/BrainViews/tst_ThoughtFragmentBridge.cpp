/*
 * Tests ThoughtFragmentBridge, which turns chat messages, or a list of strings, into a JSON array
 * of short thought fragments. The data rows cover splitting at sentence separators, removal of
 * markdown marks, collapsing of spaces, the 72-character limit with its "..." cut, keeping only
 * the last eight messages, JSON escaping, and taking prose before fenced blocks. Further tests
 * count characters as user-perceived graphemes and check that huge or broken input gives bounded,
 * valid output.
 */
#include "support/TestMain.h"

#include "BrainViews/ThoughtFragmentBridge.h"
#include "Platform/Graphemes.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTest>

namespace {

ChatMessage messageOf(const QString &body)
{
    // Each test message is sent by "O" in white.
    return ChatMessage(QStringLiteral("O"), Qt::white, body);
}

QList<ChatMessage> messagesOf(const QStringList &bodies)
{
    QList<ChatMessage> messages;
    for (const QString &body : bodies)
        messages << messageOf(body);
    return messages;
}

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

QStringList parsedArray(const QString &json)
{
    QStringList strings;
    // Text that is not valid JSON gives an empty array here, so the comparisons below then fail.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue &value : document.array())
        strings << value.toString();
    return strings;
}

} // namespace

class ThoughtFragmentBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void fragmentsOfMessages_data()
    {
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("json");

        // Eight copies of "abcdefgh " make 72 characters; keeping 71 and adding 'z' gives 72
        // characters that do not end in a space. Adding 'y' makes 73.
        const QString sentence72 = repeated(QStringLiteral("abcdefgh "), 8).left(71) + QLatin1Char('z');
        const QString sentence73 = sentence72 + QLatin1Char('y');
        // The 69th character is a space: it goes before "..." is added.
        const QString spaceAt69 = repeated(QStringLiteral("x"), 68) + QStringLiteral(" ") + repeated(QStringLiteral("y"), 4);
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("m%1").arg(i);

        QTest::newRow("none") << QStringList{} << QStringLiteral("[]");
        QTest::newRow("three sentences, two kept") << QStringList{"Wow! Really? Done."} << R"(["Wow","Really"])";
        // Every '.' splits, even one inside a number.
        QTest::newRow("a decimal splits") << QStringList{"Pi is 2.5 today"} << R"(["Pi is 2","5 today"])";
        QTest::newRow("markdown marks") << QStringList{"# Title\n**bold** and `code`"} << R"(["Title","bold and code"])";
        QTest::newRow("spaces collapse") << QStringList{"a    b"} << R"(["a b"])";
        QTest::newRow("72 stays whole") << QStringList{sentence72} << QStringLiteral("[\"%1\"]").arg(sentence72);
        // 73 characters become the first 69 plus "...", which is 72 again.
        QTest::newRow("73 is cut to 69 and dots")
            << QStringList{sentence73} << QStringLiteral("[\"%1...\"]").arg(sentence73.left(69));
        QTest::newRow("space at 69 trimmed")
            << QStringList{spaceAt69} << QStringLiteral("[\"%1...\"]").arg(repeated(QStringLiteral("x"), 68));
        // A message with only a code block uses the block's body, and that body is split like
        // prose.
        QTest::newRow("code only: the body") << QStringList{"```\nx = 1. y\n```"} << R"(["x = 1","y"])";
        QTest::newRow("separators only") << QStringList{"?!..  \n"} << QStringLiteral("[]");
        // Twelve messages give fragments from only the last eight, m5 to m12.
        QTest::newRow("the last eight")
            << twelve << R"(["m5","m6","m7","m8","m9","m10","m11","m12"])";
        // The solidus is written as \/, and quote and backslash get their usual escapes.
        QTest::newRow("quote, backslash, solidus") << QStringList{"a/b \"q\" c\\d"} << "[\"a\\/b \\\"q\\\" c\\\\d\"]";
        QTest::newRow("text and a block: prose only")
            << QStringList{"Here it is.\n```html\n<p>Hidden. Text</p>\n```"} << R"(["Here it is"])";
        QTest::newRow("control characters escaped")
            << QStringList{QStringLiteral("tab\there\x01 ok")} << "[\"tab\\there\\u0001 ok\"]";
    }
    void fragmentsOfMessages()
    {
        QFETCH(QStringList, bodies);
        QFETCH(QString, json);
        const QList<ChatMessage> messages = messagesOf(bodies);
        QCOMPARE(ThoughtFragmentBridge::json(messages), json);
        // The same messages give the same answer every time.
        QCOMPARE(ThoughtFragmentBridge::json(messages), json);
    }

    // Combining marks and joined emoji count as one character each, and a
    // cut never falls inside one.
    void cutsByUserPerceivedCharacters_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("e and a combining acute") << QStringLiteral("e\u0301");
        QTest::newRow("a family emoji") << QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    }
    void cutsByUserPerceivedCharacters()
    {
        QFETCH(QString, unit);
        const QStringList whole = parsedArray(ThoughtFragmentBridge::json(messagesOf({repeated(unit, 72)})));
        // e plus U+0301 is two UTF-16 units and the family emoji is eight, yet 72 of either stay
        // whole, and 73 are cut to 69 whole units plus "...", so the limit counts graphemes.
        QCOMPARE(whole, QStringList{repeated(unit, 72)});
        const QStringList cut = parsedArray(ThoughtFragmentBridge::json(messagesOf({repeated(unit, 73)})));
        QCOMPARE(cut, QStringList{repeated(unit, 69) + QStringLiteral("...")});
        QCOMPARE(Graphemes::count(cut.first()), 72);
    }

    // Huge or broken text: bounded output, valid UTF-8, linear time.
    void badInputStaysBounded_data()
    {
        QTest::addColumn<QString>("body");
        // 1,048,576 copies of "abcde" are 5,242,880 characters with no separator.
        QTest::newRow("5 MB without a separator") << repeated(QStringLiteral("abcde"), 1024 * 1024);
        QTest::newRow("10,000 sentences") << repeated(QStringLiteral("A short sentence here. "), 10000);
        QTest::newRow("lone surrogates") << QString(QStringLiteral("before ") + QChar(0xD800) + QStringLiteral(" mid ")
                                                    + QChar(0xDC00) + QStringLiteral(" after"));
    }
    void badInputStaysBounded()
    {
        QFETCH(QString, body);
        QList<ChatMessage> messages;
        // Ten copies of each body; the result must come within 20 s, be valid UTF-8 and a JSON
        // array, hold at most 16 fragments, and keep each one to 72 graphemes.
        for (int i = 0; i < 10; ++i)
            messages << messageOf(body);
        QElapsedTimer clock;
        clock.start();
        const QString json = ThoughtFragmentBridge::json(messages);
        QVERIFY2(clock.elapsed() < 20000, "the bridge takes time linear in its text");
        QStringDecoder decoder(QStringDecoder::Utf8);
        decoder.decode(json.toUtf8());
        QVERIFY(!decoder.hasError());
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        QVERIFY2(document.isArray(), qPrintable(json.left(200)));
        QVERIFY(document.array().size() <= 16);
        for (const QJsonValue &fragment : document.array())
            QVERIFY(Graphemes::count(fragment.toString()) <= 72);
    }

    void listsOfFragments()
    {
        // The list form removes marks and spaces and drops each entry that is left empty.
        QCOMPARE(ThoughtFragmentBridge::json(QStringList{}), QStringLiteral("[]"));
        QCOMPARE(ThoughtFragmentBridge::json(QStringList{"  ", "**", "`#`"}), QStringLiteral("[]"));
        QCOMPARE(ThoughtFragmentBridge::json(QStringList{" **a** ", "", "b  c"}), QStringLiteral(R"(["a","b c"])"));
        // Tabs stay; only spaces collapse.
        QCOMPARE(ThoughtFragmentBridge::clean(QStringLiteral("a\t\tb")), QStringLiteral("a\t\tb"));
    }
};

DZ_TEST(ThoughtFragmentBridgeTest)
#include "tst_ThoughtFragmentBridge.moc"
