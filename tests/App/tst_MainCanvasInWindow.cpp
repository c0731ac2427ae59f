/*
 * Opens the application's main window over a temporary home with a finished profile, finds the
 * main canvas in it and checks how Escape is routed between a sheet and voice mode. The test spies
 * on the shared notification center, opens the soul dashboard sheet through the canvas state, then
 * presses Escape twice: the first press may only close the sheet, and the second must post one
 * voice-mode interrupt. A screenshot of the window is saved beside the test binary.
 */
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/MainCanvasState.h"
#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Collects the first argument of each recorded post, which is the notification's name, in posting
// order, so a test can look names up or count them.
QStringList postedNames(const QSignalSpy &posts)
{
    QStringList names;
    for (const QList<QVariant> &post : posts)
        names << post.at(0).toString();
    return names;
}

} // namespace

// The canvas in the studio's own window, over the application's services.
class MainCanvasInWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Escape belongs to an open sheet; with none, it interrupts voice mode.
    void escapeClosesASheetBeforeItInterrupts()
    {
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        // Key clicks go to the active window, so the test waits until activation is actually
        // granted; requestActivate alone returns without waiting.
        QVERIFY(WindowFocus::activate(window));
        QQuickItem *canvas = nullptr;
        // Retried until an item named mainCanvas exists under the window's content item; its
        // canvasState property then gives the state the test drives.
        QTRY_VERIFY((canvas = QmlScene::itemBelow(window->contentItem(), QStringLiteral("mainCanvas"))));
        auto *state = canvas->property("canvasState").value<MainCanvasState *>();
        QVERIFY(state && state->chat());
        QVERIFY(window->grabWindow().save(QCoreApplication::applicationDirPath() + "/../artifacts/main-canvas-app.png"));

        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        state->setSoulDashboardAgent(QStringLiteral("designer"));
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = QmlScene::itemBelow(window->contentItem(), QStringLiteral("soulDashboardSheetHost"))
                                 ->property("current").value<QObject *>())
                    && sheet->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(state->soulDashboardAgent().isNull());
        // The short wait gives a wrongly routed Escape time to post the interrupt before its
        // absence is checked.
        QTest::qWait(100);
        QVERIFY(!postedNames(posts).contains(QStringLiteral("dazeror.voiceModeInterrupt")));

        QTest::keyClick(window, Qt::Key_Escape);
        // With no sheet open, the same key now reaches voice mode and the interrupt is posted,
        // once.
        QTRY_COMPARE(postedNames(posts).count(QStringLiteral("dazeror.voiceModeInterrupt")), 1);
        window->close();
    }
};

DZ_TEST(MainCanvasInWindowTest)
#include "tst_MainCanvasInWindow.moc"
