/*
 * Drives annotate mode end to end in the running app's window: turning it on from the Tools menu,
 * leaving and saving one note on the composer, then turning it off again. The single test walks
 * these steps in order, and each step depends on the one before it. At each step it checks both
 * the annotation store's state and what the window shows.
 */
#include "ToolsMenu.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Feedback/AppAnnotationStore.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Tried as a new user would, in the studio's own window: Tools → "Annotate
// App", a note on the chat column, then Tools → "Turn Off Annotation".
class AnnotateMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void theToolsMenuSwitchesAnnotationOnAndOff()
    {
        // Written before the app is constructed, so the app starts over that profile and the
        // returning user's window can be shown.
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QQuickWindow *window = showReturningUsersWindow(app);
        QVERIFY(window);
        const auto find = [&](const QString &name) { return visibleItem(window->contentItem(), name); };
        QQuickItem *composer = nullptr;
        // The long timeout covers the app's start-up. The later waits use the default QTRY
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT((composer = find(QStringLiteral("composerEditor"))), 20000);
        QVERIFY(!app.annotationStore().annotateMode());

        chooseFromToolsMenu(window, QStringLiteral("Annotate App"));
        // QVERIFY inside the helper only returns from the helper, so the test checks for a
        // recorded failure and stops instead of going on without the menu choice.
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(app.annotationStore().annotateMode());

        // With annotate mode on, a click on the composer opens a draft area with focus instead of
        // focusing the editor.
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(composer));
        QQuickItem *area = nullptr;
        QTRY_VERIFY((area = find(QStringLiteral("draftArea"))) && area->hasActiveFocus());
        typeText(*window, QStringLiteral("the composer needs more room"));
        QQuickItem *save = nullptr;
        QTRY_VERIFY((save = find(QStringLiteral("saveButton"))) && save->isEnabled());
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(save));
        QTRY_COMPARE(app.annotationStore().annotations().size(), 1);
        QTRY_VERIFY(find(QStringLiteral("annotationPin")));
        // The note must also reach the store's file on disk, not only its in-memory list.
        QVERIFY(readFile(app.annotationStore().filePath()).contains("the composer needs more room"));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Annotate-in-window.png")));

        chooseFromToolsMenu(window, QStringLiteral("Turn Off Annotation"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!app.annotationStore().annotateMode());
        QTRY_VERIFY(!find(QStringLiteral("annotationPin")));
        // The same click as before must now focus the composer itself, which shows the annotation
        // overlay no longer takes the click.
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(composer));
        QTRY_VERIFY(composer->hasActiveFocus());
        window->close();
    }
};

DZ_TEST(AnnotateMenuTest)
#include "tst_AnnotateMenu.moc"
