/*
 * Tests the token and dollar formatters, the TokenSavingsSnapshot value, TokenSavingsStore and the
 * TokenSavingsPanel QML card. The formatters are checked at unit boundaries and numeric extremes,
 * and the store must signal only when a value really changes. The card is built in a small scene
 * bound to a store and checked, in its compact and expanded variants, for sizes, row order and
 * text, colours, contrast, truncation, and that the local token count is never shown.
 */
#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BrainViews/TokenSavingsSnapshot.h"
#include "BrainViews/TokenSavingsStore.h"
#include "Core/Colours.h"
#include "Core/QmlScene.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

// Named, not anonymous: the folder's tests compile in one batch.
namespace TokenSavingsTests {

void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    // Unlike the overlay test's helper, this one excludes no pane: every shown, non-empty text on
    // the card counts.
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}

QString rowText(QQuickItem *card, const char *row)
{
    // Finds the row by object name, then joins its rowLabel and rowValue texts with " | ".
    QQuickItem *found = QmlScene::itemBelow(card, QString::fromLatin1(row));
    return QmlScene::itemBelow(found, QStringLiteral("rowLabel"))->property("text").toString() + " | "
           + QmlScene::itemBelow(found, QStringLiteral("rowValue"))->property("text").toString();
}

qreal pixelSize(QQuickItem *text)
{
    // QFont gives -1 here for a font sized in points, so comparisons with these pixel sizes would
    // then fail.
    return text->property("font").value<QFont>().pixelSize();
}


