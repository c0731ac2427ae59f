/*
 * Tests ColorText, which reads rgb() and rgba() text into an optional QColor and writes a QColor
 * back as CSS rgba text, and ColorPanelBridge, the process's shared colour dialog. Each
 * data-driven test pairs a _data function with the test of the same name: every row is run once,
 * and its columns are read back with QFETCH. The bridge test leans on cleanup() closing the shared
 * dialog after every test function, so each test starts with no callback left attached.
 */
#include "support/TestMain.h"

#include "DesignCanvas/ColorPanelBridge.h"
#include "DesignCanvas/ColorText.h"

#include <QColorDialog>
#include <QElapsedTimer>
#include <QTest>

namespace {

// Components as the dialog would hand them back: 16-bit channels.
bool sameColour(const QColor &a, const QColor &b)
{
    // A 16-bit channel step (1/65535) is far inside this tolerance, but one 8-bit step (1/255,
    // about 0.0039) is not, so a colour that is off by one channel unit still fails.
    const auto close = [](float x, float y) { return std::abs(x - y) < 1.0f / 1000; };
    return close(a.redF(), b.redF()) && close(a.greenF(), b.greenF()) && close(a.blueF(), b.blueF())
           && close(a.alphaF(), b.alphaF());
}

} // namespace

// Reading the page's colour texts and writing CSS back.
class ColorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void readsRgbAndRgbaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour"); // invalid: nothing
        // Builds the expected colour from 0–255 channels with alpha as a fraction that defaults to
        // opaque; for example, rgb(0, 0, 255, 0.5f) gives blue 1.0 with alpha 0.5.
        const auto rgb = [](int r, int g, int b, float a = 1) { return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, a); };
        QTest::newRow("opaque red") << "rgb(255, 0, 0)" << rgb(255, 0, 0);
        QTest::newRow("half blue") << "rgba(0, 0, 255, 0.5)" << rgb(0, 0, 255, 0.5f);
        QTest::newRow("spaces and tabs around") << "  rgba(10,20,30,0.25)\t" << rgb(10, 20, 30, 0.25f);
        // Rows 37–40 are accepted despite oddities: an alpha that is not a number falls back to
        // opaque, an empty piece is skipped so "1,,2,3" reads as 1, 2, 3, pieces after the fourth
        // are ignored, and signs are allowed, with -0 giving 0.
        QTest::newRow("alpha not a number") << "rgba(0, 0, 0, abc)" << rgb(0, 0, 0);
        QTest::newRow("empty piece dropped") << "rgb(1,,2,3)" << rgb(1, 2, 3);
        QTest::newRow("pieces after the fourth") << "rgba(1, 2, 3, 0.5, 9)" << rgb(1, 2, 3, 0.5f);
        QTest::newRow("signs") << "rgb(+10, -0, 20)" << rgb(10, 0, 20);
        // Every row from here on must give nullopt: a fractional channel, too few channels, other
        // colour functions or keywords, an upper-case name, misplaced, missing or nested
        // parentheses, non-ASCII digits, a leading line break (unlike the spaces and tab trimmed
        // on row 36), and empty text.
        QTest::newRow("not whole") << "rgb(12.5, 0, 0)" << QColor();
        QTest::newRow("two channels") << "rgb(1, 2)" << QColor();
        QTest::newRow("hsl") << "hsl(0, 100%, 50%)" << QColor();
        QTest::newRow("keyword") << "transparent" << QColor();
        QTest::newRow("oklch") << "oklch(0.7 0.1 280)" << QColor();
        QTest::newRow("capitals") << "RGB(1, 2, 3)" << QColor();
        QTest::newRow("closing first") << "rgb)1,2(3" << QColor();
        QTest::newRow("no end") << "rgb(" << QColor();
        QTest::newRow("nested") << "rgb(rgb(1,2,3))" << QColor();
        QTest::newRow("other digits") << "rgb(١,٢,٣)" << QColor();
        QTest::newRow("line break before") << "\nrgb(1, 2, 3)" << QColor();
        QTest::newRow("empty") << "" << QColor();
    }

    void readsRgbAndRgbaText()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const std::optional<QColor> read = ColorText::fromRGBA(text);
        // Whether a colour was read must match whether the row's colour is valid; components are
        // compared only when one was read, and the read colour's hex name is printed on failure.
        QCOMPARE(read.has_value(), colour.isValid());
        if (read)
            QVERIFY2(sameColour(*read, colour), qPrintable(read->name(QColor::HexArgb)));
    }

    // Each input is 1 << 20 = 1048576 characters after "rgb(": one has no closing parenthesis, one
    // is all commas, and one has a channel that long. Each must give nullopt, and the three
    // together must finish within 5000 ms.
    void aMegabyteOfTextGivesNothingQuickly()
    {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ColorText::fromRGBA(QStringLiteral("rgb(") + QString(1 << 20, u'1')), std::nullopt);
        QCOMPARE(ColorText::fromRGBA(QStringLiteral("rgb(") + QString(1 << 20, u',') + QStringLiteral(")")),
                 std::nullopt);
        // A channel of 1048576 nines is far above 255, so this must come back empty rather than
        // wrap around to a valid value.
        QCOMPARE(ColorText::fromRGBA(QStringLiteral("rgb(") + QString(1 << 20, u'9') + QStringLiteral(",1,1)")),
                 std::nullopt);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void writesCssRgba_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("css");
        // Channels are written as truncated 0–255 integers: 0.999 × 255 = 254.745 becomes 254, and
        // 0.5 × 255 = 127.5 becomes 127. Alpha is written to three places, so 0.3333 becomes
        // 0.333.
        QTest::newRow("pure green") << QColor::fromRgbF(0, 1, 0, 1) << "rgba(0, 255, 0, 1.000)";
        QTest::newRow("alpha to three places") << QColor::fromRgbF(0, 0, 0, 0.3333f) << "rgba(0, 0, 0, 0.333)";
        QTest::newRow("red 0.999 cut") << QColor::fromRgbF(0.999f, 0, 0, 1) << "rgba(254, 0, 0, 1.000)";
        QTest::newRow("red 0.5 cut") << QColor::fromRgbF(0.5f, 0, 0, 1) << "rgba(127, 0, 0, 1.000)";
        // An HSV colour is converted first: hue 0, saturation 1, value 1 is pure red.
        QTest::newRow("another model") << QColor::fromHsvF(0, 1, 1, 0.5f) << "rgba(255, 0, 0, 0.500)";
        // An invalid colour gives opaque black in a form without spaces, unlike the other rows.
        QTest::newRow("invalid") << QColor() << "rgba(0,0,0,1)";
    }

    void writesCssRgba()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, css);
        QCOMPARE(ColorText::cssRGBA(colour), css);
    }
};

