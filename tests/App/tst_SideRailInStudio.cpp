/*
 * Drives the studio through turning the side rail on and off from its Tools action. It checks that
 * the rail takes the place of the canvas's rail region, that the stored preference follows each
 * toggle, and that the chat column clears the rail at both of its widths. CanvasStudio provides
 * the launch, find, tap and screenshot helpers, and each step waits for the item tree to settle
 * before the next one runs.
 */
#include "CanvasStudio.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Platform/UserDefaults.h"
#include "SideRail/SideRailPreference.h"

#include <QTest>

// The side rail as the studio shows it: off until Tools turns it on, then a
// column of its own at the window's leading edge that lists the cast in
// place of the canvas's own agent rail.
class SideRailInStudioTest : public QObject
{
    Q_OBJECT

    static QObject *showSideRailAction(QQuickWindow *window)
    {
        return window->findChild<QObject *>(QStringLiteral("showSideRailAction"));
    }

private slots:
    void toolsShowsTheRailBesideTheCanvas()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        QVERIFY(studio.launch());
        // The window is set to 1280 by 800, and the overlap checks below depend on that size: with
        // the rail at 240 the chat column must still get at least 600.
        studio.window->resize(1280, 800);
        QTRY_VERIFY(studio.find("railRegion"));
        QVERIFY(!studio.find("leftRail"));

        QObject *action = showSideRailAction(studio.window);
        QVERIFY(action);
        QCOMPARE(action->property("text").toString(), QStringLiteral("Show Side Rail"));
        QVERIFY(action->property("checkable").toBool());
        // The action is triggered through the meta-object. The preference check after it shows
        // that the toggle stores its state as well as changing the view.
        QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
        QTRY_VERIFY(studio.find("leftRail"));
        QVERIFY(UserDefaults::standard().boolean(SideRailPreference::shownKey));
        QTRY_VERIFY(!studio.find("railRegion"));

        // Nothing overlaps at the minimum width, in both of the rail's widths.
        QQuickItem *rail = studio.find("leftRail");
        QQuickItem *chat = nullptr;
        QTRY_VERIFY((chat = studio.find("chatColumn")));
        QTRY_COMPARE(rail->width(), 240.0);
        QTRY_VERIFY(chat->mapToScene(QPointF(0, 0)).x() >= 240);
        QVERIFY(chat->width() >= 600);

        // The chat is pointed at another agent first, so the comparison after the tap passes only
        // if tapping the designer row sets the target.
        studio.app->chat().setTargetAgent(QStringLiteral("o"));
        QQuickItem *designer = nullptr;
        QTRY_VERIFY((designer = studio.find("agentRow_designer")));
        studio.tap(designer);
        QTRY_COMPARE(studio.app->chat().targetAgent(), QStringLiteral("designer"));
        // This fixed 400 ms wait gives the layout time to settle before the screenshot is taken.
        QTest::qWait(400);
        studio.shoot("side-rail-in-studio.png");

        QQuickItem *collapse = studio.find("collapseRailButton");
        QVERIFY(collapse);
        studio.tap(collapse);
        QTRY_COMPARE(rail->width(), 56.0);
        QTRY_VERIFY(chat->mapToScene(QPointF(0, 0)).x() >= 56);
        // A value below 240 shows that the chat moved left when the rail collapsed to its 56-wide
        // sliver.
        QVERIFY(chat->mapToScene(QPointF(0, 0)).x() < 240);
        QTest::qWait(400);
        studio.shoot("side-rail-sliver-in-studio.png");

        // A second trigger removes the rail, brings the region back and leaves the stored flag
        // false.
        QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
        QTRY_VERIFY(!studio.find("leftRail"));
        QTRY_VERIFY(studio.find("railRegion"));
        QVERIFY(!UserDefaults::standard().boolean(SideRailPreference::shownKey));
    }
};

DZ_TEST(SideRailInStudioTest)

#include "tst_SideRailInStudio.moc"
