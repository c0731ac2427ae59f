#include "EmptyCanvasRig.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "ChatView/ChatViewQmlTypes.h"
#include "DesignCanvas/DefineBlockState.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/LiveDesignService.h"
#include "DesignProjects/ProjectStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The block over the real project view model and store (in a folder of the
// test's own), chat engine and live service.
struct BlockRig : EmptyCanvasRig
{
    QTemporaryDir dir;
    ProjectStore store{dir.filePath(QStringLiteral("RodozizUvezir"))};
    DesignProjectViewModel project{store};
    LiveDesignService live;

    BlockRig()
    {
        live.attach(nullptr, nullptr, nullptr, &toolbar);
        live.setQuietTime(20ms);
        QmlEnvironment::expose(store, "ProjectStore");
        QmlEnvironment::expose(project, "DesignProjectViewModel");
        QmlEnvironment::expose(live, "LiveDesignService");
    }

    int untitledInIndex() const
    {
        int count = 0;
        const QJsonArray index = QJsonDocument::fromJson(readFile(store.indexPath())).array();
        for (const QJsonValue &entry : index)
            count += entry.toObject().value("title").toString() == QLatin1String("Untitled Concept");
        return count;
    }

    // A ghost to watch: live mode on, no local model, so the card comes.
    int ghosts = 0;
    void makeGhost()
    {
        toolbar.setLiveMode(true);
        live.onBriefChanged(QStringLiteral("a ghost to lose %1").arg(++ghosts));
        QTRY_VERIFY(live.ghostHTML().has_value());
        toolbar.setLiveMode(false);
    }
};

QByteArray blockScene()
{
    return "DefineBlock { objectName: 'block'; width: 640 }";
}

} // namespace

class DefineBlockTest : public QObject
{
    Q_OBJECT

    static void press(QmlScene &scene, const QString &name)
    {
        QQuickItem *button = scene.find(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        scene.click(QmlScene::centreOf(button));
    }

private slots:
    void chipsJoinTheBrief_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << "" << "Dashboard" << "Dashboard — ";
        QTest::newRow("after a chip") << "Dashboard — " << "Mobile app" << "Dashboard — · Mobile app";
        QTest::newRow("line break kept") << "shop\n" << "Dashboard" << "shop\n · Dashboard";
        QTest::newRow("spaces lost") << "  spaced  " << "Internal tool" << "spaced · Internal tool";
        QTest::newRow("tabs lost") << "\tx\t" << "Marketing site" << "x · Marketing site";
        QTest::newRow("blank") << " \t " << "Mobile app" << "Mobile app — ";
    }
    void chipsJoinTheBrief()
    {
        QFETCH(QString, before);
        QFETCH(QString, chip);
        QFETCH(QString, after);
        BlockRig rig;
        rig.project.setBrief(before);
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        press(scene, QStringLiteral("chip_") + chip);
        QTRY_COMPARE(rig.project.brief(), after);
        QCOMPARE(scene.find("defineBriefEditor")->property("text").toString(), after);
    }

    void theBlocksLook()
    {
        BlockRig rig;
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("defineHint")->property("text").toString(),
                 QStringLiteral("What are we building? A sentence is enough — press Ctrl+Return to ask the agent "
                                "for a first cut."));
        QVERIFY(scene.find("defineBriefPlaceholder")->isVisible());
        QCOMPARE(scene.find("defineBriefPlaceholder")->property("text").toString(),
                 QStringLiteral("e.g. A calm Apple-style dashboard for tracking small-cap trades…"));
        QVERIFY(!scene.find("defineProjectTitle")->isVisible());
        QVERIFY(!scene.find("sketchThis")->isEnabled());
        QStringList chips;
        for (const QString &chip : DefineBlockState::chipTexts())
            chips << chip;
        QCOMPARE(chips, (QStringList{"Dashboard", "Marketing site", "Mobile app", "Internal tool"}));