class TokenSavingsTest : public QObject
{
    Q_OBJECT
private slots:
    void formatTokens_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "999";
        // Below 1000 a count is written plainly; from 1000 it gets one decimal and k. 999999
        // becomes "1000.0k", not "1.0M", because the unit is chosen before rounding.
        QTest::newRow("1000") << qint64(1000) << "1.0k";
        QTest::newRow("12345") << qint64(12345) << "12.3k";
        QTest::newRow("999999 rounds up inside k") << qint64(999999) << "1000.0k";
        QTest::newRow("1000000") << qint64(1000000) << "1.0M";
        QTest::newRow("negative") << qint64(-5) << "-5";
        // The largest qint64, 9223372036854775807, over a million is 9223372036854.775807, written
        // "9223372036854.8M". The smallest is written in full, so negative counts are never
        // scaled.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372036854.8M";
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9223372036854775808";
    }
    void formatTokens()
    {
        QFETCH(qint64, count);
        QTEST(::formatTokens(count), "text");
    }

    void formatDollars_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Negative amounts and NaN show as $0.00; other amounts use two decimals with no grouping,
        // even at the largest double.
        QTest::newRow("below zero") << -2.0 << "$0.00";
        QTest::newRow("3.5") << 3.5 << "$3.50";
        QTest::newRow("10^15") << 1e15 << "$1000000000000000.00";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "$0.00";
        QTest::newRow("largest") << std::numeric_limits<double>::max()
                                 << QString::asprintf("$%.2f", std::numeric_limits<double>::max());
    }
    void formatDollars()
    {
        QFETCH(double, amount);
        QTEST(::formatDollars(amount), "text");
    }

    void snapshotsCompareFieldByField()
    {
        // In order: Claude tokens and dollars, Codex tokens and dollars, local tokens, and dollars
        // saved.
        const TokenSavingsSnapshot base{12345, 3.5, 10, 0.25, 777, 9};
        QCOMPARE(base.claudeText(), QStringLiteral("12.3k · $3.50"));
        QCOMPARE(base.codexText(), QStringLiteral("10 · $0.25"));
        QCOMPARE(base.savedText(), QStringLiteral("$9.00"));
        TokenSavingsSnapshot other = base;
        QVERIFY(other == base);
        // Equality looks at every field, including the local token count that is never shown.
        other.localTokens = 778;
        QVERIFY(!(other == base));

        TokenSavingsStore store;
        QSignalSpy snapshots(&store, &TokenSavingsStore::snapshotChanged);
        QSignalSpy statuses(&store, &TokenSavingsStore::statusChanged);
        // Setting an equal snapshot or status a second time emits no signal, so each spy sees
        // exactly one.
        store.setSnapshot(base);
        store.setSnapshot(base);
        store.setStatus(QStringLiteral("live"));
        store.setStatus(QStringLiteral("live"));
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(statuses.size(), 1);
        QVERIFY(!store.started());
        store.setStarted(true);
        QVERIFY(store.started());
        // started is not a Q_PROPERTY, so QML cannot read it, while snapshot is readable as a
        // property and returns the value set.
        QCOMPARE(store.metaObject()->indexOfProperty("started"), -1);
        QCOMPARE(store.property("snapshot").value<TokenSavingsSnapshot>(), base);
    }

    // Both variants in a harness: the sizes of each, the five rows in order,
    // local tokens nowhere, every text readable on the card.
    void theCardInBothVariants_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QList<qreal>>("sizes");
        // width, padding/radius, spacing, symbol, title, tracking, status, lines, local, saved
        QTest::newRow("compact") << false << QList<qreal>{148, 8, 4, 10, 8, 1.2, 7, 7, 8, 9};
        QTest::newRow("expanded") << true << QList<qreal>{235, 14, 7, 13, 12, 1.8, 10, 10, 11, 13};
    }
    void theCardInBothVariants()
    {
        QFETCH(bool, expanded);
        QFETCH(QList<qreal>, sizes);
        TokenSavingsStore store;
        store.setSnapshot({12345, 3.5, 2'500'000, 41.2, 777, 57.25});
        store.setStatus(QStringLiteral("live"));
        // The store is assigned only after loading, so the bindings must cope with no store: no
        // snapshot and an empty status.
        QmlScene scene(QByteArray("Rectangle { color: Surface.colours.window; property var store\n"
                                  "  TokenSavingsPanel { objectName: 'card'; x: 16; y: 16; expanded: ")
                           + (expanded ? "true" : "false")
                           + "\n    snapshot: parent.store ? parent.store.snapshot : undefined\n"
                             "    status: parent.store ? parent.store.status : '' } }",
                       {280, 200});
        QVERIFY_SCENE(scene);
        scene.root()->setSize({280, 200});
        scene.root()->setProperty("store", QVariant::fromValue(&store));
        QQuickItem *card = scene.find("card");
        QVERIFY(card);
        // Sizes are measured only after layout has settled.
        QVERIFY(scene.waitForLayout());

        QCOMPARE(card->width(), sizes.at(0));
        QCOMPARE(card->property("radius").toReal(), sizes.at(1));
        QCOMPARE(card->property("padding").toReal(), sizes.at(1));
        QCOMPARE(card->property("rowSpacing").toReal(), sizes.at(2));
        QCOMPARE(scene.find("savingsSymbol")->width(), sizes.at(3));
        QQuickItem *title = scene.find("savingsTitle");
        QCOMPARE(title->property("text").toString(), QStringLiteral("TOKEN SAVINGS"));
        QCOMPARE(pixelSize(title), sizes.at(4));
        // Fonts keep their tracking in 64ths of a pixel.
        QVERIFY(std::abs(title->property("font").value<QFont>().letterSpacing() - sizes.at(5)) < 1.0 / 32);
        QQuickItem *status = scene.find("savingsStatus");
        QCOMPARE(status->property("text").toString(), QStringLiteral("live"));
        QCOMPARE(pixelSize(status), sizes.at(6));

        const QStringList rows{"savingsClaude", "savingsCodex", "savingsLocal", "savingsSaved"};
        QStringList texts;
        // Each row must start at or below the bottom of the previous item, starting with the
        // title, so the rows stack in order without overlap.
        qreal previousBottom = title->mapToScene(QPointF(0, title->height())).y();
        for (const QString &row : rows) {
            QQuickItem *item = scene.find(row);
            QVERIFY(item->mapToScene(QPointF(0, 0)).y() >= previousBottom);
            previousBottom = item->mapToScene(QPointF(0, item->height())).y();
            texts << rowText(card, row.toLatin1().constData());
        }
        // 2,500,000 tokens show as "2.5M" and 41.2 as "$41.20"; the local row says FREE and never
        // shows its 777 tokens.
        QCOMPARE(texts, (QStringList{"Claude | 12.3k · $3.50", "Codex | 2.5M · $41.20", "LOCAL | FREE",
                                     "saved | $57.25"}));
        QCOMPARE(pixelSize(QmlScene::itemBelow(scene.find("savingsClaude"), "rowValue")), sizes.at(7));
        QCOMPARE(pixelSize(QmlScene::itemBelow(scene.find("savingsCodex"), "rowLabel")), sizes.at(7));
        QCOMPARE(pixelSize(QmlScene::itemBelow(scene.find("savingsLocal"), "rowValue")), sizes.at(8));
        QCOMPARE(pixelSize(QmlScene::itemBelow(scene.find("savingsSaved"), "rowValue")), sizes.at(9));
        // The local value uses the dark group's success colour and the saved value its cyan.
        const ColourGroup &dark = *Colours::shared().dark();
        QCOMPARE(QmlScene::itemBelow(scene.find("savingsLocal"), "rowValue")->property("color").value<QColor>(),
                 dark.success);
        QCOMPARE(QmlScene::itemBelow(scene.find("savingsSaved"), "rowValue")->property("color").value<QColor>(),
                 dark.cyan);

        QList<QQuickItem *> shown;
        collectTexts(card, shown);
        for (QQuickItem *text : shown) {
            // Every shown text must leave out 777, must not be truncated, and must reach a 4.5:1
            // contrast against the card behind it.
            QVERIFY(!text->property("text").toString().contains(QStringLiteral("777")));
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(text->property("text").toString()));
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= 4.5, qPrintable(text->property("text").toString() + ": " + QString::number(worst)));
        }
        QVERIFY(card->height() > 40);
        QVERIFY(scene.window().grabWindow().save(
            screenshotPath(expanded ? "TokenSavings-expanded.png" : "TokenSavings-compact.png")));

        // A new value reaches the card whole.
        store.setSnapshot({999, -2, 0, 0, 777, -1});
        QTRY_COMPARE(rowText(card, "savingsClaude"), QStringLiteral("Claude | 999 · $0.00"));
        QCOMPARE(rowText(card, "savingsSaved"), QStringLiteral("saved | $0.00"));
    }
};
DZ_TEST(TokenSavingsTest)

} // namespace TokenSavingsTests

#include "tst_TokenSavings.moc"
