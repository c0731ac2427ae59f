/*
 * Builds a WalletStack scene from generated QML, taps cards through the window and checks where
 * each card lies, which card is on top, and how tall the title, deck and stack are. The data rows
 * fix the layout: each card sits 46 points past the one before it, and a tapped card moves to
 * offset 0 with z 1000. Tapping that card again, or tapping another card, puts it back in its
 * place. A second test feeds in C++ WalletCard values, two of which share an id.
 */
#include "support/TestMain.h"

#include "QmlScene.h"

#include "Core/WalletCard.h"

#include <QTest>

namespace {

// Emits one JS object per card, with ids card0, card1 and so on, and for zero cards leaves the
// array empty. The orientation is spliced in as the name of a WalletOrientation value, so it must
// be "Vertical" or "Horizontal".
QByteArray stackScene(const QByteArray &orientation, int cards)
{
    QByteArray list;
    for (int i = 0; i < cards; ++i)
        list += QByteArray("{ id: 'card") + QByteArray::number(i) + "', title: 'Card " + QByteArray::number(i)
                + "', subtitle: 'two lines at most', accent: '#30d158' },";
    return "Item { width: 320; height: 400\n"
           "  WalletStack { objectName: 'stack'; width: 320; title: 'ADAPTERS'; orientation: WalletOrientation."
           + orientation + "; cards: [" + list + "] } }";
}

// Looks a card up by the object name walletCard_N. An index past the last card finds no item, and
// the layout test checks for exactly that.
QQuickItem *card(const QmlScene &scene, int index)
{
    return scene.find(QStringLiteral("walletCard_%1").arg(index));
}

} // namespace

using Offsets = QList<qreal>;

class WalletStackTest : public QObject
{
    Q_OBJECT
private slots:
    // Deck heights follow from the rows. Three vertical cards span 2 × 46 + 88 = 180 points and an
    // empty vertical deck is 0, while a horizontal deck keeps the card height of 88 even with no
    // cards.
    void layoutAndTaps_data()
    {
        QTest::addColumn<QByteArray>("orientation");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<Offsets>("offsets");
        QTest::addColumn<QList<int>>("layers");
        QTest::addColumn<qreal>("deckHeight");

        QTest::newRow("three vertical cards") << QByteArray("Vertical") << 3 << QList<int>{}
                                              << Offsets{0, 46, 92} << QList<int>{0, 1, 2} << 180.0;
        QTest::newRow("tap card 2") << QByteArray("Vertical") << 3 << QList<int>{2}
                                    << Offsets{0, 46, 0} << QList<int>{0, 1, 1000} << 180.0;
        QTest::newRow("tap card 2 again") << QByteArray("Vertical") << 3 << QList<int>{2, 2}
                                          << Offsets{0, 46, 92} << QList<int>{0, 1, 2} << 180.0;
        QTest::newRow("tap card 1 while card 2 is focused") << QByteArray("Vertical") << 3 << QList<int>{2, 1}
                                                            << Offsets{0, 0, 92} << QList<int>{0, 1000, 2} << 180.0;
        QTest::newRow("empty vertical stack") << QByteArray("Vertical") << 0 << QList<int>{}
                                              << Offsets{} << QList<int>{} << 0.0;
        QTest::newRow("horizontal, five cards") << QByteArray("Horizontal") << 5 << QList<int>{}
                                                << Offsets{0, 46, 92, 138, 184} << QList<int>{0, 1, 2, 3, 4} << 88.0;
        QTest::newRow("horizontal, tap card 3") << QByteArray("Horizontal") << 5 << QList<int>{3}
                                                << Offsets{0, 46, 92, 0, 184} << QList<int>{0, 1, 2, 1000, 4} << 88.0;
        QTest::newRow("empty horizontal stack") << QByteArray("Horizontal") << 0 << QList<int>{}
                                                << Offsets{} << QList<int>{} << 88.0;
    }

