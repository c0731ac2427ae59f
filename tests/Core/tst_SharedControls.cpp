/*
 * Checks the studio's bundled icon set and its shared QML controls by rendering them. Icon symbols
 * are looked up, drawn into images and scanned pixel by pixel. Each control is built inside a
 * small QmlScene, found by objectName and probed through its properties, its geometry and
 * simulated clicks. The helpers read a property from a possibly null object, decide whether an
 * item is really on screen, and count clearly opaque pixels. Every test builds its own scene, so
 * no state passes between tests, and the moc include at the end is needed because the Q_OBJECT
 * classes are defined in this source file.
 */
#include "support/TestMain.h"

#include "QmlScene.h"

#include "Core/Colours.h"
#include "Core/DazerorIconProvider.h"

#include <QQmlProperty>
#include <QTest>

namespace {

// A null object gives an invalid QVariant, so a find that returned nothing makes the following
// comparison fail instead of crashing; for example, toInt() on it is 0.
QVariant prop(const QObject *object, const char *name)
{
    return object ? object->property(name) : QVariant();
}

// An item counts as shown only if it exists, is effectively visible and has a non-zero width and
// height, so a visible item collapsed to zero size counts as hidden.
bool shown(const QQuickItem *item)
{
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// Counts pixels with alpha above 200, so faint antialiased edges are left out; a fully covered
// 48×48 image gives 2304 and an empty one gives 0.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}

} // namespace

// Exercises the icon provider three ways: through its static iconPath and render, through
// requestImage as an image provider is asked, and through the DazerorIcon QML type.
class IconSetTest : public QObject
{
    Q_OBJECT
private slots:
    // One row per symbol name the screens use, and each row is named after its symbol, so a
    // failure names the symbol at fault.
    void everySymbolTheScreensNameIsBundledAndDraws_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const char *name : {"exclamationmark.triangle.fill", "gift.fill", "xmark.circle.fill", "info.circle",
                                 "plus.circle", "checkmark.circle.fill", "arrow.right", "arrow.down.circle.fill",
                                 "arrow.clockwise", "tray", "sparkles", "clock.arrow.circlepath",
                                 "sparkle.magnifyingglass", "tag", "tag.fill", "stop.circle", "waveform.circle.fill", "play.rectangle.fill"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everySymbolTheScreensNameIsBundledAndDraws()
    {
        QFETCH(QString, symbol);
        // Checked before rendering, so a symbol absent from the bundle is reported as such rather
        // than as a blank image.
        QVERIFY2(!DazerorIconProvider::iconPath(symbol).isEmpty(), "not in the bundle");
        const QImage image = DazerorIconProvider::render(symbol, QColor("#ff9500"), QSize(48, 48));
        QCOMPARE(image.size(), QSize(48, 48));
        // More than 48 of the 2304 pixels must be opaque, which rules out a blank image or a few
        // stray pixels.
        QVERIFY(opaquePixels(image) > 48);
        // Drawn in the asked colour only, and nothing touches the corners.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    QCOMPARE(QColor(image.pixel(x, y)).name(), QStringLiteral("#ff9500"));
        // Transparent corners at 0,0 and 47,47 show the glyph keeps a margin inside the 48×48
        // frame.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(47, 47)), 0);
    }

    // Each row breaks the colour/symbol id in one way: an unknown symbol, a path leaving the
    // bundle, an absolute path, wrong case, a colour that is not hex, no colour part, or an empty
    // id.
    void unknownOrUnsafeNamesDrawNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown symbol") << "ffffff/no.such.symbol";
        QTest::newRow("path climbing out") << "ffffff/../../etc/passwd";
        QTest::newRow("absolute path") << "ffffff//etc/passwd";
        QTest::newRow("upper case") << "ffffff/Gift.Fill";
        QTest::newRow("bad colour") << "zz/gift.fill";
        QTest::newRow("no colour") << "gift.fill";
        QTest::newRow("empty") << "";
    }