        // Typed into the editor: the project's brief, and a project to hold it.
        QQuickItem *editor = scene.find("defineBriefEditor");
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        editor->forceActiveFocus();
        for (const QChar c : QStringLiteral("a tea shop"))
            QTest::keyClick(&scene.window(), c.toLatin1());
        QTRY_COMPARE(rig.project.brief(), QStringLiteral("a tea shop"));
        QVERIFY(!scene.find("defineBriefPlaceholder")->isVisible());
        QTRY_VERIFY(rig.project.current().has_value());
        QTRY_VERIFY(scene.find("defineProjectTitle")->isVisible());
        QCOMPARE(scene.find("defineProjectTitle")->property("text").toString(), QStringLiteral("Untitled Concept"));
        QVERIFY(scene.find("sketchThis")->isEnabled());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DefineBlock.png")));

        // Blank lines only: no placeholder, yet nothing to sketch.
        rig.project.setBrief(QStringLiteral(" \n \n"));
        QVERIFY(!scene.find("defineBriefPlaceholder")->isVisible());
        QVERIFY(!scene.find("sketchThis")->isEnabled());
        QCOMPARE(scene.find("sketchThis")->property("help").toString(), QStringLiteral("Type a brief first"));
    }

    // O's chat column is narrower than the subject chips and the actions in
    // one row: the chips wrap, and every control stays inside the block.
    void aNarrowBlockKeepsEveryControlInside()
    {
        BlockRig rig;
        QmlScene scene("DefineBlock { objectName: 'block'; width: 360 }", {360, 400});
        QVERIFY_SCENE(scene);
        QQuickItem *block = scene.find("block");
        QStringList names{"defineHint", "defineBriefEditor", "sketchThis", "newProject"};
        for (const QString &chip : DefineBlockState::chipTexts())
            names << QStringLiteral("chip_") + chip;
        const auto rectOf = [&](const QString &name) {
            QQuickItem *item = scene.find(name);
            return item ? item->mapRectToItem(block, item->boundingRect()) : QRectF();
        };
        QVERIFY(QTest::qWaitFor([&] {
            for (const QString &name : names) {
                const QRectF rect = rectOf(name);
                if (rect.isEmpty() || rect.left() < 0 || rect.right() > 360.5)
                    return false;
            }
            return true;
        }, 20000));
        for (const QString &chip : DefineBlockState::chipTexts()) {
            QVERIFY(!rectOf(QStringLiteral("chip_") + chip).intersects(rectOf("sketchThis")));
            QVERIFY(!rectOf(QStringLiteral("chip_") + chip).intersects(rectOf("newProject")));
        }
        // The wrapped rows count in the block's height.
        const QRectF lastChip = rectOf(QStringLiteral("chip_") + DefineBlockState::chipTexts().last());
        QVERIFY2(lastChip.bottom() <= block->implicitHeight() + 0.5,
                 qPrintable(QStringLiteral("%1 > %2").arg(lastChip.bottom()).arg(block->implicitHeight())));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DefineBlock-narrow.png")));
    }

    void sketchThisSendsTheFirstCutPrompt()
    {
        BlockRig rig;
        rig.chat->setMode(ChatMode::plan);
        rig.project.setBrief(QStringLiteral(" \n calm dashboard \n"));
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("sketchThis")->property("help").toString(),
                 QStringLiteral("Send the brief to designer and ask for a first HTML cut (Ctrl+Return)"));
        press(scene, QStringLiteral("sketchThis"));
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        const QString prompt = rig.routed().first().json().value("text").toString();
        QCOMPARE(prompt, golden(QStringLiteral("first-cut-prompt.txt")));
        QVERIFY(prompt.contains(QStringLiteral("Brief:\ncalm dashboard\n\nOutput: one ```html block, full document.")));
        QCOMPARE(rig.chat->mode(), ChatMode::design);
        QTRY_VERIFY(!rig.chat->isSending());
        QCOMPARE(rig.chat->messages().first().body(), prompt);
    }

    // While a turn runs, or with nothing to send, neither the button nor
    // Ctrl+Return sends anything. The daemon holds its answer until the turn
    // is stopped, so the turn surely runs through every attempt however slow
    // the machine (with a timed answer, a late click began a second turn).
    void ctrlReturnAndTheButtonHoldBack()
    {
        BlockRig rig;
        rig.daemon.on("POST", "/route").clear().neverAnswer();
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        scene.find("defineBriefEditor")->forceActiveFocus();
        QTRY_VERIFY(scene.find("defineBriefEditor")->hasActiveFocus());

        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        rig.project.setBrief(QStringLiteral("  \n"));
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(200);
        QVERIFY(rig.routed().isEmpty());

        rig.project.setBrief(QStringLiteral("a kanban board"));
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(rig.chat->isSending());
        QVERIFY(!scene.find("sketchThis")->isEnabled());
        QCOMPARE(scene.find("sketchThis")->property("help").toString(), QStringLiteral("Type a brief first"));
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        // While the first cut is on its way the block shows the brief sent,
        // without its buttons.
        QTRY_VERIFY(!scene.find("sketchThis")->isVisible());
        // A send opens its turn at once, with the user's message.
        QVERIFY(rig.chat->isSending());
        QCOMPARE(rig.chat->messages().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.routed().size(), 1, 10000);

        rig.chat->cancelRequest();
        QTRY_VERIFY(scene.find("sketchThis")->isEnabled());
        QCOMPARE(rig.routed().size(), 1);
        QVERIFY(rig.routed().first().json().value("text").toString().contains(QStringLiteral("Brief:\na kanban board\n")));
    }

    // While the first design is on its way the block shows the brief that
    // went out and who is sketching it, not an empty brief asking for one.
    void whileTheFirstDesignComesTheBlockShowsTheBriefSent()
    {
        BlockRig rig;
        rig.daemon.on("POST", "/route").clear().neverAnswer();
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("defineHint")->property("text").toString(), DefineBlockState::hintText);
        rig.chat->send(QStringLiteral("  a calm tea shop page "));
        QTRY_VERIFY(rig.chat->isSending());
        QTRY_COMPARE(scene.find("defineHint")->property("text").toString(), QStringLiteral("Designer is sketching…"));
        QQuickItem *sent = scene.find("defineSentBrief");
        QVERIFY(sent && sent->isVisible());
        QCOMPARE(sent->property("text").toString(), QStringLiteral("a calm tea shop page"));
        QVERIFY(!scene.find("defineBriefEditor")->isVisible());
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DefineBlock-sketching.png")));

        // Stopped, the brief stays the one asked in the chat: the block asks for none.
        rig.chat->cancelRequest();
        QTRY_VERIFY(!rig.chat->isSending());
        QTRY_VERIFY(!scene.find("defineHint")->isVisible());
        QVERIFY(scene.find("defineSentBrief")->isVisible());
        QVERIFY(!scene.find("defineBriefEditor")->isVisible());
        // A brief typed here takes the block back to its editor.
        rig.project.setBrief(QStringLiteral("a bakery"));
        QTRY_VERIFY(scene.find("defineBriefEditor")->isVisible());
        QCOMPARE(scene.find("defineHint")->property("text").toString(), DefineBlockState::hintText);
    }

    // The brief's Ctrl+Return belongs to the brief: typed in the composer,
    // the same keys send the composer's message, and no first cut.
    void ctrlReturnBelongsToTheBrief()
    {
        BlockRig rig;
        registerChatViewQmlTypes();
        rig.project.setBrief(QStringLiteral("a kanban board"));
        QmlScene scene("Column { width: 640\n  DefineBlock { objectName: 'block'; width: 640 }\n"
                       "  ChatComposerBar { width: 640; paneState: ChatPaneState {} } }",
                       {640, 480});
        QVERIFY_SCENE(scene);
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        QQuickItem *composer = scene.find("composerEditor");
        composer->forceActiveFocus();
        QTRY_VERIFY(composer->hasActiveFocus());
        for (const char c : QByteArrayLiteral("hello there"))
            QTest::keyClick(&scene.window(), c);
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->isSending(), 10000);
        QCOMPARE(rig.routed().size(), 1);
        QCOMPARE(rig.routed().first().json().value("text").toString(), QStringLiteral("hello there"));

        QQuickItem *brief = scene.find("defineBriefEditor");
        brief->forceActiveFocus();
        QTRY_VERIFY(brief->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(rig.routed().size(), 2, 10000);
        QVERIFY(rig.routed().last().json().value("text").toString().contains(QStringLiteral("Brief:\na kanban board\n")));
        QCOMPARE(brief->property("text").toString(), QStringLiteral("a kanban board"));
    }

    void anotherAgentIsNamedAndAsked()
    {
        BlockRig rig;
        rig.chat->setTargetAgent(QStringLiteral("lex"));
        rig.project.setBrief(QStringLiteral("a legal checklist"));
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("sketchThis")->property("help").toString(),
                 QStringLiteral("Send the brief to lex and ask for a first HTML cut (Ctrl+Return)"));
        press(scene, QStringLiteral("sketchThis"));
        QVERIFY(rig.daemon.waitForRequests(1, 10s));
        QCOMPARE(rig.routed().first().json().value("current").toString(), QStringLiteral("lex"));
    }

    // "new" makes one more untitled project; the emptied brief reaches the
    // live service, the brief shown when the block was built does not.
    void newProjectAndTheLiveHook()
    {
        BlockRig rig;
        rig.project.setBrief(QStringLiteral("an old brief"));
        QTRY_VERIFY(rig.project.current().has_value()); // the brief's own project, after its pause
        rig.makeGhost();
        QmlScene scene(blockScene(), {640, 260});
        QVERIFY_SCENE(scene);
        QVERIFY(rig.live.ghostHTML().has_value()); // the first display is no change
        const int before = rig.untitledInIndex();

        press(scene, QStringLiteral("newProject"));

        QTRY_COMPARE(rig.untitledInIndex(), before + 1);
        QCOMPARE(rig.project.brief(), QString());
        QVERIFY(!rig.live.ghostHTML().has_value()); // the emptied brief arrived
        QVERIFY(scene.find("defineBriefPlaceholder")->isVisible());
        QCOMPARE(scene.find("defineProjectTitle")->property("text").toString(), QStringLiteral("Untitled Concept"));

        // Typing reaches it too.
        rig.makeGhost();
        press(scene, QStringLiteral("chip_Dashboard"));
        QTRY_VERIFY(!rig.live.ghostHTML().has_value());
    }

    // The block's own actions on a megabyte of brief (an editor laying out
    // a megabyte only adds minutes to the test).
    void aMegabyteBrief()
    {
        BlockRig rig;
        const QString big = QString(1024 * 1024, QLatin1Char('m'));
        rig.project.setBrief(big);
        DefineBlockState block;
        block.setProject(&rig.project);
        block.setChat(rig.chat.get());
        block.setLiveDesign(&rig.live);
        block.addChip(QStringLiteral("Mobile app"));
        QCOMPARE(rig.project.brief(), big + QStringLiteral(" · Mobile app"));
        QVERIFY(block.canSketch());
        block.sketchFirstCut();
        QVERIFY(rig.daemon.waitForRequests(1, 20s));
        QCOMPARE(rig.routed().first().json().value("text").toString(),
                 DefineBlockState::firstCutPrompt(big + QStringLiteral(" · Mobile app")));
    }
};

DZ_TEST(DefineBlockTest)
#include "tst_DefineBlock.moc"
