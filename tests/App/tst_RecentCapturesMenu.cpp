/*
 * Drives the real app end to end. A fake HTTP daemon answers /route, and a finished profile puts
 * the app on its returning-user window. The test types a message with real key clicks and waits
 * until today's capture file holds one line. It then opens Recent Captures from the Tools menu,
 * checks the row, trashes it, and confirms that both the file and the day's count are empty.
 */
#include "ToolsMenu.h"
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Capture/CaptureService.h"
#include "Core/ProfileStore.h"
#include "Core/QmlScene.h"
#include "Platform/Endpoints.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Tried as a new user would, in the studio's own window: one message, then
// Tools → "Recent Captures…", then the trash.
class RecentCapturesMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void oneMessageShowsUpAndTheTrashEmptiesTheDay()
    {
        FakeHttpServer daemon;
        // The endpoint is overridden before the app is constructed, so every route request reaches
        // the fake daemon.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        daemon.on("POST", "/route").respond(200, R"({"text": "A calm hero, centred."})");
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QQuickWindow *window = showReturningUsersWindow(app);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(app.startup() && app.startup()->trace().contains(26), 20000);
        const auto find = [&](const QString &name) { return QmlScene::itemBelow(window->contentItem(), name); };

        QQuickItem *editor = nullptr;
        // The click below needs a visible editor, and the typing needs it to have active focus.
        QTRY_VERIFY_WITH_TIMEOUT((editor = find(QStringLiteral("composerEditor"))) && editor->isVisible(), 20000);
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(editor));
        QTRY_VERIFY(editor->hasActiveFocus());
        // Each character is sent as its own key click, as typed.
        for (const QChar character : QStringLiteral("hello there"))
            QTest::keyClick(window, character.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        // The capture file is chosen from the current UTC time; each message adds one line, so one
        // newline means the capture was written.
        const QString today = CaptureService::localPath(QDateTime::currentDateTimeUtc());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(today).count('\n') == 1, 20000);

        chooseFromToolsMenu(window, QStringLiteral("Recent Captures…"));
        // A failure inside the menu helper only marks the test, so the test returns here itself.
        if (QTest::currentTestFailed())
            return;

        QQuickItem *count = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((count = find(QStringLiteral("captureCount"))) && count->isVisible(), 10000);
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("1 shown"));
        QQuickItem *row = find(QStringLiteral("captureRow0"));
        QVERIFY(row);
        QCOMPARE(QmlScene::itemBelow(row, "rowPrompt")->property("text").toString(), QStringLiteral("hello there"));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/CaptureBrowser-in-window.png")));

        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(QmlScene::itemBelow(row, "rowTrash")));
        QTRY_COMPARE(count->property("text").toString(), QStringLiteral("0 shown"));
        QVERIFY(find(QStringLiteral("captureEmptyState"))->isVisible());
        // Trashing the only capture leaves today's file empty, not deleted.
        QCOMPARE(readFile(today), QByteArray());
        QCOMPARE(app.captureService().capturesTodayCount(), 0);
    }
};

DZ_TEST(RecentCapturesMenuTest)
#include "tst_RecentCapturesMenu.moc"
