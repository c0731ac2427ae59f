/*
 * Checks that Graphemes counts and cuts text by user-perceived characters rather than UTF-16
 * units: a joined family emoji, a two-symbol flag and a letter with a combining accent each count
 * as one. left keeps whole characters up to a limit, right takes them from the end, and truncated
 * adds a suffix only when it cut something.
 */
#include "support/TestMain.h"

#include "Platform/Graphemes.h"

#include <QTest>

class GraphemesTest : public QObject
{
    Q_OBJECT
private slots:
    void countsAndCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("left");
        const QString family = QString::fromUtf8("👨‍👩‍👧");
        const QString flag = QString::fromUtf8("🇩🇪");
        const QString accented = QString::fromUtf8("e\u0301");
        QTest::newRow("ascii") << "hello" << 5 << 3 << "hel";
        // The family is several code points joined by zero-width joiners, yet left(…, 1) keeps it
        // whole.
        QTest::newRow("family emoji") << family + "ab" << 3 << 1 << family;
        QTest::newRow("flag") << "a" + flag + "b" << 3 << 2 << "a" + flag;
        QTest::newRow("combining") << accented + accented << 2 << 1 << accented;
        QTest::newRow("limit beyond") << "abc" << 3 << 10 << "abc";
        QTest::newRow("empty") << "" << 0 << 2 << "";
        QTest::newRow("zero limit") << "abc" << 3 << 0 << "";
    }
    void countsAndCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, limit);
        QFETCH(QString, left);
        QCOMPARE(Graphemes::count(text), count);
        QCOMPARE(Graphemes::left(text, limit), left);
    }

    void truncatesWithSuffixOnlyWhenCut()
    {
        // The default suffix is a single ellipsis; "abc" at limit 3 is not cut, so it gets none.
        QCOMPARE(Graphemes::truncated("abcdef", 3), QString::fromUtf8("abc…"));
        QCOMPARE(Graphemes::truncated("abc", 3), QStringLiteral("abc"));
        const QString smile = QString::fromUtf8("😀");
        QCOMPARE(Graphemes::truncated(smile + smile + smile, 2, "..."), smile + smile + "...");
        QCOMPARE(Graphemes::right("abcdef", 2), QStringLiteral("ef"));
        // The smile is two UTF-16 units, so a unit-based cut would split it; right keeps just "x".
        QCOMPARE(Graphemes::right(smile + "x", 1), QStringLiteral("x"));
    }
};

DZ_TEST(GraphemesTest)
#include "tst_Graphemes.moc"
