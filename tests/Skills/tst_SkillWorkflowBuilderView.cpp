/*
 * Drives the skill workflow builder inside a real chat pane scene. Each test builds a ChatPaneRig,
 * exposes a SkillWorkflowStore to QML under that name and loads a ChatPane. It then switches the
 * pane into workflow mode through its mode menu before touching the builder. The anonymous helpers
 * find items by objectName anywhere in the window, simulate a text drop, and read step titles.
 * Tests reach the controller through the builder item's controller property, so they can check
 * what QML shows against controller state such as the goal and the run results. A second class
 * loads the palette sidebar alone, against a bundle whose only soul declares no skills.
 */
#include "BuilderRig.h"
#include "ChatView/ChatPaneRig.h"
#include "support/Contrast.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"
#include "Skills/SkillWorkflowBuilderController.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

// The pane fills a fixed 1100 by 760 root, matching the window size each scene is created with, so
// layouts, screenshots and contrast samples have the same size on every run.
QByteArray paneScene()
{
    return "Item { width: 1100; height: 760\n"
           "  ChatPane { objectName: 'pane'; anchors.fill: parent } }";
}

// Searches from the window's content item rather than from the pane, so anything in the scene is
// reached, not only the pane's children. Tests use a null result to assert that an item has gone.
QQuickItem *findAnywhere(QmlScene &scene, const QString &name)
{
    return visibleItem(scene.window().contentItem(), name);
}

// Sends a drag-enter and then a drop to the window at the target's centre, as a drag from outside
// would. The enter comes first so that whatever sits there sees the drag before the drop. The mime
// data lives on this stack frame, which outlives both synchronous sendEvent calls.
void dropText(QmlScene &scene, QQuickItem *target, const QString &text)
{
    QMimeData data;
    data.setData(QStringLiteral("text/plain"), text.toUtf8());
    const QPoint at = QmlScene::centreOf(target);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.window(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&scene.window(), &drop);
}

// Collects the text of every item named stepTitle, in the order itemsNamed returns them. Tests
// compare this list with the expected order of the chain.
QStringList stepTitles(QmlScene &scene)
{
    QStringList titles;
    for (QQuickItem *item : itemsNamed(scene.window().contentItem(), "stepTitle"))
        titles << item->property("text").toString();
    return titles;
}

} // namespace

// The builder inside the real chat pane, with the real store, the shared
// registry over fixture souls and the chat engine without a model lane.
class SkillWorkflowBuilderViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WorkflowSouls> m_souls;

    // Opens the mode menu and picks a row. Each QTRY step polls, so the label is clicked only once
    // no row for this mode is shown, and the row is clicked only once it has appeared.
    static void chooseMode(QmlScene &scene, const QString &mode)
    {
        // The menu from the last choice has gone.
        QTRY_VERIFY(!findAnywhere(scene, "modeRow-" + mode));
        scene.click(QmlScene::centreOf(findAnywhere(scene, "modeMenuLabel")));
        QTRY_VERIFY(findAnywhere(scene, "modeRow-" + mode));
        scene.click(QmlScene::centreOf(findAnywhere(scene, "modeRow-" + mode)));
    }
    // Returns null when no builder is shown, as in chat mode. The test fetches the controller
    // again after it re-enters workflow mode.
    static SkillWorkflowBuilderController *controllerOf(QmlScene &scene)
    {
        QQuickItem *builder = findAnywhere(scene, "skillWorkflowBuilder");
        return builder ? builder->property("controller").value<SkillWorkflowBuilderController *>() : nullptr;
    }
    // Looks only beneath the named card, so repeated names such as addButton, chipRows or
    // moveUpButton are told apart per agent card or step card.
    static QQuickItem *inCard(QmlScene &scene, const QString &card, const QString &name)
    {
        return QmlScene::itemBelow(findAnywhere(scene, card), name);
    }

