/*
 * Drives the real app from a returning user's window: it picks the studio item from the Tools menu
 * twice and counts the top-level windows by object name. The first pick must build exactly one
 * 1280×800 window whose canvas ends up reporting an offline backend. The second pick, made after
 * that window is closed, must show the same window again with the same model object.
 */
#include "ToolsMenu.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Scans every top-level window and keeps those with the studio's object name. qobject_cast yields
// null for a match that is not a Quick window.
QList<QQuickWindow *> comfyStudioWindows()
{
    QList<QQuickWindow *> found;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("comfyStudioWindow"))
            found.append(qobject_cast<QQuickWindow *>(window));
    }
    return found;
}

} // namespace

// Tried as a user would, in the studio's own window: Tools → "Comfy Studio…"
// opens the studio screen in a window of its own, and choosing it again
// brings back that same window.
class ComfyStudioMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void theToolsMenuOpensOneStudioWindow()
    {
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QQuickWindow *window = showReturningUsersWindow(app);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(QmlScene::itemBelow(window->contentItem(), QStringLiteral("contentView")), 20000);
        QVERIFY(comfyStudioWindows().isEmpty());

        chooseFromToolsMenu(window, QStringLiteral("Comfy Studio…"));
        // The menu helper reports failure through QTest, so the test stops here instead of waiting
        // for a window that will never come.
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(comfyStudioWindows().size(), 1);
        QQuickWindow *studio = comfyStudioWindows().first();
        QTRY_VERIFY(studio->isVisible());
        QCOMPARE(studio->title(), QStringLiteral("Comfy Studio"));
        QCOMPARE(studio->size(), QSize(1280, 800));
        QQuickItem *canvas = QmlScene::itemBelow(studio->contentItem(), QStringLiteral("workflowCanvasView"));
        QVERIFY(canvas && canvas->isVisible());
        QObject *model = canvas->property("studio").value<QObject *>();
        QVERIFY(model);
        // The endpoint table points ComfyUI at a closed port here: the first
        // showing checks it and says why it is offline.
        QTRY_COMPARE(QmlScene::itemBelow(canvas, QStringLiteral("statusChipText"))->property("text").toString()
                         .isEmpty(), false);
        // The chip text first becomes non-empty with the checking message. This second wait passes
        // only once that check has ended with a verdict.
        QTRY_VERIFY(QmlScene::itemBelow(canvas, QStringLiteral("statusChipText"))->property("text").toString()
                    != QStringLiteral("Checking ComfyUI"));
        QVERIFY(QQuickTest::qWaitForPolish(studio, 10000));
        QVERIFY(studio->grabWindow().save(artifactsDir() + QStringLiteral("/ComfyStudio-from-menu.png")));

        // The `studio` pointer is still used after close, so closing must hide the window and keep
        // it alive. Reactivating the main window lets the menu take the next pick.
        studio->close();
        QTRY_VERIFY(!studio->isVisible());
        window->requestActivate();
        chooseFromToolsMenu(window, QStringLiteral("Comfy Studio…"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(studio->isVisible());
        QCOMPARE(comfyStudioWindows().size(), 1);
        // The same model pointer shows that the window was shown again and not rebuilt.
        QCOMPARE(QmlScene::itemBelow(studio->contentItem(), QStringLiteral("workflowCanvasView"))
                     ->property("studio").value<QObject *>(),
                 model);
        studio->close();
        window->close();
    }
};

DZ_TEST(ComfyStudioMenuTest)
#include "tst_ComfyStudioMenu.moc"
