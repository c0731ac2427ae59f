/*
 * Checks four small platform helpers against tables of inputs. TextCase::capitalisedWords
 * upper-cases the first letter of each word and lower-cases the rest, with the break mode choosing
 * whether hyphens start words. TextCase::displayName turns a hyphenated id into a spaced name.
 * UrlPath::appending adds a path component to a base URL. HostNames::isLoopback tells whether a
 * URL points at this machine.
 */
#include "support/TestMain.h"

#include "Platform/HostNames.h"
#include "Platform/TextCase.h"
#include "Platform/UrlPath.h"

#include <QTest>

using TextCase::WordBreak;
// Registering the enum lets it be a QTest data column, so QFETCH can read it back in the test
// function.
Q_DECLARE_METATYPE(WordBreak)

class TextCaseTest : public QObject
{
    Q_OBJECT
private slots:
    void capitalisedWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WordBreak>("breaks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word") << "designer" << WordBreak::blank << "Designer";
        QTest::newRow("mixed case, blank") << "gUEST agent" << WordBreak::blank << "Guest Agent";
        // With blank-only breaks, a hyphen joins its neighbours into one word, so the letter after
        // it is lowered: "agent-X" gives "Agent-x".
        QTest::newRow("hyphen joins at blanks") << "my agent-X" << WordBreak::blank << "My Agent-x";
        QTest::newRow("hyphen breaks") << "zoruviz-claude" << WordBreak::blankOrHyphen << "Zoruviz-Claude";
        QTest::newRow("mixed case, hyphen") << "gUEST agent" << WordBreak::blankOrHyphen << "Guest Agent";
        QTest::newRow("upper case, hyphen") << "SAGE-BOT" << WordBreak::blankOrHyphen << "Sage-Bot";
        // Each blank character is kept as it is, and any tab or newline starts a new word just as
        // a space does.
        QTest::newRow("runs of white space") << "  a\tb\nc" << WordBreak::blank << "  A\tB\nC";
        // Runs of hyphens and a trailing hyphen stay untouched, and the letter after a run is
        // capitalised.
        QTest::newRow("trailing hyphen") << "a--b-" << WordBreak::blankOrHyphen << "A--B-";
        // Digits and dots do not break words: "x.y" is one word, so only its first letter is
        // raised.
        QTest::newRow("digits and marks") << "o2 x.y" << WordBreak::blankOrHyphen << "O2 X.y";
        QTest::newRow("accented") << QString::fromUtf8("élan ÉTÉ") << WordBreak::blank
                                  << QString::fromUtf8("Élan Été");
        QTest::newRow("empty") << "" << WordBreak::blankOrHyphen << "";
    }
    void capitalisedWords()
    {
        QFETCH(QString, text);
        QFETCH(WordBreak, breaks);
        QFETCH(QString, expected);
        QCOMPARE(TextCase::capitalisedWords(text, breaks), expected);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // Ids are split at hyphens and empty pieces are dropped, so stray or doubled hyphens leave
        // no extra spaces: "-qa--lead-" gives "Qa Lead", and "---" gives "".
        QTest::newRow("two pieces") << "data-designer" << "Data Designer";
        QTest::newRow("one letter") << "o" << "O";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("stray hyphens") << "-qa--lead-" << "Qa Lead";
        QTest::newRow("upper case") << "ZORUVIZ-claude" << "Zoruviz Claude";
        QTest::newRow("only hyphens") << "---" << "";
    }
    void displayName()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(TextCase::displayName(id), name);
    }

    void urlPathAppending_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QUrl>("expected");
        // The component is joined with exactly one slash whether or not the base path ends in one,
        // and any query stays after the new path.
        QTest::newRow("no path") << QUrl("http://h:1234") << "v1/models" << QUrl("http://h:1234/v1/models");
        QTest::newRow("root") << QUrl("http://h:1234/") << "api/tags" << QUrl("http://h:1234/api/tags");
        QTest::newRow("path kept") << QUrl("http://h/v1") << "chat/completions" << QUrl("http://h/v1/chat/completions");
        QTest::newRow("path with slash") << QUrl("http://h/v1/") << "models" << QUrl("http://h/v1/models");
        QTest::newRow("query kept") << QUrl("http://h/a?x=1") << "b" << QUrl("http://h/a/b?x=1");
    }
    void urlPathAppending()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, component);
        QFETCH(QUrl, expected);
        QCOMPARE(UrlPath::appending(base, component), expected);
    }

    // The check looks at the URL's host, so a relative URL with no host is never loopback.
    void loopbackIsThisMachinesOwnNames()
    {
        QVERIFY(HostNames::isLoopback(QUrl("http://localhost:11434")));
        QVERIFY(HostNames::isLoopback(QUrl("http://127.0.0.1:11434/api")));
        QVERIFY(!HostNames::isLoopback(QUrl("http://192.168.1.9:11434")));
        QVERIFY(!HostNames::isLoopback(QUrl("/api")));
    }
};

DZ_TEST(TextCaseTest)
#include "tst_TextCase.moc"