private slots:
    // The fixture souls are made once for the class and released after its last test.
    void initTestCase() { m_souls = std::make_unique<WorkflowSouls>(); }
    void cleanupTestCase() { m_souls.reset(); }

    // The builder says once that the workflows file could not be read and
    // where it was kept; the next save, which replaces it, ends the line.
    void aFileKeptAsideIsSaidUntilTheNextSave()
    {
        // The rig and the store exist before the scene, so the QML loads against them.
        ChatPaneRig rig;
        const QString path = SkillWorkflowStore::stateFilePath();
        // A directory created where the workflows file belongs makes the store unable to read it,
        // which is the failure this test needs.
        QVERIFY(QDir().mkpath(path + "/inside"));
        SkillWorkflowStore store;
        QmlEnvironment::expose(store, "SkillWorkflowStore");
        QmlScene scene(paneScene(), {1100, 760});
        QVERIFY_SCENE(scene);

        chooseMode(scene, "workflow");
        QTRY_VERIFY(findAnywhere(scene, "builderStoreNotice"));
        const QString line = findAnywhere(scene, "builderStoreNotice")->property("text").toString();
        QVERIFY2(line.startsWith("Could not read skill-workflows.json (a folder is in its place) — kept it as "
                                 "skill-workflows.json.unreadable-"),
                 qPrintable(line));
        QQuickItem *notice = findAnywhere(scene, "builderStoreNotice");
        const double worst = Contrast::worstBehind(scene.window(), notice);
        QVERIFY2(worst >= Contrast::required(notice), qPrintable(QString::number(worst)));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/SkillWorkflowBuilder-file-kept-aside.png"));
        // Takes the kept-aside name from the notice: the text after " kept it as " up to the first
        // semicolon, resolved in the folder that holds the state file. The moved folder must still
        // contain its inside subfolder.
        const QString aside = QFileInfo(path).dir().filePath(line.section(" kept it as ", 1).section(u';', 0, 0));
        QVERIFY(QFileInfo(aside + "/inside").isDir());
        QTRY_VERIFY(findAnywhere(scene, "agentCard_designer"));
        // Adding a step triggers the save; afterwards the notice is gone and a real file sits at
        // the path.
        scene.click(QmlScene::centreOf(inCard(scene, "agentCard_designer", "addButton")));
        QTRY_VERIFY(!findAnywhere(scene, "builderStoreNotice"));
        QVERIFY(QFileInfo(path).isFile());
        // Both the kept folder and the new file are removed, so later tests start without either.
        QVERIFY(QDir(aside).removeRecursively());
        QVERIFY(QFile::remove(path));
    }

    // Walks one session: an empty builder, three ways of adding steps, reordering, save, run, a
    // switch to chat and back, and finally a new target agent.
    void buildRunAndLeave()
    {
        ChatPaneRig rig;
        SkillWorkflowStore store;
        QmlEnvironment::expose(store, "SkillWorkflowStore");
        QmlScene scene(paneScene(), {1100, 760});
        QVERIFY_SCENE(scene);

        chooseMode(scene, "workflow");
        QTRY_VERIFY(findAnywhere(scene, "skillWorkflowBuilder"));
        // Workflow mode replaces the message list; it does not lie over it.
        QVERIFY(!findAnywhere(scene, "messagesList"));
        SkillWorkflowBuilderController *builder = controllerOf(scene);
        QVERIFY(builder);
        QVERIFY(store.isLoaded());
        QCOMPARE(findAnywhere(scene, "builderTitle")->property("text").toString(), "Workflow");
        QCOMPARE(findAnywhere(scene, "builderHeaderText")->property("text").toString(),
                 "Designer's capabilities — drag to build a chain");
        QVERIFY(!findAnywhere(scene, "builderCloseButton"));
        QCOMPARE(findAnywhere(scene, "dropHintText")->property("text").toString(), "Add agents from the left to begin");
        // With an empty chain there is nothing to save, run or delete yet.
        QVERIFY(!findAnywhere(scene, "saveButton")->isEnabled());
        QVERIFY(!findAnywhere(scene, "runButton")->isEnabled());
        QVERIFY(!findAnywhere(scene, "deleteButton"));
        QVERIFY(itemsNamed(scene.window().contentItem(), "workflowPill").isEmpty());

        // The palette: the active agent first and open, the others closed.
        QTRY_VERIFY(findAnywhere(scene, "agentCard_designer"));
        QCOMPARE(findAnywhere(scene, "agentCount")->property("text").toString(), "3");
        QVERIFY(inCard(scene, "agentCard_designer", "chipRows")->isVisible());
        QVERIFY(!inCard(scene, "agentCard_lex", "chipRows")->isVisible());
        // The role line counts the agent's skills; the designer fixture soul declares three.
        QCOMPARE(inCard(scene, "agentCard_designer", "roleLine")->property("text").toString(), "Designer · 3 skills");

        // Add, a drag of the card, a click on a header row; the chevron adds nothing.
        scene.click(QmlScene::centreOf(inCard(scene, "agentCard_designer", "addButton")));
        QTRY_COMPARE(stepTitles(scene), QStringList{"Designer"});
        // The card's drag payload is the agent id with an agent: prefix, the same form as a node's
        // skillID. Dropping that string on the chain adds a second Designer step.
        const QVariantMap drag = findAnywhere(scene, "agentCard_designer")->property("dragData").toMap();
        QCOMPARE(drag, (QVariantMap{{"text/plain", "agent:designer"}}));
        dropText(scene, findAnywhere(scene, "chainDropArea"), drag.value("text/plain").toString());
        QTRY_COMPARE(stepTitles(scene), (QStringList{"Designer", "Designer"}));
        // Once the drop completes, the controller's drop highlight must be off again.
        QVERIFY(!builder->dropTargeted());
        // The chevron only expands lex's card; clicking its title row is what adds the Lex step.
        scene.click(QmlScene::centreOf(inCard(scene, "agentCard_lex", "chevronButton")));
        QTRY_VERIFY(inCard(scene, "agentCard_lex", "chipRows")->isVisible());
        scene.click(QmlScene::centreOf(inCard(scene, "agentCard_lex", "agentTitle")));
        QTRY_COMPARE(stepTitles(scene), (QStringList{"Designer", "Designer", "Lex"}));
        // All three additions edit one workflow in the store; they do not create a workflow each.
        QCOMPARE(store.doc().workflows.size(), 1);
        QCOMPARE(findAnywhere(scene, "dropHintText")->property("text").toString(), "Add another agent");

        // The last card's down button is off; moving the last up reorders.
        QVERIFY(!inCard(scene, "stepCard_3", "moveDownButton")->isEnabled());
        QVERIFY(!inCard(scene, "stepCard_1", "moveUpButton")->isEnabled());
        // Moving step 3 up swaps it with step 2, so Designer, Designer, Lex becomes Designer, Lex,
        // Designer.
        scene.click(QmlScene::centreOf(inCard(scene, "stepCard_3", "moveUpButton")));
        QTRY_COMPARE(stepTitles(scene), (QStringList{"Designer", "Lex", "Designer"}));

        // Save shows the badge; Return in the goal field runs.
        scene.click(QmlScene::centreOf(findAnywhere(scene, "saveButton")));
        QTRY_VERIFY(findAnywhere(scene, "savedBadge"));
        scene.click(QmlScene::centreOf(findAnywhere(scene, "workflowGoalField")));
        // Each character is sent as its Latin-1 key; the goal is plain ASCII, so the typed text is
        // exact.
        for (const QChar character : QStringLiteral("a pricing page"))
            QTest::keyClick(&scene.window(), character.toLatin1());
        QCOMPARE(builder->goal(), "a pricing page");
        // Return in the goal field starts the run. With no model lane, each of the three steps
        // comes back marked offline, and the wait allows up to 20 seconds.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(scene.window().contentItem(), "resultCard").size(), 3, 20000);
        QTRY_COMPARE(findAnywhere(scene, "resultsHeading")->property("text").toString(), "Result");
        QStringList badges;
        for (QQuickItem *badge : itemsNamed(scene.window().contentItem(), "resultBadge"))
            badges << badge->property("text").toString();
        QCOMPARE(badges, (QStringList{"offline", "offline", "offline"}));
        // The second result card's heading joins two parts, and both are Lex here.
        QCOMPARE(itemsNamed(scene.window().contentItem(), "resultHeading").at(1)->property("text").toString(),
                 "Lex · Lex");
        QVERIFY(itemsNamed(scene.window().contentItem(), "resultOutput").first()->property("selectByMouse").toBool());

        // Readable on the dark backdrop.
        for (const char *name : {"builderHeaderText", "dropHintText", "roleLine", "resultHeading", "runButtonText"}) {
            QQuickItem *text = findAnywhere(scene, name);
            QVERIFY2(Contrast::worstBehind(scene.window(), text) >= Contrast::required(text), name);
        }
        // Waits for pending polish so the screenshot shows the settled layout.
        QQuickTest::qWaitForPolish(&scene.window());
        scene.window().grabWindow().save(screenshotPath("skill-workflow-builder.png"));

        // Chat brings the conversation back; coming back starts afresh.
        chooseMode(scene, "chat");
        QTRY_VERIFY(findAnywhere(scene, "messagesList"));
        QVERIFY(!findAnywhere(scene, "skillWorkflowBuilder"));
        // The garbage collector leaves the pane's builder component alone.
        scene.engine().collectGarbage();
        chooseMode(scene, "workflow");
        QTRY_VERIFY(paneStateOf(scene)->workflowActive());
        QTRY_VERIFY(findAnywhere(scene, "skillWorkflowBuilder"));
        builder = controllerOf(scene);
        // Returning gives a builder with no goal and no results, while the chain shown is still
        // the saved one from the store.
        QCOMPARE(builder->goal(), QString());
        QVERIFY(builder->runResults().isEmpty());
        QCOMPARE(stepTitles(scene), (QStringList{"Designer", "Lex", "Designer"}));
        QVERIFY(!findAnywhere(scene, "runResults"));

        // Another target agent reorders the palette.
        rig.chat->setTargetAgent("lex");
        QTRY_COMPARE(findAnywhere(scene, "builderHeaderText")->property("text").toString(),
                     "Lex's capabilities — drag to build a chain");
        QVERIFY(findAnywhere(scene, "agentCard_lex")->y() < findAnywhere(scene, "agentCard_designer")->y());
    }

    // Text dropped on the chain holding markup: the step's titles and the
    // result's heading show it as it is, and the address it names is never
    // fetched. A host name without dots keeps the whole text one agent id.
    void droppedMarkupShowsAsText()
    {
        // A local HTTP server records every request it receives; its port goes into an image
        // source inside the dropped text.
        FakeHttpServer leak;
        const QString hostile =
            QStringLiteral("<img src=\"http://localhost:%1/leak\"><b>Evil</b>").arg(leak.port());
        ChatPaneRig rig;
        // Starting without a workflows file keeps the chain empty, so the dropped text becomes the
        // only step.
        BuilderRig::removeWorkflowsFile();
        SkillWorkflowStore store;
        QmlEnvironment::expose(store, "SkillWorkflowStore");
        QmlScene scene(paneScene(), {1100, 760});
        QVERIFY_SCENE(scene);
        chooseMode(scene, "workflow");
        QTRY_VERIFY(findAnywhere(scene, "chainDropArea"));
        dropText(scene, findAnywhere(scene, "chainDropArea"), hostile);
        QTRY_COMPARE(stepTitles(scene), QStringList{hostile});
        SkillWorkflowBuilderController *builder = controllerOf(scene);
        builder->setGoal(QStringLiteral("a page"));
        // Calls runWorkflow through the meta-object, as QML would, instead of pressing Return in
        // the goal field.
        QMetaObject::invokeMethod(builder, "runWorkflow");
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(scene.window().contentItem(), "resultCard").size(), 1, 20000);
        QTRY_COMPARE(findAnywhere(scene, "resultsHeading")->property("text").toString(), "Result");
        for (const char *name : {"stepTitle", "stepAgentTitle", "resultHeading", "resultOutput"}) {
            QQuickItem *text = findAnywhere(scene, name);
            QVERIFY2(text, name);
            // A textFormat of 0 is Qt's plain text format, so none of these items parses the
            // markup.
            QVERIFY2(text->property("textFormat").toInt() == 0, name); // plain text
        }
        QVERIFY(findAnywhere(scene, "stepTitle")->property("text").toString() == hostile);
        QVERIFY(findAnywhere(scene, "resultHeading")->property("text").toString().contains(QStringLiteral("<b>Evil</b>")));
        QQuickTest::qWaitForPolish(&scene.window());
        scene.window().grabWindow().save(screenshotPath("skill-workflow-builder-markup.png"));
        // The one-second wait gives any image load the scene started time to reach the server
        // before the request list is checked.
        QTest::qWait(1000);
        QVERIFY2(leak.requests().isEmpty(), qPrintable(leak.requests().value(0).target));
    }
};

// Souls without skills: the palette's empty state.
class SkillPaletteEmptyViewTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

private slots:
    // Writes a single designer soul whose text declares no skills, then points the resource bundle
    // at that temporary folder.
    void initTestCase()
    {
        writeFile(m_bundle.filePath("Souls/designer.md"), WorkflowSouls::soulText("designer", "No skills.\n").toUtf8());
        ResourceBundle::setRoot(m_bundle.path());
    }
    // Clearing the root keeps later test classes off the temporary folder, which is deleted
    // together with m_bundle.
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void showsTheEmptyState()
    {
        // The sidebar is loaded on its own, without the chat pane or a store.
        QmlScene scene("SkillPaletteSidebar { objectName: 'sidebar'; width: 280; height: 500 }", {280, 500});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(findAnywhere(scene, "paletteEmptyState"));
        // The count reads 0, and the list itself is absent, not merely empty.
        QCOMPARE(findAnywhere(scene, "agentCount")->property("text").toString(), "0");
        QVERIFY(!findAnywhere(scene, "paletteList"));
    }
};

DZ_TEST(SkillWorkflowBuilderViewTest)
DZ_TEST(SkillPaletteEmptyViewTest)

#include "tst_SkillWorkflowBuilderView.moc"
