/*
 * Checks DazerorThoughtStream, a bounded list of short status texts that currentThought cycles
 * through from the newest entry back to the oldest and then wraps. It starts with five default
 * thoughts, which thoughts() gives oldest first. push trims a text, skips it if nothing remains,
 * appends it as the newest and keeps only the last 24.
 */
#include "support/TestMain.h"

#include "Core/DazerorThoughtStream.h"

#include <QTest>

class DazerorThoughtStreamTest : public QObject
{
    Q_OBJECT
private slots:
    void givesTheThoughtsNewestFirstThenStartsAgain()
    {
        DazerorThoughtStream stream;
        QStringList shown;
        // Six calls over five defaults wrap round once, ending back on the newest.
        for (int i = 0; i < 6; ++i)
            shown << stream.currentThought();
        QCOMPARE(shown, QStringList({"the team is listening", "Designer just baked a new skill",
                                     "fresh brief ready for Companion", "saving you tokens",
                                     "routing local-first…", "the team is listening"}));
    }

    void pushStoresTrimmedTextAndIgnoresBlanks_data()
    {
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QString>("stored");  // empty: nothing stored
        QTest::newRow("surrounding spaces") << "  hi  " << "hi";
        QTest::newRow("line breaks and tabs") << "\n\tnew skill\r\n" << "new skill";
        QTest::newRow("inner spaces kept") << " a  b " << "a  b";
        QTest::newRow("spaces and a line break") << " \n " << "";
        QTest::newRow("empty") << "" << "";
        // U+00A0 and U+3000 count as whitespace when trimming, so this text is blank and nothing
        // is stored.
        QTest::newRow("no-break and ideographic spaces") << QString::fromUtf8("\u00a0\u3000") << "";
    }

    void pushStoresTrimmedTextAndIgnoresBlanks()
    {
        QFETCH(QString, pushed);
        QFETCH(QString, stored);
        DazerorThoughtStream stream;
        const QStringList before = stream.thoughts();
        stream.push(pushed);
        if (stored.isEmpty()) {
            QCOMPARE(stream.thoughts(), before);
        } else {
            QCOMPARE(stream.thoughts(), before + QStringList{stored});
            // After a push the next thought shown is the one just pushed.
            QCOMPARE(stream.currentThought(), stored);
        }
    }

    void keepsOnlyTheNewestTwentyFour()
    {
        DazerorThoughtStream stream;
        // Five defaults plus 20 pushes make 25, so the oldest default, "routing local-first…", is
        // dropped.
        for (int i = 0; i < 20; ++i)
            stream.push(QStringLiteral("thought %1").arg(i));
        QCOMPARE(stream.thoughts().size(), 24);
        QVERIFY(!stream.thoughts().contains("routing local-first…"));
        QCOMPARE(stream.thoughts().first(), QStringLiteral("saving you tokens"));

        // After 10000 pushes only thoughts 9976 to 9999 remain, in push order, with every default
        // gone.
        for (int i = 20; i < 10000; ++i)
            stream.push(QStringLiteral("thought %1").arg(i));
        QStringList newest;
        for (int i = 9976; i < 10000; ++i)
            newest << QStringLiteral("thought %1").arg(i);
        QCOMPARE(stream.thoughts(), newest);
    }
};

DZ_TEST(DazerorThoughtStreamTest)
#include "tst_DazerorThoughtStream.moc"