// The one colour dialog of the process.
class ColorPanelBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a later show() does not inherit the earlier callback.
    void cleanup() { ColorPanelBridge::shared().close(); }

    void changesGoOnlyToTheNewestRequest()
    {
        ColorPanelBridge &bridge = ColorPanelBridge::shared();
        QList<QColor> first;
        QList<QColor> second;
        // show() opens the shared dialog non-modal, with the alpha channel, at the given colour.
        // The starting colour is not reported, so the list stays empty until a change is made.
        bridge.show(Qt::red, [&first](const QColor &c) { first << c; });
        QColorDialog *dialog = bridge.dialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
        QCOMPARE(dialog->currentColor(), QColor(Qt::red));
        QVERIFY(first.isEmpty());
        dialog->setCurrentColor(Qt::green);
        QCOMPARE(first, QList<QColor>{QColor(Qt::green)});

        // The second request's starting colour is not a change for the first.
        bridge.show(Qt::blue, [&second](const QColor &c) { second << c; });
        // A second show() reuses the same dialog and replaces the callback, so yellow reaches only
        // the second list.
        QCOMPARE(bridge.dialog(), dialog);
        QCOMPARE(dialog->currentColor(), QColor(Qt::blue));
        dialog->setCurrentColor(Qt::yellow);
        QCOMPARE(first.size(), 1);
        QCOMPARE(second, QList<QColor>{QColor(Qt::yellow)});

        // After close() no callback remains, and later changes reach neither list.
        bridge.close();
        QVERIFY(!bridge.hasCallback());
        dialog->setCurrentColor(Qt::cyan);
        QCOMPARE(second.size(), 1);
    }
};

DZ_TEST(ColorTextTest)
DZ_TEST(ColorPanelBridgeTest)
#include "tst_ColorText.moc"