    void unknownOrUnsafeNamesDrawNothing()
    {
        QFETCH(QString, id);
        DazerorIconProvider provider;
        QSize size;
        // Even for a rejected id, the provider must report the requested 20×20 through size and
        // return an image of that size.
        const QImage image = provider.requestImage(id, &size, QSize(20, 20));
        QCOMPARE(size, QSize(20, 20));
        QCOMPARE(image.size(), QSize(20, 20));
        // Zero opaque pixels means a rejected id draws nothing at all, not even a placeholder
        // glyph.
        QCOMPARE(opaquePixels(image), 0);
    }

    void qmlIconShowsTheSymbolInItsColour()
    {
        // The black background differs from the icon's colour, so the sampled pixel can only match
        // if the icon itself drew there.
        QmlScene scene("Item { width: 40; height: 40\n"
                       "  DazerorIcon { objectName: 'icon'; name: 'checkmark.circle.fill'; color: '#30d158'; size: 32 } }",
                       {40, 40}, Qt::black);
        QVERIFY_SCENE(scene);
        auto *icon = scene.find("icon");
        // The icon loads like an Image, so the check waits for status 1 (Ready) before grabbing
        // the window.
        QTRY_COMPARE(prop(icon, "status").toInt(), 1 /* Image.Ready */);
        // size 32 must become the item's width.
        QCOMPARE(icon->width(), 32.0);
        const QImage grab = scene.window().grabWindow();
        // The filled circle's rim, left of the check mark.
        QCOMPARE(QColor(grab.pixel(QmlScene::at(icon, 5, 16))).name(), QStringLiteral("#30d158"));
    }
};

// Checks which parts of DazerorEmptyState appear for the properties given, that its button runs
// the action, and how it lays itself out.
class EmptyStateTest : public QObject
{
    Q_OBJECT
private slots:
    // extra is spliced into the QML source. The hint should appear only when hint is set, and the
    // button only when both actionLabel and action are set.
    void showsTheButtonOnlyWithLabelAndAction_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("hintShown");
        QTest::addColumn<bool>("buttonShown");
        QTest::newRow("title only") << "" << false << false;
        QTest::newRow("hint") << "hint: 'Train an adapter to see it here'" << true << false;
        QTest::newRow("label without action") << "actionLabel: 'Refresh'" << false << false;
        QTest::newRow("action without label") << "action: function() { root.ran++ }" << false << false;
        QTest::newRow("label and action") << "actionLabel: 'Refresh'; action: function() { root.ran++ }" << false << true;
        QTest::newRow("everything") << "hint: 'h'; actionLabel: 'Refresh'; action: function() { root.ran++ }" << true << true;
    }

    void showsTheButtonOnlyWithLabelAndAction()
    {
        QFETCH(QString, extra);
        QFETCH(bool, hintShown);
        QFETCH(bool, buttonShown);
        // root.ran counts calls of the action, so a click can be observed from C++.
        QmlScene scene("Item { id: root; width: 300; height: 300; property int ran: 0\n"
                       "  DazerorEmptyState { objectName: 'empty'; anchors.fill: parent; icon: 'tray';"
                       " title: 'No skills yet'; " + extra.toUtf8() + " } }");
        QVERIFY_SCENE(scene);
        QVERIFY(shown(scene.find("emptyStateIcon")));
        QCOMPARE(prop(scene.find("emptyStateTitle"), "text").toString(), QStringLiteral("No skills yet"));
        QCOMPARE(shown(scene.find("emptyStateHint")), hintShown);
        auto *button = scene.find("emptyStateButton");
        QCOMPARE(shown(button), buttonShown);
        // The button is clicked only when it is expected; clicking its centre must run the action
        // exactly once.
        if (buttonShown) {
            QCOMPARE(prop(button, "text").toString(), QStringLiteral("Refresh"));
            scene.click(QmlScene::centreOf(button));
            QTRY_COMPARE(prop(scene.root(), "ran").toInt(), 1);
        }
    }

