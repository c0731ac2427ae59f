#include "CanvasStudio.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "SideRail/SideRailPreference.h"

#include <QTest>

// The tool strip as the studio shows it: off until Tools turns it on, then a
// band of its own above the canvas whose buttons open the window's own
// drawer, overlays and sheets.
class ToolStripInStudioTest : public QObject
{
    Q_OBJECT

    static QObject *action(QQuickWindow *window, const char *name)
    {
        return window->findChild<QObject *>(QString::fromLatin1(name));
    }

    static QRectF sceneRectOf(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

private slots:
    void toolsShowsTheStripAboveTheCanvas()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        studio.window->resize(1280, 800);
        QQuickItem *content = nullptr;
        QTRY_VERIFY((content = studio.find("contentView")));
        QTRY_VERIFY(studio.find("brandFrame"));
        QVERIFY(!studio.find("loginStrip"));

        QObject *show = action(studio.window, "showToolStripAction");
        QVERIFY(show);
        QCOMPARE(show->property("text").toString(), QStringLiteral("Show Tool Strip"));
        QVERIFY(show->property("checkable").toBool());
        QVERIFY(QMetaObject::invokeMethod(show, "trigger"));
        QQuickItem *strip = nullptr;
        QTRY_VERIFY((strip = studio.find("loginStrip")));
        QVERIFY(UserDefaults::standard().boolean(SideRailPreference::toolStripShownKey));

        // A band of its own: the canvas starts under it, its brand shown once.
        QQuickItem *canvas = studio.find("mainCanvasLayer");
        const qreal top = sceneRectOf(content).top();
        QTRY_COMPARE(sceneRectOf(canvas).top(), top + 40);
        QCOMPARE(sceneRectOf(strip).top(), top);
        QTRY_VERIFY(!studio.find("brandFrame"));
        QVERIFY(studio.find("stripBrandWord"));

        // The gear, twin and lineage buttons open the window's layers. Each
        // is closed again and waited out, since a layer still sliding or
        // fading away covers the strip and takes the next tap.
        struct Opening
        {
            QString button;
            QByteArray flag;
            QStringList coverings;
        };
        const QList<Opening> opens{{"setupButton", "setupDrawerOpen", {"setupDrawerDim", "setupDrawerPanel"}},
                                   {"digitalTwinButton", "oBrainOpen", {"oBrainLayer"}},
                                   {"lineageButton", "lineageOpen", {"lineageLayer"}}};
        for (const Opening &opening : opens) {
            QQuickItem *item = nullptr;
            QTRY_VERIFY2((item = studio.find(opening.button)), qPrintable(opening.button));
            studio.tap(item);
            QTRY_VERIFY2(content->property(opening.flag.constData()).toBool(), opening.flag.constData());
            content->setProperty(opening.flag.constData(), false);
            for (const QString &covering : opening.coverings) {
                QTRY_VERIFY2_WITH_TIMEOUT(!studio.find(covering),
                                          qPrintable(covering + QStringLiteral(" still covers the window")), 30000);
            }
        }

        // The capture badge opens the window's one capture browser.
        studio.tap(studio.find("captureBadge"));
        QTRY_VERIFY(content->property("captureBrowserOpen").toBool());
        QObject *stripBrowser = strip->findChild<QObject *>(QStringLiteral("stripCaptureBrowser"));
        QVERIFY(stripBrowser);
        QVERIFY(!stripBrowser->property("visible").toBool());
        content->setProperty("captureBrowserOpen", false);

        // One request, one sheet: the window's.
        NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
        QTRY_VERIFY(content->property("modelBrowserOpen").toBool());
        QVERIFY(!strip->property("modelBrowserOpen").toBool());
        content->setProperty("modelBrowserOpen", false);
        QTest::qWait(400);
        studio.shoot("tool-strip-in-studio.png");

        // With the side rail too, the strip spans the canvas's column only.
        QVERIFY(QMetaObject::invokeMethod(action(studio.window, "showSideRailAction"), "trigger"));
        QQuickItem *rail = nullptr;
        QTRY_VERIFY((rail = studio.find("leftRail")));
        QTRY_COMPARE(sceneRectOf(strip).left(), sceneRectOf(rail).right());
        QCOMPARE(sceneRectOf(strip).right(), 1280.0);
        QTest::qWait(400);
        studio.shoot("tool-strip-with-side-rail.png");
        QVERIFY(QMetaObject::invokeMethod(action(studio.window, "showSideRailAction"), "trigger"));

        QVERIFY(QMetaObject::invokeMethod(show, "trigger"));
        QTRY_VERIFY(!studio.find("loginStrip"));
        QTRY_VERIFY(studio.find("brandFrame"));
        QTRY_COMPARE(sceneRectOf(canvas).top(), top);
        QVERIFY(!UserDefaults::standard().boolean(SideRailPreference::toolStripShownKey));
    }
};

DZ_TEST(ToolStripInStudioTest)

#include "tst_ToolStripInStudio.moc"
