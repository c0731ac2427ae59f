/*
 * Opens the studio in its default window and checks, from the scene rectangles of named items,
 * that the tool strip's adapter and phone popovers and the setup drawer's cards lay out without
 * clipping or overlap. Each test sets what it needs before constructing CanvasStudio: user
 * defaults, an install-records file and an adapters directory. init and cleanup clear these again
 * so one test's setup never reaches the next. The flow in each test is the same: launch, find by
 * object name with QTRY retries, tap to open, wait for full opacity and for polish, then compare
 * scene rectangles and take a screenshot.
 */
#include "CanvasStudio.h"
#include "support/CoveredControls.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/DesignerAdapterStatusService.h"
#include "Core/AppPaths.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Setup/HardwareDiagramMaths.h"
#include "SideRail/SideRailPreference.h"

#include <QDir>
#include <QFontMetricsF>
#include <QTest>

using namespace CoveredControls;

namespace {

// The popup item that draws `inside`: the popover's own box.
QQuickItem *popupOf(QQuickItem *inside)
{
    QQuickItem *item = inside;
    // Walks up the parent chain to the first item whose class inherits QQuickPopupItem. It returns
    // null when no ancestor is a popup, and the callers use the result directly, so it is only
    // called on items placed inside a popover.
    while (item && !item->inherits("QQuickPopupItem"))
        item = item->parentItem();
    return item;
}

// Trained adapters whose names are as long as the training host makes them.
void writeLongNamedAdapters()
{
    const QDir support(AppPaths::appSupport());
    // Creates the app-support directory itself, so the file can be opened for writing on a fresh
    // home.
    support.mkpath(QStringLiteral("."));
    QFile installed(support.filePath(AdapterInstallerService::installRecordsFileName));
    QVERIFY(installed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Two records are written, which is why the popover must show exactly two rowName items; their
    // long modelName values are what the rows must show without truncation.
    installed.write(QJsonDocument(QJsonArray{QJsonObject{{"modelName", "rodozizuvezirer-mac-20260102-1200"},
                                                         {"installedAt", "2026-01-02T12:00:00Z"}},
                                             QJsonObject{{"modelName", "dazerorbuilder-mac-20260103-0930"},
                                                         {"installedAt", "2026-01-03T09:30:00Z"}}})
                        .toJson());
    // The adapters directory is created empty before launch; cleanup removes it recursively.
    QDir().mkpath(DesignerAdapterStatusService::adaptersDir());
}

} // namespace

// The popovers and cards of the studio fit the default window (1440×900):
// each opens whole inside it, with its names in full and its buttons inside
// its box; the side rail's router chip and the setup drawer's cards keep
// their texts inside their own width.
class PopoversFitInStudioTest : public QObject
{
    Q_OBJECT

private slots:
    // Both rail preferences are removed so a test that does not set them starts from the defaults
    // rather than from a previous test's values.
    void init()
    {
        UserDefaults::standard().remove(SideRailPreference::shownKey);
        UserDefaults::standard().remove(SideRailPreference::toolStripShownKey);
    }
    void cleanup()
    {
        // Removing files that were never written simply does nothing, so this is harmless after
        // the setup-drawer test.
        QFile::remove(QDir(AppPaths::appSupport()).filePath(AdapterInstallerService::installRecordsFileName));
        QDir(DesignerAdapterStatusService::adaptersDir()).removeRecursively();
    }

    void theToolStripsPopoversOpenWholeInsideTheWindow()
    {
        writeLongNamedAdapters();
        // Both preferences are set before CanvasStudio is constructed so that the rail and tool
        // strip are shown from launch.
        UserDefaults::standard().setValue(SideRailPreference::shownKey, true);
        UserDefaults::standard().setValue(SideRailPreference::toolStripShownKey, true);
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());

        // The router chip's line wraps within the rail.
        QQuickItem *rail = nullptr;
        // The assignment inside double parentheses is retried until find returns an item, which is
        // then left in rail.
        QTRY_VERIFY((rail = studio.find(QStringLiteral("leftRail"))));
        QQuickItem *label = studio.find(QStringLiteral("routerChipLabel"));
        QVERIFY(label);
        QQuickTest::qWaitForPolish(studio.window);
        // The label's right edge must sit at least 12 px inside the rail's right edge, and the
        // truncated check below confirms the text wrapped rather than being elided.
        QVERIFY2(sceneRectOf(label).right() <= sceneRectOf(rail).right() - 12,
                 qPrintable(QDebug::toString(sceneRectOf(label))));
        QCOMPARE(label->property("truncated").toBool(), false);

