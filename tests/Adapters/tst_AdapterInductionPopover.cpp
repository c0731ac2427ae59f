/*
 * Drives the adapter induction popover through a QML scene backed by a real
 * DesignerAdapterStatusService that reads fixture files. It checks what a user sees: the empty
 * state, the summary line and its pills, the capped row list, each row's texts, layout and
 * contrast, and the rescan and reveal buttons. Each test builds a StatusFixture first and writes
 * its records, then builds a PopoverScene, whose service reads those files as the scene loads.
 * Rows and their parts are found by object name through itemsNamed. Time zone and locale are
 * pinned once so that formatted dates compare as fixed strings.
 */
#include "StatusFixture.h"

#include "support/Contrast.h"
#include "support/FakeFileManager.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Adapters/AdapterListModel.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Platform/FileRevealer.h"

#include <QLocale>
#include <QQuickItem>
#include <QTest>

#include <ctime>

namespace {

// Replaces the file revealer through the model's setRevealer and keeps each requested path, so the
// test compares paths instead of opening a file manager.
class RecordingRevealer : public FileRevealer
{
public:
    QStringList revealed;
    void reveal(const QString &path) override { revealed << path; }
};

// The popover over the real service, on the surface a popup would give it.
struct PopoverScene
{
    std::unique_ptr<DesignerAdapterStatusService> status = StatusFixture::service();
    // A 400 by 420 surface is wider than the 360 the popover is expected to take, so the width
    // checked is the popover's own.
    QmlScene scene{"AdapterInductionPopover { objectName: 'popover' }", {400, 420}};

    PopoverScene()
    {
        // Guarded so that a scene that failed to load leaves status unset instead of dereferencing
        // a null root.
        if (scene.root())
            scene.root()->setProperty("status", QVariant::fromValue(status.get()));
    }
    QQuickItem *find(const QString &name) const { return scene.find(name); }
    // A missing item reads as empty text and as not shown. A check on an absent item then fails on
    // its comparison rather than on a null pointer.
    QString text(const QString &name) const { return find(name) ? find(name)->property("text").toString() : QString(); }
    bool shown(const QString &name) const { return find(name) && find(name)->isVisible(); }
    QList<QQuickItem *> rows() const { return itemsNamed(scene.root(), QStringLiteral("adapterRow")); }
    AdapterListModel *model() const
    {
        // The row model is reached through the list's model property so the reveal test can swap
        // its revealer. This returns null when the list is absent.
        return find("adapterRows") ? find("adapterRows")->property("model").value<AdapterListModel *>() : nullptr;
    }
};

QString childText(QQuickItem *row, const QString &name)
{
    const QList<QQuickItem *> found = itemsNamed(row, name);
    // Only the first match is read, so each row is expected to hold one item of each name.
    return found.isEmpty() ? QString() : found.constFirst()->property("text").toString();
}

// Fifteen records, eight installed and seven found on this machine.
void writeFifteen()
{
    QJsonArray installed;
    QJsonArray mac;
    // Eight installed records with counts 100 to 107 and seven found ones with counts 0 to 6 make
    // 15 in all. That is three more than the twelve rows the popover is expected to list.
    for (int i = 0; i < 8; ++i)
        installed.append(StatusFixture::installed(QString("cloud-%1").arg(i), {{"sampleCount", 100 + i}}));
    for (int i = 0; i < 7; ++i)
        mac.append(StatusFixture::mac(QString("local-%1").arg(i), {{"sample_count", i}}));
    StatusFixture::writeInstalled(installed);
    StatusFixture::writeMac(mac);
}

} // namespace

class AdapterInductionPopoverTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // UTC and US English make row dates come out in the same month, day and hour:minute form
        // on any machine.
        qputenv("TZ", "UTC");
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void emptyShowsOnlyTheHeaderAndTheHint()
    {
        StatusFixture fixture;
        PopoverScene popover;
        QVERIFY_SCENE(popover.scene);
        QCOMPARE(popover.find("popover")->width(), 360.0);
        QCOMPARE(popover.text("adapterTitle"), QStringLiteral("Trained adapters"));
        QCOMPARE(popover.find("rescanButton")->property("tip").toString(), QStringLiteral("Re-scan for new adapters"));
        QVERIFY(popover.shown("emptyText"));
        QCOMPARE(popover.text("emptyText"),
                 QStringLiteral("No adapters trained yet. Accept designs (Build Interface) to start the flywheel."));
        QVERIFY(!popover.shown("summaryLine"));
        QVERIFY(!popover.shown("adapterScroller"));
    }

    void summaryPillsAndAtMostTwelveRows_data()
    {
        QTest::addColumn<QString>("lanes");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("cloud"); // empty: no pill
        QTest::addColumn<QString>("local");
        QTest::addColumn<int>("rows");
        // With both files, 15 records give a total of 15 but only 12 rows. With one file removed,
        // the total and rows fall to that lane's own count and the other lane's pill is hidden.
        QTest::newRow("both lanes") << "both" << "15 total" << "Cloud · 8" << "Local · 7" << 12;
        QTest::newRow("only installed") << "installed" << "8 total" << "Cloud · 8" << "" << 8;
        QTest::newRow("only this machine") << "mac" << "7 total" << "" << "Local · 7" << 7;
    }
    void summaryPillsAndAtMostTwelveRows()
    {
        QFETCH(QString, lanes);
        QFETCH(QString, total);
        QFETCH(QString, cloud);
        QFETCH(QString, local);
        QFETCH(int, rows);
        StatusFixture fixture;
        writeFifteen();
        // Removing one record file leaves the service reading a single lane.
        if (lanes == QLatin1String("installed"))
            QFile::remove(StatusFixture::macFile());
        if (lanes == QLatin1String("mac"))
            QFile::remove(StatusFixture::installedFile());
        PopoverScene popover;
        QVERIFY_SCENE(popover.scene);
        QVERIFY(!popover.shown("emptyText"));
        QCOMPARE(popover.text("totalText"), total);
        QCOMPARE(popover.shown("cloudPill"), !cloud.isEmpty());
        QCOMPARE(popover.shown("localPill"), !local.isEmpty());
        if (!cloud.isEmpty())
            QCOMPARE(popover.text("cloudPill"), cloud);
        if (!local.isEmpty())
            QCOMPARE(popover.text("localPill"), local);
        QCOMPARE(popover.find("adapterRows")->property("count").toInt(), rows);
        // Polled because the scroller's height settles after layout. The 260 cap together with a
        // positive height means the list scrolls instead of growing.
        QTRY_VERIFY(popover.find("adapterScroller")->height() <= 260);
        QVERIFY(popover.find("adapterScroller")->height() > 0);
        // Only the fullest case, with both lanes, saves a screenshot.
        if (lanes == QLatin1String("both"))
            popover.scene.window().grabWindow().save(screenshotPath("adapter-induction-popover.png"));
    }

    void rowTexts()
    {
        StatusFixture fixture;
        // Eight repeats of a 22-character part give a 187-character name, far wider than the
        // popover, to force eliding.
        const QString longName = "designer-" + QString("very-long-middle-part-").repeated(8) + "v9";
        // The dated record has a training date but no sampleCount, so its pairs read as a question
        // mark. The long one has a count of 1200.
        StatusFixture::writeInstalled({StatusFixture::installed("dated", {{"trainingDate", "2025-03-01T09:30:00Z"}}),
                                       StatusFixture::installed(longName, {{"sampleCount", 1200}})});
        // Written by hand without discovered_at, unlike mac(), so this row has no date and shows a
        // dash.
        StatusFixture::writeMac({QJsonObject{{"model_name", "undated"}, {"adapter_path", "/mac/undated"}}});
        PopoverScene popover;
        QVERIFY_SCENE(popover.scene);
        QTRY_COMPARE(popover.rows().size(), 3);
        // Rows are keyed by their shown name, so their order on screen does not matter to this
        // test.
        QMap<QString, QQuickItem *> byName;
        for (QQuickItem *row : popover.rows())
            byName.insert(childText(row, "rowName"), row);
        QQuickItem *dated = byName.value("dated");
        QQuickItem *undated = byName.value("undated");
        QQuickItem *longRow = byName.value(longName);
        QVERIFY(dated && undated && longRow);
        // The 09:30 UTC training time shows as 09:30 only because initTestCase pinned the zone to
        // UTC.
        QCOMPARE(childText(dated, "rowDate"), QStringLiteral("Mar 1, 09:30"));
        QCOMPARE(childText(dated, "rowPairs"), QStringLiteral("? pairs"));
        QCOMPARE(childText(dated, "pillText"), QStringLiteral("Cloud"));
        QCOMPARE(childText(undated, "rowDate"), QStringLiteral("—"));
        QCOMPARE(childText(undated, "pillText"), QStringLiteral("Local"));
        QCOMPARE(childText(longRow, "rowPairs"), QStringLiteral("1200 pairs"));
        QCOMPARE(itemsNamed(dated, "revealButton").constFirst()->property("tip").toString(),
                 QStringLiteral("Reveal adapter dir in file manager"));

        // One line, shortened in the middle, inside the popover.
        QQuickItem *name = itemsNamed(longRow, "rowName").constFirst();
        // truncated is polled because it becomes true only once the text has been laid out at its
        // final width.
        QTRY_VERIFY(name->property("truncated").toBool());
        QCOMPARE(name->property("lineCount").toInt(), 1);
        QCOMPARE(name->property("elide").toInt(), int(Qt::ElideMiddle));
        QQuickItem *root = popover.find("popover");
        // The name's right edge, mapped into the popover, must stop at least 14 units inside the
        // popover's right edge.
        QVERIFY(name->mapToItem(root, QPointF(name->width(), 0)).x() <= root->width() - 14);

        // Every text reads against what is drawn behind it.
        const QList<QPair<QQuickItem *, QString>> texts{
            {dated, "rowName"}, {dated, "rowDate"}, {dated, "pillText"}, {undated, "pillText"}};
        // For each text, the worst contrast against what is drawn behind it is measured, with a
        // screenshot saved per text name. It must reach the level Contrast::required gives for
        // that text.
        for (const auto &[row, textName] : texts) {
            QQuickItem *text = itemsNamed(row, textName).constFirst();
            const double ratio = Contrast::worstBehind(popover.scene.window(), text,
                                                       screenshotPath("adapter-row-" + textName + ".png"));
            QVERIFY2(ratio >= Contrast::required(text), qPrintable(textName + " " + QString::number(ratio)));
        }
    }

    void rescanPicksUpANewRecord()
    {
        StatusFixture fixture;
        StatusFixture::writeInstalled({StatusFixture::installed("first")});
        PopoverScene popover;
        QVERIFY_SCENE(popover.scene);
        QTRY_COMPARE(popover.rows().size(), 1);
        StatusFixture::writeInstalled({StatusFixture::installed("first"), StatusFixture::installed("second")});
        // The new record is not picked up on its own: the row count stays at one until the rescan
        // button is clicked.
        QCOMPARE(popover.rows().size(), 1);
        popover.scene.click(QmlScene::centreOf(popover.find("rescanButton")));
        QTRY_COMPARE(popover.rows().size(), 2);
        QCOMPARE(popover.text("totalText"), QStringLiteral("2 total"));
    }

    // The real revealer reaches the file manager with the row's folder; a
    // replaced one gets the path itself.
    void revealHandsOverTheRowsFolder()
    {
        StatusFixture fixture;
        // A real folder is made because it becomes the record's sourceDir and so the row's reveal
        // target.
        const QString folder = AppPaths::home() + "/adapters/only";
        QDir().mkpath(folder);
        StatusFixture::writeInstalled({StatusFixture::installed("only", {{"sourceDir", folder}})});
        FakeFileManager fileManager;
        QVERIFY(fileManager.registered);
        PopoverScene popover;
        QVERIFY_SCENE(popover.scene);
        QTRY_COMPARE(popover.rows().size(), 1);
        QQuickItem *button = itemsNamed(popover.rows().constFirst(), "revealButton").constFirst();
        popover.scene.click(QmlScene::centreOf(button));
        // Through the real revealer, the fake file manager receives the folder as a file URL.
        QTRY_COMPARE(fileManager.shown, QStringList{QUrl::fromLocalFile(folder).toString()});

        auto revealer = std::make_shared<RecordingRevealer>();
        QVERIFY(popover.model());
        // Once the revealer is replaced, the same click hands the plain path to the replacement.
        popover.model()->setRevealer(revealer);
        popover.scene.click(QmlScene::centreOf(button));
        QCOMPARE(revealer->revealed, QStringList{folder});
    }
};

DZ_TEST(AdapterInductionPopoverTest)
#include "tst_AdapterInductionPopover.moc"
