#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"
#include "ChatView/ComposerPreview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

QString paragraphs(int count, int length)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString(length, QLatin1Char('w'));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Which texts the composer's editor holds whole, and what it shows of others.
class ComposerPreviewTest : public QObject
{
    Q_OBJECT
private slots:
    void fitsEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("one paragraph at the budget") << QString(10'000, QLatin1Char('y')) << true;
        QTest::newRow("one paragraph past it") << QString(10'001, QLatin1Char('y')) << false;
        QTest::newRow("short lines up to the length") << paragraphs(1'250, 79) << true;
        QTest::newRow("one character too many") << QString(100'001, QLatin1Char('\n')) << false;
        // Four paragraphs of 5 000 cost as much as one of 10 000.
        QTest::newRow("four long paragraphs") << paragraphs(4, 5'000) << true;
        QTest::newRow("five long paragraphs") << paragraphs(5, 5'000) << false;
        QTest::newRow("a million on one line") << QString(1'000'000, QLatin1Char('y')) << false;
    }
    void fitsEditor()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QCOMPARE(ComposerPreview::fitsEditor(text), fits);
    }

    void previewKeepsTheBeginningWithoutSplittingACharacter()
    {
        const QString text = QString(3'999, QLatin1Char('a')) + QStringLiteral("🙂") + QString(20'000, QLatin1Char('b'));
        const QString preview = ComposerPreview::preview(text);
        QCOMPARE(preview, QString(3'999, QLatin1Char('a')));
        QCOMPARE(ComposerPreview::preview(QStringLiteral("short")), QStringLiteral("short"));
    }

    // The state keeps the whole text; the editor's properties follow it.
    void stateShowsAPreviewOfALongComposer()
    {
        ChatPaneState state;
        const QString huge(1'000'000, QLatin1Char('y'));
        state.setComposer(huge);
        QCOMPARE(state.composer(), huge);
        QVERIFY(!state.composerFitsEditor());
        QCOMPARE(state.composerPreview(), huge.left(4'000));
        QCOMPARE(state.composerNote(), QStringLiteral("Long text · 1000000 characters · Send sends all of it"));
        QVERIFY(state.canSend());
        state.setComposer(QStringLiteral("hi"));
        QVERIFY(state.composerFitsEditor());
        QCOMPARE(state.composerPreview(), QString());
        QCOMPARE(state.composerNote(), QString());
    }

    // A paste is the editor's own unless it would make the text too long;
    // then it lands in the state over the editor's selection.
    void pasteGoesAroundTheEditorOnlyWhenTooLong()
    {
        ChatPaneState state;
        state.setComposer(QStringLiteral("head [sel] tail"));
        QGuiApplication::clipboard()->setText(QStringLiteral("small"));
        QVERIFY(!state.pasteIntoComposer(5, 10));
        QCOMPARE(state.composer(), QStringLiteral("head [sel] tail"));

        const QString big(200'000, QLatin1Char('z'));
        QGuiApplication::clipboard()->setText(big);
        QVERIFY(state.pasteIntoComposer(10, 5));
        QCOMPARE(state.composer(), QStringLiteral("head ") + big + QStringLiteral(" tail"));
        // Shown read-only now: a further paste changes nothing.
        QVERIFY(state.pasteIntoComposer(0, 0));
        QCOMPARE(state.composer().size(), big.size() + 10);
    }
};
DZ_TEST(ComposerPreviewTest)

#include "tst_ComposerPreview.moc"
