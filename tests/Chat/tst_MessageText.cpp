/*
 * Checks that MessageContentSplitter::split and HTMLCodeExtractor::firstHTMLBlock read the same
 * fenced text the same way. Each data row gives the prose left once blocks are cut out, the block
 * count, and the first HTML-like block's body or none. A second test runs both functions on very
 * large inputs under one shared time limit.
 */
#include "support/TestMain.h"

#include "Chat/ChatTestTypes.h"

#include "Chat/HTMLCodeExtractor.h"
#include "Chat/MessageContentSplitter.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

namespace {
// Shorthand for "no artifact expected", used by the data rows and the timing test.
const std::optional<QString> none = std::nullopt;
} // namespace

class MessageTextTest : public QObject
{
    Q_OBJECT
private slots:
    void splitAndArtifact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prose");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<QString>>("artifact");
        const QString f = fence;
        // Cutting the block keeps the space on each side of it, hence the two spaces in the prose.
        QTest::newRow("block between prose keeps both blanks")
            << "Intro " + f + "html\n<p>a</p>\n" + f + " outro" << "Intro  outro" << 1
            << std::optional<QString>("<p>a</p>");
        QTest::newRow("never closed") << "see " + f + "html <p>a</p>" << "see " + f + "html <p>a</p>"
                                      << 0 << none;
        QTest::newRow("only a block") << f + "html\n<p/>\n" + f << "" << 1 << std::optional<QString>("<p/>");
        // An empty body still yields an optional holding an empty string, not none.
        QTest::newRow("empty block is present") << f + "html\n" + f << "" << 1 << std::optional<QString>("");
        QTest::newRow("marker case matters") << f + "Html\n<p/>\n" + f << "" << 1 << none;
        // Here the HTML block wins over an earlier svg block, so the marker kind counts before
        // position, while "Html" in the row above is not recognised; the prose comes out trimmed
        // to "then".
        QTest::newRow("markers before positions")
            << f + "svg\n<svg/>\n" + f + " then " + f + "HTML\n<b/>\n" + f << "then" << 2
            << std::optional<QString>("<b/>");
        // The unclosed html fence stays in the prose, and the earlier closed svg block becomes the
        // artifact.
        QTest::newRow("unclosed html falls back to svg")
            << f + "svg\n<svg/>\n" + f + " and " + f + "html unfinished" << "and " + f + "html unfinished"
            << 1 << std::optional<QString>("<svg/>");
        QTest::newRow("fence mid-line, plain block") << "a" + f + "x" + f + "b" << "ab" << 1 << none;
        QTest::newRow("empty text") << "" << "" << 0 << none;
        QTest::newRow("five backticks") << "`````" << "`````" << 0 << none;
        QTest::newRow("six backticks") << "``````" << "" << 1 << none;
        QTest::newRow("marker with fence right after") << f + "html" + f << "" << 1 << std::optional<QString>("");
    }
    void splitAndArtifact()
    {
        QFETCH(QString, text);
        QFETCH(QString, prose);
        QFETCH(int, count);
        QFETCH(std::optional<QString>, artifact);
        const auto parts = MessageContentSplitter::split(text);
        QCOMPARE(parts.prose, prose);
        QCOMPARE(parts.artifactCount, count);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(text), artifact);
    }

    void largeTextsRunInLinearTime()
    {
        QString many;
        for (int i = 0; i < 20000; ++i)
            many += QStringLiteral("word ") + fence + QStringLiteral("js\nx\n") + fence + QLatin1Char(' ');
        // This uppercase SVG block, with its body right after the marker, is the only HTML-like
        // one, so it gives "<s/>" and lifts the count to 20001.
        many += fence + QStringLiteral("SVG<s/>") + fence;
        QString backticks(1000000, QLatin1Char('`'));

        QElapsedTimer timer;
        timer.start();
        const auto parts = MessageContentSplitter::split(many);
        QCOMPARE(parts.artifactCount, 20001);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(many), std::optional<QString>("<s/>"));
        QCOMPARE(MessageContentSplitter::split(backticks).artifactCount, 333333 / 2);
        QCOMPARE(HTMLCodeExtractor::firstHTMLBlock(backticks), none);
        // The timer spans both inputs and all four calls, so the one-second limit covers them
        // together.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
};

DZ_TEST(MessageTextTest)
#include "tst_MessageText.moc"