        // The trained adapters: 360 wide, every name whole, every button inside.
        QQuickItem *badge = nullptr;
        QTRY_VERIFY((badge = studio.find(QStringLiteral("adapterBadge"))));
        studio.tap(badge);
        QQuickItem *popover = nullptr;
        QTRY_VERIFY((popover = studio.find(QStringLiteral("adapterInductionPopover"))));
        // Waiting for width 360 and then full opacity lets the open transition finish, so the
        // geometry is not read mid-animation.
        QTRY_COMPARE(popover->width(), 360.0);
        QTRY_COMPARE(popupOf(popover)->opacity(), 1.0);
        QQuickTest::qWaitForPolish(studio.window);
        // insideWindow is given the popup's own box, not just its content item, so the frame and
        // shadow region count too.
        QVERIFY(insideWindow(popupOf(popover)));
        const QRectF box = sceneRectOf(popover);
        const QList<QQuickItem *> names = itemsNamed(popover, QStringLiteral("rowName"));
        QCOMPARE(names.size(), 2);
        for (QQuickItem *name : names) {
            QVERIFY2(!name->property("truncated").toBool(), qPrintable(name->property("text").toString()));
            QVERIFY(box.contains(sceneRectOf(name)));
        }
        // The rescan button is looked up across the whole scene but must still fall within the
        // popover's rectangle.
        QVERIFY(box.contains(sceneRectOf(studio.find(QStringLiteral("rescanButton")))));
        for (QQuickItem *reveal : itemsNamed(popover, QStringLiteral("revealButton")))
            QVERIFY(box.contains(sceneRectOf(reveal)));
        studio.shoot(QStringLiteral("PopoversFit-adapter-popover.png"));
        QTest::keyClick(studio.window, Qt::Key_Escape);
        // Waits until the adapter popover has left the scene, so the next lookups cannot find its
        // items.
        QTRY_VERIFY(!studio.find(QStringLiteral("adapterInductionPopover")));

        // The phone's connect popover, opened near the window's right edge.
        QQuickItem *mobile = nullptr;
        QTRY_VERIFY((mobile = studio.find(QStringLiteral("connectButton"))));
        studio.tap(mobile);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = studio.find(QStringLiteral("closeButton"))));
        // The phone popover has no name of its own here, so its box is reached from its close
        // button.
        QQuickItem *sheet = popupOf(close);
        QTRY_COMPARE(sheet->opacity(), 1.0);
        QQuickTest::qWaitForPolish(studio.window);
        QVERIFY2(insideWindow(sheet), qPrintable(QDebug::toString(sceneRectOf(sheet))));
        QVERIFY(insideWindow(close));
        for (QQuickItem *text : itemsNamed(sheet, QStringLiteral("explanation")))
            QVERIFY(sceneRectOf(sheet).contains(sceneRectOf(text)));
        studio.shoot(QStringLiteral("PopoversFit-phone-popover.png"));
        studio.tap(close);
    }

    void theSetupDrawersCardsKeepTheirTextsApart()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // Opens the drawer by posting the notification rather than through a tap.
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        QQuickItem *panel = nullptr;
        // x == 0 means the panel has finished sliding in; earlier rectangles would be offset.
        QTRY_VERIFY((panel = studio.find(QStringLiteral("setupDrawerPanel"))) && panel->x() == 0);
        QQuickItem *frontier = nullptr;
        QTRY_VERIFY((frontier = studio.find(QStringLiteral("frontierCard"))));
        QQuickTest::qWaitForPolish(studio.window);
        QQuickItem *blurb = QmlScene::itemBelow(frontier, "cardBlurb");
        QQuickItem *voice = QmlScene::itemBelow(frontier, "voiceQualitySection");
        QVERIFY(blurb && voice);
        // The blurb's bottom must not pass the voice section's top; QTRY allows wrapping to settle
        // after polish.
        QTRY_VERIFY2(sceneRectOf(blurb).bottom() <= sceneRectOf(voice).top(),
                     qPrintable(QDebug::toString(sceneRectOf(blurb)) + QDebug::toString(sceneRectOf(voice))));
        QVERIFY(sceneRectOf(frontier).contains(sceneRectOf(voice)));
        studio.reveal(frontier);
        studio.shoot(QStringLiteral("PopoversFit-setup-drawer-frontier.png"));

        // The token flow's diagram: at the drawer's width its legend wraps,
        // and the canvas grows by the extra lines, inside its card.
        QQuickItem *advanced = nullptr;
        QTRY_VERIFY((advanced = studio.find(QStringLiteral("advancedToggle"))));
        studio.tap(advanced);
        QQuickItem *canvas = nullptr;
        QTRY_VERIFY((canvas = studio.find(QStringLiteral("hardwareDiagramCanvas"))));
        QQuickItem *card = studio.find(QStringLiteral("tokenFlowCard"));
        QVERIFY(card);
        QTRY_COMPARE(studio.find(QStringLiteral("advancedSections"))->opacity(), 1.0);
        QQuickTest::qWaitForPolish(studio.window);
        // legendRoom is the extra height taken by the wrapped legend lines, so the canvas is
        // expected at 320 + room; for example, a room of 24 gives a height of 344.
        const qreal room = canvas->property("legendRoom").toReal();
        QVERIFY2(room > 0, qPrintable(QString::number(canvas->width())));
        QTRY_COMPARE(canvas->height(), 320 + room);
        QTRY_VERIFY(sceneRectOf(card).contains(sceneRectOf(canvas)));
        QFont font;
        font.setPixelSize(9);
        // The legend box is worked out independently with a 9-pixel font and legendFlags. It must
        // fit inside the canvas's own rectangle, and the laid-out text must fit inside that box.
        const QString legend = HardwareDiagramMaths::legend(0);
        const QRectF box = HardwareDiagramMaths::legendBox(legend, QFontMetricsF(font), canvas->size());
        QVERIFY(QRectF(QPointF(0, 0), canvas->size()).contains(box));
        QVERIFY(box.contains(QFontMetricsF(font).boundingRect(box, HardwareDiagramMaths::legendFlags, legend)));
        studio.reveal(card);
        studio.shoot(QStringLiteral("PopoversFit-setup-drawer-token-flow.png"));
    }
};

DZ_TEST(PopoversFitInStudioTest)

#include "tst_PopoversFitInStudio.moc"
