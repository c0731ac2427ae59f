/*
 * Drives the skill workflow builder inside the studio as a user would. The test switches into
 * workflow mode through the mode menu and checks that the builder's controller is wired to the
 * app's store and chat. It then creates a workflow and fills it by a plain-text drop and two
 * palette adds, moves the last step up, saves, runs, and returns to chat. Steps depend on each
 * other in order: each one waits for the screen the previous one produced. `chooseMode` wraps the
 * two taps of the menu. Generation requests go to a stubbed endpoint that always returns one fixed
 * reply.
 */
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "CanvasStudio.h"

#include "Chat/ChatViewModel.h"
#include "Skills/SkillWorkflowBuilderController.h"
#include "Skills/SkillWorkflowStore.h"

#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QTest>

namespace {

// Titles are collected in the order `itemsNamed` yields them, and the test treats that order as
// the chain's step order.
QStringList stepTitles(QQuickWindow *window)
{
    QStringList titles;
    for (QQuickItem *item : itemsNamed(window->contentItem(), QStringLiteral("stepTitle")))
        titles << item->property("text").toString();
    return titles;
}

} // namespace

// The skill workflow builder as a user meets it in the running studio.
class WorkflowBuilderInStudioTest : public QObject
{
    Q_OBJECT

    static void chooseMode(CanvasStudio &studio, const QString &mode)
    {
        // The menu from the last choice has gone.
        QTRY_VERIFY(!studio.find("modeRow-" + mode));
        // The helper first waits until the previous menu's row is gone, so it never taps a stale
        // row. It then opens the menu from its label and taps the row for the requested mode.
        QQuickItem *label = nullptr;
        QTRY_VERIFY((label = studio.find(QStringLiteral("modeMenuLabel"))));
        studio.tap(label);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = studio.find("modeRow-" + mode)));
        studio.tap(row);
    }

private slots:
    void buildSaveRunAndReturnToChat()
    {
        CanvasStudio studio;
        studio.paletteCoachSeen = true;
        // Every generate request the run makes receives this same reply.
        studio.ollama.on("POST", "/api/generate")
            .respond(200, generateReply("Hero with a headline and one call to action."));
        QVERIFY(studio.launch());

        chooseMode(studio, QStringLiteral("workflow"));
        QQuickItem *builderView = nullptr;
        // Up to 20 s is allowed for the builder view to replace the chat view.
        QTRY_VERIFY_WITH_TIMEOUT((builderView = studio.find(QStringLiteral("skillWorkflowBuilder"))), 20000);
        QVERIFY(!studio.find(QStringLiteral("messagesList")));
        // The controller is read from a QML property; the cast yields null if the property does
        // not hold that type, hence the check.
        auto *builder = builderView->property("controller").value<SkillWorkflowBuilderController *>();
        QVERIFY(builder);
        QCOMPARE(builder->store(), &studio.app->skillWorkflowStore());
        QCOMPARE(builder->chat(), &studio.app->chat());
        QCOMPARE(builder->activeAgent(), QStringLiteral("designer"));
        QVERIFY(studio.app->skillWorkflowStore().isLoaded());
        const qsizetype stored = studio.app->skillWorkflowStore().doc().workflows.size();
        // The bundled souls' titles are role sentences: agents go by their names.
        QTRY_COMPARE(studio.find(QStringLiteral("builderHeaderText"))->property("text").toString(),
                     QStringLiteral("Designer's capabilities — drag to build a chain"));
        QCOMPARE(visibleItem(studio.find(QStringLiteral("agentCard_designer")), QStringLiteral("agentTitle"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Designer"));

        // A fresh workflow, then a plain-text drop of the designer on the canvas.
        studio.tap(studio.find(QStringLiteral("newWorkflowPill")));
        QTRY_COMPARE(studio.app->skillWorkflowStore().doc().workflows.size(), stored + 1);
        QMimeData data;
        data.setData(QStringLiteral("text/plain"), "agent:designer");
        QQuickItem *canvas = studio.find(QStringLiteral("chainDropArea"));
        // This is the canvas centre mapped to scene coordinates, which are the window coordinates
        // the events need. A 400×300 canvas gives local point (200, 150).
        const QPoint at = canvas->mapToScene(QPointF(canvas->width() / 2, canvas->height() / 2)).toPoint();
        // The drag-enter event is sent before the drop, and both carry the same MIME data and
        // point.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(studio.window, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(studio.window, &drop);
        QTRY_COMPARE(stepTitles(studio.window).size(), 1);
        QCOMPARE(stepTitles(studio.window).at(0), QStringLiteral("Designer"));

        // Two more from the palette, then the last moved up.
        QQuickItem *designerCard = nullptr;
        QTRY_VERIFY((designerCard = studio.find(QStringLiteral("agentCard_designer"))));
        // Adding the designer again makes the chain designer, designer, other.
        studio.tap(visibleItem(designerCard, QStringLiteral("addButton")));
        // `value(1)` returns an empty string when fewer than two agents are registered, which the
        // next line rejects.
        const QString other = builder->registry()->agentOrder().value(1);
        QVERIFY(!other.isEmpty());
        QQuickItem *otherCard = studio.find("agentCard_" + other);
        studio.tap(visibleItem(otherCard, QStringLiteral("addButton")));
        QTRY_COMPARE(stepTitles(studio.window).size(), 3);
        // The third title is recorded before the move; the move-up on `stepCard_3` (cards numbered
        // from 1) should bring it to index 1.
        const QString otherTitle = stepTitles(studio.window).at(2);
        studio.tap(visibleItem(studio.find(QStringLiteral("stepCard_3")), QStringLiteral("moveUpButton")));
        QTRY_COMPARE(stepTitles(studio.window).at(1), otherTitle);

        studio.tap(studio.find(QStringLiteral("saveButton")));
        QTRY_VERIFY(builder->savedFlash());
        // After saving, the store's entry for the edited id equals what the builder is editing.
        QCOMPARE(studio.app->skillWorkflowStore().workflow(builder->editing()->id), builder->editing());

        studio.tap(studio.find(QStringLiteral("runButton")));
        // One result card is expected per step, so three, with up to 30 s for the run to finish.
        QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(studio.window->contentItem(), QStringLiteral("resultCard")).size(), 3,
                                  30000);
        QStringList badges;
        for (QQuickItem *badge : itemsNamed(studio.window->contentItem(), QStringLiteral("resultBadge")))
            badges << badge->property("text").toString();
        QCOMPARE(badges, (QStringList{"live", "live", "live"}));
        const QList<QQuickItem *> headings = itemsNamed(studio.window->contentItem(), QStringLiteral("resultHeading"));
        QVERIFY(headings.first()->property("text").toString().startsWith(QStringLiteral("Designer · ")));
        // Every heading is checked, and a failure prints the offending text.
        for (QQuickItem *heading : headings)
            QVERIFY2(!heading->property("text").toString().contains(QStringLiteral("the studio's")),
                     qPrintable(heading->property("text").toString()));
        studio.shoot(QStringLiteral("WorkflowBuilder-in-studio.png"));

        chooseMode(studio, QStringLiteral("chat"));
        // Either the message list or the landing is accepted, since which one shows depends on the
        // conversation.
        QTRY_VERIFY(studio.find(QStringLiteral("messagesList")) || studio.find(QStringLiteral("chatLanding")));
        QVERIFY(!studio.find(QStringLiteral("skillWorkflowBuilder")));
    }
};

DZ_TEST(WorkflowBuilderInStudioTest)

#include "tst_WorkflowBuilderInStudio.moc"