    // In a 400×300 area the title should start 24 in and span 400 − 48 = 352, the icon's centre
    // should fall at x 200, and the space above the icon should equal the space below the title to
    // within 1.
    void isCentredInsideTwentyFourPointPadding()
    {
        QmlScene scene("Item { width: 400; height: 300\n"
                       "  DazerorEmptyState { objectName: 'empty'; anchors.fill: parent; icon: 'tray'; title: 'Nothing' } }",
                       {400, 300});
        QVERIFY_SCENE(scene);
        auto *empty = scene.find("empty");
        auto *icon = scene.find("emptyStateIcon");
        auto *title = scene.find("emptyStateTitle");
        // Mapped into the empty state's own coordinates, so 24 measures the padding rather than a
        // window position.
        QCOMPARE(title->mapToItem(empty, QPointF(0, 0)).x(), 24.0);
        QCOMPARE(title->width(), 400.0 - 48);
        QCOMPARE(title->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
        QCOMPARE(icon->mapToItem(empty, QPointF(icon->width() / 2, 0)).x(), 200.0);
        const qreal above = icon->mapToItem(empty, QPointF(0, 0)).y();
        // This is the distance from the title's bottom edge to the bottom of the 300-high area,
        // compared with the icon's top offset to check vertical centring.
        const qreal below = 300 - title->mapToItem(empty, QPointF(0, title->height())).y();
        QVERIFY2(qAbs(above - below) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(above).arg(below)));
    }
};

// Checks DazerorInlineError's look and layout without a retry function and with one.
class InlineErrorTest : public QObject
{
    Q_OBJECT
private slots:
    void withoutRetryTheMessageTakesTheRowAndNoButtonShows()
    {
        // The message is two concatenated strings, long enough that it cannot fit on one line at
        // 320 wide.
        QmlScene scene("Item { width: 320; height: 120\n"
                       "  DazerorInlineError { objectName: 'banner'; width: 320;"
                       " message: 'The growth daemon did not answer. ' + 'It may still be starting up, try again later.' } }",
                       {320, 120});
        QVERIFY_SCENE(scene);
        QVERIFY(!shown(scene.find("inlineErrorRetry")));
        auto *banner = scene.find("banner");
        auto *icon = scene.find("inlineErrorIcon");
        auto *message = scene.find("inlineErrorMessage");
        QVERIFY(shown(icon));
        QCOMPARE(prop(icon, "name").toString(), QStringLiteral("exclamationmark.triangle.fill"));
        // The icon's colour is compared with the warning colour of the light palette from
        // Colours::shared().
        QCOMPARE(prop(icon, "color").value<QColor>(), Colours::shared().light()->warning);
        QCOMPARE(prop(banner, "radius").toReal(), 10.0);
        // The banner's tint must have an alpha of about 0.12, with 0.01 allowed for rounding.
        QVERIFY(qAbs(prop(banner, "color").value<QColor>().alphaF() - 0.12) < 0.01);
        // A long message wraps only at the banner's inner edge.
        QCOMPARE(message->mapToItem(banner, QPointF(message->width(), 0)).x(), 320.0 - 12);
        // At least two lines shows the text wraps rather than staying on one line.
        QVERIFY(prop(message, "lineCount").toInt() >= 2);
    }