    void layoutAndTaps()
    {
        QFETCH(QByteArray, orientation);
        QFETCH(int, cards);
        QFETCH(QList<int>, taps);
        QFETCH(Offsets, offsets);
        QFETCH(QList<int>, layers);
        QFETCH(qreal, deckHeight);

        QmlScene scene(stackScene(orientation, cards), {320, 400});
        QVERIFY_SCENE(scene);
        const bool vertical = orientation == "Vertical";
        for (int index : taps) {
            // Tap the part of the card that shows, once the deck has settled.
            for (int i = 0; i < cards; ++i)
                QTRY_COMPARE(vertical ? card(scene, i)->y() : card(scene, i)->x(),
                             card(scene, i)->property("offset").toReal());
            // In the vertical deck, y 70 on card 1 (at 46) lands at 116, below a focused card 2
            // that covers 0 to 88. In the horizontal deck, x 30 on card 3 (at 138) lands at 168,
            // left of card 4, which starts at 184.
            scene.click(QmlScene::at(card(scene, index), vertical ? 60 : 30, vertical ? 70 : 44));
        }

        auto *title = scene.find("walletTitle");
        auto *deck = scene.find("walletDeck");
        QCOMPARE(title->property("text").toString(), QStringLiteral("ADAPTERS"));
        QCOMPARE(deck->height(), deckHeight);
        // The title, then 6 points, then the deck; an empty deck adds nothing.
        QCOMPARE(scene.find("stack")->height(), title->height() + (deckHeight > 0 ? 6 + deckHeight : 0));
        for (int i = 0; i < cards; ++i) {
            QQuickItem *c = card(scene, i);
            // Positions are waited for because the cards may still be moving after the last tap.
            QTRY_COMPARE(vertical ? c->y() : c->x(), offsets.at(i));
            // The cross axis never moves: every card keeps 0 there.
            QCOMPARE(vertical ? c->x() : c->y(), 0.0);
            QCOMPARE(int(c->z()), layers.at(i));
            QCOMPARE(c->height(), 88.0);
        }
        // Exactly `cards` cards exist, with nothing past the last index.
        QVERIFY(!card(scene, cards));
    }

    void takesWalletCardValuesAndSurvivesDuplicateIds()
    {
        QmlScene scene("Item { width: 320; height: 400\n"
                       "  WalletStack { objectName: 'stack'; width: 320; title: 'Lanes' } }",
                       {320, 400});
        QVERIFY_SCENE(scene);
        // The first WalletCard value is what the card reports as cardId, and cards 0 and 1 share
        // "same".
        const WalletCard twin{"same", "First", "a", QColor("#ff9500")};
        QVariantList cards{QVariant::fromValue(twin), QVariant::fromValue(WalletCard{"same", "Second", "b", Qt::red}),
                           QVariant::fromValue(WalletCard{"other", "Third", "c", Qt::blue})};
        scene.find("stack")->setProperty("cards", cards);
        QTRY_VERIFY(card(scene, 2));
        QCOMPARE(card(scene, 1)->property("cardId").toString(), QStringLiteral("same"));

        // Card 1 sits at y 46, above card 0, so local y 20 lands at 66. That point is on card 1
        // and clear of card 2 at 92. Tapping one twin brings every card with that id to offset 0.
        scene.click(QmlScene::at(card(scene, 1), 60, 20));
        // A caller error, yet the deck still draws: both twins come forward.
        QTRY_COMPARE(card(scene, 1)->y(), 0.0);
        QTRY_COMPARE(card(scene, 0)->y(), 0.0);
        QCOMPARE(card(scene, 2)->y(), 92.0);
        // The grab shows the window still renders while two cards are focused.
        QVERIFY(!scene.window().grabWindow().isNull());

        // Card 2 sits at y 92, so local y 44 lands at 136, below the twins, which end at 88. Focus
        // moves to card 2 and card 1 returns to 46.
        scene.click(QmlScene::at(card(scene, 2), 60, 44));
        QTRY_COMPARE(card(scene, 1)->y(), 46.0);
        QTRY_COMPARE(card(scene, 2)->y(), 0.0);
    }
};

DZ_TEST(WalletStackTest)
#include "tst_WalletStack.moc"
