/*
 * Opens the Agentic Orchestration page through the Tools menu of a returning user's window. It
 * then checks the page's geometry and its default tab, and the side effects of opening it: the
 * workflow store loads, its state file exists, and the profile records that orchestration was
 * seen. Finally, Escape must remove the page, leave the composer visible and post no voice-mode
 * interrupt.
 */
#include "ToolsMenu.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "Core/QmlScene.h"
#include "Orchestration/WorkflowStateStore.h"
#include "Platform/NotificationCenter.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Tried as a new user would, in the studio's own window: Tools → "Agentic
// Orchestration…", the page over the whole window, then Escape.
class OrchestrationMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void theToolsMenuOpensThePageAndEscapeClosesIt()
    {
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QQuickWindow *window = showReturningUsersWindow(app);
        QVERIFY(window);
        const auto find = [&](const QString &name) { return QmlScene::itemBelow(window->contentItem(), name); };
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("contentView")), 20000);
        // The store is still unloaded here, so the later isLoaded check shows that showing the
        // page is what loads it.
        QVERIFY(!app.workflowStore().isLoaded());

        chooseFromToolsMenu(window, QStringLiteral("Agentic Orchestration…"));
        // Failures inside the menu helper are reported through QTest's state rather than a return
        // value, so the test stops here when one occurred.
        if (QTest::currentTestFailed())
            return;

        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = find(QStringLiteral("orchestrationPage"))) && page->isVisible(), 10000);
        // Waits for pending polish so the layout has settled before the scene rectangles are
        // compared.
        QVERIFY(QQuickTest::qWaitForPolish(window, 10000));
        // The whole window below its menu bar.
        QQuickItem *layout = find(QStringLiteral("contentView"));
        QCOMPARE(page->mapRectToScene(page->boundingRect()), layout->mapRectToScene(layout->boundingRect()));
        QCOMPARE(page->property("pageState").value<QObject *>()->property("selectedTab").toString(),
                 QStringLiteral("agents"));
        QVERIFY(app.workflowStore().isLoaded());
        QVERIFY(QFileInfo::exists(WorkflowStateStore::primaryStatePath()));
        QVERIFY(app.profileStore().profile()->didSeeOrchestration);
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Orchestration-in-window.png")));

        // The spy starts only now, so only posts that follow Escape are checked.
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("orchestrationPage")));
        QQuickItem *editor = find(QStringLiteral("composerEditor"));
        QVERIFY(editor && editor->isVisible());
        // Lets any late notification land before the scan.
        QTest::qWait(100);
        for (const QList<QVariant> &post : posts)
            QVERIFY(post.at(0).toString() != QStringLiteral("dazeror.voiceModeInterrupt"));
        window->close();
    }
};

DZ_TEST(OrchestrationMenuTest)
#include "tst_OrchestrationMenu.moc"