    void retryRunsTheAction()
    {
        // root.retries counts calls of retry, so the button's effect can be observed from C++.
        QmlScene scene("Item { id: root; width: 320; height: 80; property int retries: 0\n"
                       "  DazerorInlineError { objectName: 'banner'; width: 320; message: 'Load failed';"
                       " retry: function() { root.retries++ } } }",
                       {320, 80});
        QVERIFY_SCENE(scene);
        auto *retry = scene.find("inlineErrorRetry");
        QVERIFY(shown(retry));
        QCOMPARE(prop(retry, "text").toString(), QStringLiteral("Retry"));
        // The message keeps its one line; the button sits at the far end.
        QCOMPARE(retry->mapToItem(scene.find("banner"), QPointF(retry->width(), 0)).x(), 320.0 - 12);
        QCOMPARE(scene.find("inlineErrorMessage")->property("lineCount").toInt(), 1);
        scene.click(QmlScene::centreOf(retry));
        // QTRY_COMPARE waits, because the click may be handled only after the event loop runs.
        QTRY_COMPARE(prop(scene.root(), "retries").toInt(), 1);
    }
};

// Checks DazerorPress's pressed feedback and which points inside and outside its content take a
// click.
class DazerorPressTest : public QObject
{
    Q_OBJECT
private slots:
    void shrinksAndBrightensWhilePressedAndSpringsBack()
    {
        // At 20,20 the 120×40 content lies well inside the 200×100 window, so its centre can be
        // pressed.
        QmlScene scene("Item { id: root; width: 200; height: 100; property int clicks: 0\n"
                       "  DazerorPress { objectName: 'press'; x: 20; y: 20; onClicked: root.clicks++\n"
                       "    contentItem: Rectangle { implicitWidth: 120; implicitHeight: 40; color: 'steelblue' } } }",
                       {200, 100});
        QVERIFY_SCENE(scene);
        auto *press = scene.find("press");
        auto *veil = scene.find("pressVeil");
        // At rest, the scale is 1 and the veil is hidden.
        QCOMPARE(press->scale(), 1.0);
        QVERIFY(!veil->isVisible());

        const QPoint centre = QmlScene::centreOf(press);
        // Press and release are sent separately, so the pressed state can be observed between
        // them.
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centre);
        // Scale and veil opacity animate, so QTRY waits for them to settle at 0.96 and 0.04.
        QTRY_VERIFY(qAbs(press->scale() - 0.96) < 0.001);
        QTRY_VERIFY(qAbs(veil->opacity() - 0.04) < 0.001);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(qAbs(press->scale() - 1.0) < 0.001);
        QTRY_VERIFY(veil->opacity() < 0.001);
        // The single press and release pair must count as exactly one click.
        QCOMPARE(prop(scene.root(), "clicks").toInt(), 1);
    }

    void transparentGapsInTheLabelTakeClicks()
    {
        QmlScene scene("Item { id: root; width: 200; height: 100; property int clicks: 0\n"
                       "  DazerorPress { objectName: 'press'; x: 10; y: 10; onClicked: root.clicks++\n"
                       "    contentItem: Row { spacing: 60\n"
                       "      Rectangle { width: 20; height: 20; color: 'white' }\n"
                       "      Rectangle { width: 20; height: 20; color: 'white' } } } }",
                       {200, 100});
        QVERIFY_SCENE(scene);
        auto *press = scene.find("press");
        // Two 20-wide squares with 60 spacing make a 100-wide row, and the control takes that
        // width.
        QCOMPARE(press->width(), 100.0);
        // Each click starts from rest, so the point lands where it was aimed.
        for (const QPointF &point : {QPointF(50, 10) /* between the squares */,
                                     QPointF(99, 19) /* the label's far corner */,
                                     QPointF(101, 10) /* just outside */}) {
            QTRY_COMPARE(press->scale(), 1.0);
            scene.click(QmlScene::at(press, point.x(), point.y()));
        }
        // The gap at 50,10 and the corner at 99,19 both click, while 101,10 lies past the 100-wide
        // control, so the count is 2.
        QCOMPARE(prop(scene.root(), "clicks").toInt(), 2);
    }
};

DZ_TEST(IconSetTest)
DZ_TEST(EmptyStateTest)
DZ_TEST(InlineErrorTest)
DZ_TEST(DazerorPressTest)
#include "tst_SharedControls.moc"
