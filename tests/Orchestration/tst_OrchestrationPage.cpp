/*
 * Opens the orchestration page inside the main window layout, over a real WorkflowStateStore and
 * ProfileStore exposed to QML, and checks what each tab shows and what reaches disk. Each test
 * builds a Rig, which makes the stores, exposes them by name and only then loads the layout, so
 * the page finds them when it is created. open sets orchestrationOpen on the root and waits for
 * the loaded page. The lookup helpers search only visible items, so a hidden item counts as
 * absent. init runs before every test and deletes the state files and the profile file, so each
 * test starts with neither on disk.
 */
#include "OrchestrationRig.h"

#include "support/Contrast.h"
#include "support/FileSizeLimit.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "App/AppQmlTypes.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Core/QmlScene.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using State = WorkflowState;
using Binding = WorkflowState::RealEnvBinding;

// The page in the main window layout, shown the way the Tools menu shows it,
// over the real workflow and profile stores.
class OrchestrationPageViewTest : public QObject
{
    Q_OBJECT
    OrchestrationBundles m_bundles;

    // The layout is made at the scene's own 1280×800 size, and its main canvas is only a
    // transparent rectangle, so the page is drawn over nothing but the layout behind it.
    static constexpr char layout[] = R"(
ContentView {
    width: 1280; height: 800
    mainCanvas: Component { Rectangle { objectName: "canvasStandIn"; color: "transparent" } }
}
)";

    // The page is whatever orchestrationLayer has loaded into its item property; this is null
    // while the page is closed, which the tests use to wait for it to go.
    static QQuickItem *page(QmlScene &scene)
    {
        return scene.find<QQuickItem>("orchestrationLayer")->property("item").value<QQuickItem *>();
    }
    // Null when the page is not loaded or the named item is not visible, so callers can test for
    // absence directly.
    static QQuickItem *shown(QmlScene &scene, const QString &name)
    {
        QQuickItem *root = page(scene);
        return root ? visibleItem(root, name) : nullptr;
    }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *item = shown(scene, name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Walks the tree depth-first in childItems order and stops at any invisible item, so texts
    // inside a hidden parent are left out; the list follows child order, not screen position.
    static QStringList textsOf(QQuickItem *from, const QString &name)
    {
        QStringList texts;
        if (!from || !from->isVisible())
            return texts;
        if (from->objectName() == name)
            texts << from->property("text").toString();
        for (QQuickItem *child : from->childItems())
            texts << textsOf(child, name);
        return texts;
    }
    // Waits up to ten seconds for the page to load and show its title, then for layout to settle;
    // false on timeout, so callers wrap it in QVERIFY.
    static bool open(QmlScene &scene)
    {
        scene.root()->setProperty("orchestrationOpen", true);
        return QTest::qWaitFor([&] { return page(scene) && shown(scene, "orchestrationTitle"); }, 10000)
               && scene.waitForLayout();
    }
    // Returns false instead of clicking when the item is not shown, so a missing button fails the
    // test rather than clicking empty space.
    static bool clickOn(QmlScene &scene, const QString &name)
    {
        QQuickItem *item = shown(scene, name);
        if (!item)
            return false;
        scene.click(QmlScene::centreOf(item));
        return true;
    }
    // The tab is the raw id, such as "training": it names the pill and must equal
    // pageState.selectedTab after the click, within five seconds.
    static bool showTab(QmlScene &scene, const QString &tab)
    {
        return clickOn(scene, "tabPill_" + tab)
               && QTest::qWaitFor([&] { return page(scene)->property("pageState").value<QObject *>()
                                              ->property("selectedTab") == tab; }, 5000)
               && scene.waitForLayout();
    }
    // QVERIFY inside this helper returns only from the helper, so a failed save is reported but
    // the calling test goes on.
    void shoot(QmlScene &scene, const QString &name)
    {
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + "/Orchestration-" + name + ".png"));
    }

    // The real stores, found by the page in the environment, and the layout.
    struct Rig
    {
        WorkflowStateStore store;
        ProfileStore profiles;
        std::unique_ptr<QmlScene> scene;
        // Members are destroyed in reverse order, so the scene goes before the stores it uses.
        explicit Rig(bool withProfile)
        {
            // Only with a profile does the first showing have somewhere to record
            // didSeeOrchestration; without one no profile file is written, as the third test
            // checks.
            if (withProfile)
                profiles.createProfile("ann@example.com", "email");
            QmlEnvironment::expose(store, "WorkflowStateStore");
            QmlEnvironment::expose(profiles, "ProfileStore");
            scene = std::make_unique<QmlScene>(layout, QSize(1280, 800));
        }
    };

private slots:
    void initTestCase() { registerAppQmlTypes(); }

    // The profile file is removed too, so a profile file found afterwards was written during that
    // test.
    void init()
    {
        m_bundles.useSeed();
        OrchestrationBundles::removeStateFiles();
        QFile::remove(ProfileStore::profilePath());
    }

    // A profile and no state files: opening loads the store, writes both the primary and the
    // mirror state files and marks the profile, with no pending changes.
    void firstShowingSeedsAndEveryTabShowsTheDocument()
    {
        Rig rig(true);
        QVERIFY_SCENE(*rig.scene);
        QmlScene &scene = *rig.scene;
        WorkflowStateStore &store = rig.store;
        QVERIFY(open(scene));

        QVERIFY(store.isLoaded());
        QVERIFY(QFileInfo::exists(OrchestrationBundles::primary()));
        QVERIFY(QFileInfo::exists(OrchestrationBundles::mirror()));
        QVERIFY(!shown(scene, "pendingChangesBar"));
        const QJsonObject saved = QJsonDocument::fromJson(readFile(ProfileStore::profilePath())).object();
        QCOMPARE(saved.value("didSeeOrchestration"), QJsonValue(true));
        QCOMPARE(textOf(scene, "orchestrationTitle"), QStringLiteral("Agentic Orchestration"));
        QCOMPARE(textOf(scene, "orchestrationSubtitle"), QStringLiteral("Training · Workflows · Agent control"));
        // The three tab pills, in the order the tree lists them.
        QCOMPARE(textsOf(page(scene), "pillTitle"), (QStringList{"AGENTS", "TRAINING", "WORKFLOWS"}));

        // Agents: six cards in roster order, each idle, with its raw id.
        QCOMPARE(textsOf(page(scene), "agentInitial"), (QStringList{"Z", "O", "D", "R", "B", "C"}));
        QCOMPARE(textsOf(page(scene), "agentId"),
                 (QStringList{"zoruviz", "de-vev", "designer", "reviewer", "builder", "companion"}));
        QCOMPARE(textsOf(page(scene), "agentStatusText"), QStringList(6, "idle"));
        QCOMPARE(textsOf(page(scene), "agentSteps"),
                 (QStringList{"1 steps", "1 steps", "1 steps", "1 steps", "1 steps", "1 steps"}));
        shoot(scene, "agents");

        QVERIFY(showTab(scene, "training"));
        // One section per binding kind, each counting one binding from the seed.
        QCOMPARE(textsOf(page(scene), "sectionHeader"),
                 (QStringList{"MAC LAUNCHD  ·  1", "ZODE1 SCHEDULED TASKS  ·  1", "DAEMON CONFIGS  ·  1",
                              "ON-DEMAND SCRIPTS  ·  1", "SOUL SECTIONS  ·  1"}));
        QCOMPARE(textsOf(page(scene), "bindingSecondary").first(), QStringLiteral("Onboarding › Design"));
        QVERIFY(!shown(scene, "trainingEmptyState"));
        shoot(scene, "training");

        QVERIFY(showTab(scene, "workflows"));
        QCOMPARE(textOf(scene, "workflowListHeader"), QStringLiteral("WORKFLOWS"));
        // The sidebar must be exactly 220 wide.
        QCOMPARE(shown(scene, "workflowSidebar")->width(), 220.0);
        QCOMPARE(textOf(scene, "detailName"), QStringLiteral("Onboarding"));
        QCOMPARE(textsOf(page(scene), "laneTitle"), (QStringList{"DESIGN", "GUIDE"}));
        QCOMPARE(textsOf(page(scene), "workflowCount"), (QStringList{"1/3", "1/3"}));
        // Retried because the lane steps may appear after the detail name does.
        QTRY_COMPARE(textsOf(page(scene), "stepAgent"), (QStringList{"designer", "reviewer", "companion"}));
        QCOMPARE(textsOf(page(scene), "stepBinding"), (QStringList{"soul · designer.md#Voice", "launchd · com.x.agent"}));
        shoot(scene, "workflows");

        // Every text shown reads on what the window draws behind it.
        for (const QString name : {"detailName", "workflowCount", "laneTitle", "stepTitle", "stepAgent",
                                    "stepBadgeText", "stepDesc", "stepBinding", "orchestrationSubtitle"}) {
            // Each named text must be shown, and the worst contrast Contrast finds against the
            // window's drawn pixels behind it must reach the level Contrast::required sets for
            // that item.
            QQuickItem *text = shown(scene, name);
            QVERIFY2(text, qPrintable(name));
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(worst)));
        }
    }

    // A state file the studio cannot read is kept aside before the seed
    // replaces it, and the page says so, readably, until the next save.
    void aFileKeptAsideIsSaidUntilTheNextSave()
    {
        // A folder at the primary path makes the state file unreadable, before any store exists.
        QVERIFY(QDir().mkpath(OrchestrationBundles::primary() + "/inside"));
        Rig rig(false);
        QVERIFY_SCENE(*rig.scene);
        QmlScene &scene = *rig.scene;
        QVERIFY(open(scene));
        QQuickItem *notice = shown(scene, "orchestrationStoreNotice");
        QVERIFY(notice);
        const QString line = notice->property("text").toString();
        // Only the start is compared, because the name it was kept under goes on after
        // "unreadable-".
        QVERIFY2(line.startsWith("Could not read orchestration-state.json (a folder is in its place) — kept it as "
                                 "orchestration-state.json.unreadable-"),
                 qPrintable(line));
        const double worst = Contrast::worstBehind(scene.window(), notice);
        QVERIFY2(worst >= Contrast::required(notice), qPrintable(QString::number(worst)));
        shoot(scene, "file-kept-aside");

        // A direct save clears the notice; the primary path then being a regular file shows the
        // folder was moved out of the way.
        rig.store.saveCurrentToDisk();
        QTRY_VERIFY(!shown(scene, "orchestrationStoreNotice"));
        QVERIFY(QFileInfo(OrchestrationBundles::primary()).isFile());
    }

    void theBarAppliesOrDiscardsAndTheDraftOutlivesClosing()
    {
        Rig rig(false); // no profile: nothing is written for it
        QVERIFY_SCENE(*rig.scene);
        QmlScene &scene = *rig.scene;
        WorkflowStateStore &store = rig.store;
        QVERIFY(open(scene));
        // Opening without a profile wrote none.
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));

        // Marks the second step of the first lane of the first workflow done; used for both drafts
        // below.
        const auto tick = [](State &draft) { draft.workflows[0].lanes[0].steps[1].done = true; };
        store.updateDraft(tick);
        QTRY_VERIFY(shown(scene, "pendingChangesBar"));
        QCOMPARE(textOf(scene, "pendingChangesText"), QStringLiteral("You have unsaved changes"));
        // Snapshot taken while the draft is pending, so discarding must leave the file byte for
        // byte as it was.
        const QByteArray written = readFile(OrchestrationBundles::primary());
        QVERIFY(clickOn(scene, "discardButton"));
        QTRY_VERIFY(!shown(scene, "pendingChangesBar"));
        QCOMPARE(readFile(OrchestrationBundles::primary()), written);

        // A failed write leaves the bar.
        store.updateDraft(tick);
        QTRY_VERIFY(shown(scene, "pendingChangesBar"));
        {
            // The limit is in force only within this block, so only the apply click's write meets
            // it; lastError then shows the write failed.
            FileSizeLimit limit;
            QVERIFY(clickOn(scene, "applyButton"));
        }
        QVERIFY(store.lastError());
        // A plain wait rather than a retry: the bar must still be there after the store has had
        // time to react.
        QTest::qWait(50);
        QVERIFY(shown(scene, "pendingChangesBar"));
        shoot(scene, "pending");

        // Closing keeps the draft; the next page shows the bar again.
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window(), 20000));
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!scene.root()->property("orchestrationOpen").toBool());
        QTRY_VERIFY(!page(scene));
        QVERIFY(store.hasPendingChanges());
        QVERIFY(open(scene));
        QVERIFY(shown(scene, "pendingChangesBar"));

        QVERIFY(clickOn(scene, "applyButton"));
        QTRY_VERIFY(!shown(scene, "pendingChangesBar"));
        // The applied tick is read back from the primary file, and the mirror must match it byte
        // for byte.
        const std::optional<State> onDisk = State::decode(readFile(OrchestrationBundles::primary()));
        QVERIFY(onDisk && onDisk->workflows[0].lanes[0].steps[1].done);
        QCOMPARE(readFile(OrchestrationBundles::mirror()), readFile(OrchestrationBundles::primary()));

        QVERIFY(clickOn(scene, "orchestrationCloseButton"));
        QTRY_VERIFY(!scene.root()->property("orchestrationOpen").toBool());
        // Closing with the button still writes no profile when none exists.
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));
    }

    void aSecondShowingReadsNothingAndTabsStartAfresh()
    {
        Rig rig(true);
        QVERIFY_SCENE(*rig.scene);
        QmlScene &scene = *rig.scene;
        WorkflowStateStore &store = rig.store;
        QVERIFY(open(scene));
        QVERIFY(showTab(scene, "workflows"));
        // The second row picks the second workflow; after leaving and returning to the tab, the
        // detail is back on the first one.
        QVERIFY(clickOn(scene, "workflowRow1"));
        QTRY_COMPARE(textOf(scene, "detailName"), QStringLiteral("Nightly training"));
        QVERIFY(showTab(scene, "training"));
        QVERIFY(showTab(scene, "workflows"));
        QCOMPARE(textOf(scene, "detailName"), QStringLiteral("Onboarding"));

        // Another program changes the file; the open store keeps its document.
        State changed = OrchestrationBundles::seed();
        changed.workflows.removeFirst();
        writeFile(OrchestrationBundles::primary(), changed.encode());
        // Removed so that its return proves this showing saved the profile.
        QFile::remove(ProfileStore::profilePath());
        QVERIFY(clickOn(scene, "orchestrationCloseButton"));
        QTRY_VERIFY(!page(scene));
        QVERIFY(open(scene));
        // The reopened page starts on the agents tab, not on workflows where it was left.
        QCOMPARE(page(scene)->property("pageState").value<QObject *>()->property("selectedTab").toString(),
                 QStringLiteral("agents"));
        QCOMPARE(store.current().workflows.size(), 2);
        // Every showing saves the profile again.
        QTRY_VERIFY(QFileInfo::exists(ProfileStore::profilePath()));
    }

    void aBlankDocumentAndAHugeLaneStayUsable()
    {
        // With no seed the document starts empty, so every tab shows its empty state.
        m_bundles.useNoSeed();
        Rig rig(false);
        QVERIFY_SCENE(*rig.scene);
        QmlScene &scene = *rig.scene;
        WorkflowStateStore &store = rig.store;
        QVERIFY(open(scene));
        QCOMPARE(textsOf(page(scene), "agentSteps"), QStringList(6, "no workflow steps yet"));
        QVERIFY(showTab(scene, "training"));
        QVERIFY(shown(scene, "trainingEmptyState"));
        QCOMPARE(textOf(scene, "trainingEmptyTitle"), QStringLiteral("No real-environment bindings yet"));
        QCOMPARE(textOf(scene, "trainingEmptyHint"),
                 QStringLiteral("Open the WORKFLOWS tab and bind a step to a launchd agent, daemon config, or soul section."));
        QVERIFY(textsOf(page(scene), "sectionHeader").isEmpty());
        QVERIFY(showTab(scene, "workflows"));
        QCOMPARE(textOf(scene, "workflowEmptyTitle"), QStringLiteral("Pick a workflow"));
        QCOMPARE(textOf(scene, "workflowEmptyHint"),
                 QStringLiteral("Choose a workflow from the left to see its lanes and steps."));

        // Two thousand steps in one lane, long texts and a long bound path.
        QList<State::Step> steps;
        // Every step uses agent builder, every odd-numbered one is done, and all are bound to the
        // same long config path with 200 'p's in it.
        for (int i = 0; i < 2000; ++i)
            steps << Docs::step(QStringLiteral("s%1").arg(i), "builder", i % 2 == 1,
                                Binding::configFile("/very/long/" + QString(200, 'p') + "/daemon.json"));
        // The first step gets a 400-character title and a 1000-character description.
        steps[0].title = QString(400, 'T');
        steps[0].desc = QStringLiteral("word ").repeated(200);
        store.updateDraft([&](State &draft) {
            draft = Docs::document({Docs::workflow("big", QString(300, 'N'), {Docs::lane("l", "Long", steps)})});
        });
        // The whole draft is replaced by one workflow with a 300-character name, then applied.
        store.apply();
        // The pick was made on showing, when there was nothing to pick.
        QCOMPARE(textOf(scene, "workflowEmptyTitle"), QStringLiteral("Pick a workflow"));
        // Retried until the row appears, then clicked once.
        QTRY_VERIFY(clickOn(scene, "workflowRow0"));
        QTRY_COMPARE(textOf(scene, "detailName"), QString(300, 'N'));
        QQuickItem *strip = shown(scene, "laneStrip");
        QVERIFY(strip);
        // The strip must be wider than 2000 × 220 = 440000.
        QVERIFY(strip->property("contentWidth").toDouble() > 2000 * 220);
        QTRY_VERIFY(shown(scene, "stepTitle"));
        QQuickItem *title = shown(scene, "stepTitle");
        // However long the texts, the title stays at two lines and the description at three.
        QCOMPARE(title->property("lineCount").toInt(), 2);
        QCOMPARE(shown(scene, "stepDesc")->property("lineCount").toInt(), 3);
        // Times the three tab switches below.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(showTab(scene, "agents"));
        // Index 4 is builder in roster order, the agent of all 2000 steps.
        QCOMPARE(textsOf(page(scene), "agentSteps").at(4), QStringLiteral("2000 steps"));
        QVERIFY(showTab(scene, "training"));
        // All 2000 bindings are config files, so one section holds them all.
        QCOMPARE(textsOf(page(scene), "sectionHeader"), QStringList{"DAEMON CONFIGS  ·  2000"});
        QQuickItem *path = shown(scene, "bindingPrimary");
        // The long path stays on one elided line.
        QCOMPARE(path->property("lineCount").toInt(), 1);
        QVERIFY(path->property("truncated").toBool());
        QVERIFY(showTab(scene, "workflows"));
        const qint64 switching = timer.elapsed();
        qInfo("three tab switches over 2000 bound steps: %lld ms", switching);
        // Well under a second on a quiet machine; the bound allows a loaded one.
        QVERIFY2(switching < 10000, qPrintable(QString::number(switching)));

        // The training tab makes only the cards in sight; the last one is
        // reached by scrolling, from the keyboard too.
        QVERIFY(showTab(scene, "training"));
        // Fewer than a hundred cards exist at once; the first card is the first step's, and the
        // last step's card is not made yet.
        QStringList titles = textsOf(page(scene), "bindingStepTitle");
        QVERIFY(!titles.isEmpty());
        QVERIFY2(titles.size() < 100, qPrintable(QString::number(titles.size())));
        QCOMPARE(titles.first(), QString(400, 'T'));
        QVERIFY(!titles.contains("Title of s1999"));
        QQuickItem *list = shown(scene, "bindingList");
        QVERIFY(list);
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window(), 20000));
        // The list needs focus, in an active window, for End and Home to scroll it.
        list->forceActiveFocus();
        QTRY_VERIFY(list->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_End);
        // After End the last card is made while the number of made cards stays under a hundred.
        QTRY_VERIFY(textsOf(page(scene), "bindingStepTitle").contains("Title of s1999"));
        QVERIFY(textsOf(page(scene), "bindingStepTitle").size() < 100);
        QTest::keyClick(&scene.window(), Qt::Key_Home);
        // Home brings the list back to its top, where the section header shows again.
        QTRY_COMPARE(textsOf(page(scene), "sectionHeader"), QStringList{"DAEMON CONFIGS  ·  2000"});
    }
};

DZ_TEST(OrchestrationPageViewTest)
#include "tst_OrchestrationPage.moc"
