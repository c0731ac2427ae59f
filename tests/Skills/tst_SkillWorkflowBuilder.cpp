/*
 * Tests SkillWorkflowBuilderController wired to BuilderRig's registry, workflow store and chat
 * engine. Each test starts with the workflows file removed and a fresh rig; WorkflowSouls lasts
 * for the whole case. A builder gets its registry, store and chat before appear(). Chain edits
 * rebuild the edges as a single chain with fresh upper-case UUIDs and write the workflow to the
 * store and file. Renames stay in the working copy until a chain edit or a save. Runs go through
 * the chat engine, either offline or against a loopback model server, and write nothing to the
 * file.
 */
#include "BuilderRig.h"
#include "support/TestMain.h"

#include "Skills/SkillWorkflowBuilderController.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;
using Controller = SkillWorkflowBuilderController;

// Upper-case hex UUID in 8-4-4-4-12 groups, the form used for workflow, node and edge ids.
const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
// The sentence that ends every offline step's placeholder output.
const QString connectTail = QStringLiteral(". Connect a model lane to run this step live.");

// A workflow with only an id and name; all other fields are empty.
SkillWorkflow storedWorkflow(const QString &id, const QString &name)
{
    return {id, name, QString(), {}, {}};
}

QStringList nodeTitles(const SkillWorkflow &workflow)
{
    QStringList list;
    for (const SkillNode &node : workflow.nodes)
        list << node.title;
    return list;
}

QList<double> nodeYs(const SkillWorkflow &workflow)
{
    QList<double> list;
    for (const SkillNode &node : workflow.nodes)
        list << node.y;
    return list;
}

QStringList edgeIDs(const SkillWorkflow &workflow)
{
    QStringList list;
    for (const SkillEdge &edge : workflow.edges)
        list << edge.id;
    return list;
}

// Every edge links node i to node i + 1, and every id is a fresh upper-case UUID.
void verifyChained(const SkillWorkflow &workflow)
{
    // n nodes need n - 1 edges. The max keeps an empty workflow at zero rather than -1.
    QCOMPARE(workflow.edges.size(), std::max<qsizetype>(0, workflow.nodes.size() - 1));
    for (qsizetype index = 0; index < workflow.edges.size(); ++index) {
        QCOMPARE(workflow.edges.at(index).fromNodeID, workflow.nodes.at(index).id);
        QCOMPARE(workflow.edges.at(index).toNodeID, workflow.nodes.at(index + 1).id);
        QVERIFY2(upperUuid.match(workflow.edges.at(index).id).hasMatch(), qPrintable(workflow.edges.at(index).id));
    }
    for (const SkillNode &node : workflow.nodes) {
        QVERIFY2(upperUuid.match(node.id).hasMatch(), qPrintable(node.id));
        // Every node sits at x = 0: the chain is one column.
        QCOMPARE(node.x, 0.0);
    }
}

// Lists each pill's name, with "*" added to the selected one, for example {"Launch*", "Pricing"}.
QStringList pillNames(const Controller &controller)
{
    QStringList names;
    for (const QVariant &pill : controller.pills())
        names << pill.toMap().value("name").toString() + (pill.toMap().value("selected").toBool() ? "*" : "");
    return names;
}

// Formats each result as "live " or "offline ", then heading, ": " and output, so one comparison
// checks both the path a step took and its text.
QStringList resultLines(const Controller &controller)
{
    QStringList lines;
    for (const QVariant &value : controller.runResultsValue()) {
        const QVariantMap result = value.toMap();
        lines << (result.value("viaLLM").toBool() ? "live " : "offline ") + result.value("heading").toString() + ": "
                     + result.value("output").toString();
    }
    return lines;
}

} // namespace

// The workflow builder's controller over the real store, registry and chat
// engine: the chain edits, the builder's states and a run.
class SkillWorkflowBuilderTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WorkflowSouls> m_souls;
    // Replaced in init() for each test. The builder holds pointers into it.
    std::unique_ptr<BuilderRig> rig;
    std::unique_ptr<Controller> builder;

    // Registry, store and chat must be set before appear(), which loads and shows the store.
    void makeBuilder()
    {
        builder = std::make_unique<Controller>();
        builder->setRegistry(&rig->registry);
        builder->setStore(&rig->store);
        builder->setChat(&rig->chat);
        builder->appear();
    }
    // Loads from disk first so the upserts go into a loaded document. Each name gets a new UUID.
    void storeWorkflows(const QStringList &names)
    {
        rig->store.loadFromDisk();
        for (const QString &name : names)
            rig->store.upsert(storedWorkflow(SkillWorkflow::newID(), name));
    }
    // Dereferences without a check: only valid while the builder has a workflow open.
    const SkillWorkflow &editing() const { return *builder->editing(); }
    // A missing workflow becomes a default one, so a comparison fails instead of dereferencing an
    // empty optional.
    SkillWorkflow stored(const QString &id) const { return rig->store.workflow(id).value_or(SkillWorkflow()); }

private slots:
    void initTestCase() { m_souls = std::make_unique<WorkflowSouls>(); }
    void cleanupTestCase() { m_souls.reset(); }
    // The file goes before the rig is built, so the new store starts empty.
    void init()
    {
        BuilderRig::removeWorkflowsFile();
        rig = std::make_unique<BuilderRig>();
    }
    // The builder is reset first because it points into the rig.
    void cleanup()
    {
        builder.reset();
        rig.reset();
    }

    // A drop with nothing stored first creates "New workflow", then adds the node. That makes two
    // store writes, and the file matches the store afterwards.
    void dropOnEmptyStoreMakesAWorkflowFirst()
    {
        makeBuilder();
        QVERIFY(rig->store.isLoaded());
        QVERIFY(rig->store.doc().workflows.isEmpty());
        QSignalSpy writes(&rig->store, &SkillWorkflowStore::docChanged);

        builder->handleDrop("agent:designer");

        QCOMPARE(writes.size(), 2);
        QCOMPARE(rig->store.doc().workflows.size(), 1);
        const SkillWorkflow workflow = rig->store.doc().workflows.first();
        QCOMPARE(workflow.name, "New workflow");
        QVERIFY(upperUuid.match(workflow.id).hasMatch());
        QCOMPARE(workflow.nodes.size(), 1);
        const SkillNode node = workflow.nodes.first();
        QCOMPARE(node.skillID, "agent:designer");
        QCOMPARE(node.agentID, "designer");
        QCOMPARE(node.title, "Designer");
        QCOMPARE(node.position(), QPointF(0, 0));
        QVERIFY(workflow.edges.isEmpty());
        QCOMPARE(editing(), workflow);
        QCOMPARE(BuilderRig::docOnDisk()->workflows, QList<SkillWorkflow>{workflow});
    }

    // Nodes stack 120 apart: y = 0, 120, 240.
    void chainEditsRechainAndStore()
    {
        storeWorkflows({"Launch"});
        makeBuilder();
        for (const char *agent : {"designer", "lex", "reviewer"})
            builder->appendAgent(agent);
        QCOMPARE(nodeTitles(editing()), (QStringList{"Designer", "Lex", "Reviewer"}));
        QCOMPARE(nodeYs(editing()), (QList<double>{0, 120, 240}));
        verifyChained(editing());
        QCOMPARE(stored(editing().id), editing());

        // Third up: 1, 3, 2 with fresh links.
        const QStringList before = edgeIDs(editing());
        // Moving the third node up reorders the nodes, recomputes every y and replaces every edge,
        // so no old edge id survives.
        builder->move(editing().nodes.at(2).id, -1);
        QCOMPARE(nodeTitles(editing()), (QStringList{"Designer", "Reviewer", "Lex"}));
        QCOMPARE(nodeYs(editing()), (QList<double>{0, 120, 240}));
        verifyChained(editing());
        for (const QString &id : edgeIDs(editing()))
            QVERIFY(!before.contains(id));
        QCOMPARE(stored(editing().id), editing());

        // Moves off either end, and of a node not in the chain, change nothing.
        QSignalSpy writes(&rig->store, &SkillWorkflowStore::docChanged);
        const SkillWorkflow unmoved = editing();
        builder->move(unmoved.nodes.first().id, -1);
        builder->move(unmoved.nodes.last().id, +1);
        builder->move("NOT-IN-THE-CHAIN", +1);
        QCOMPARE(editing(), unmoved);
        QCOMPARE(writes.size(), 0);

        // Removing the middle leaves two nodes and one new link.
        const QStringList earlier = edgeIDs(editing());
        builder->remove(editing().nodes.at(1).id);
        QCOMPARE(nodeTitles(editing()), (QStringList{"Designer", "Lex"}));
        QCOMPARE(nodeYs(editing()), (QList<double>{0, 120}));
        verifyChained(editing());
        QVERIFY(!earlier.contains(edgeIDs(editing()).first()));

        // Removing an unknown node re-chains and stores all the same.
        const QString link = edgeIDs(editing()).first();
        builder->remove("NOT-IN-THE-CHAIN");
        // Two writes: removing the middle node and removing the unknown one. The unknown removal
        // still stores, with a new edge id over the same nodes.
        QCOMPARE(writes.size(), 2);
        QVERIFY(edgeIDs(editing()).first() != link);

        // Removing every node keeps the workflow, empty.
        builder->remove(editing().nodes.at(0).id);
        builder->remove(editing().nodes.at(0).id);
        QVERIFY(editing().nodes.isEmpty());
        QVERIFY(editing().edges.isEmpty());
        QCOMPARE(stored(editing().id).name, "Launch");
        QVERIFY(stored(editing().id).nodes.isEmpty());
        QVERIFY(!builder->chainHasSteps());
        QCOMPARE(BuilderRig::docOnDisk()->workflows.size(), 1);
    }

    // "agent:" followed by an id makes an agent step titled with the agent's display name. Any
    // other text is a skill id whose agent is the text before the first full stop, with leading
    // stops skipped. With no full stop, the agent is the whole text; with nothing left, it is
    // "unknown". A known skill takes its registry title; any other text becomes its own title. A
    // leading space stops "agent:" from being seen.
    void droppedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("skillID");
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("title");

        QTest::newRow("agent") << "agent:lex" << "agent:lex" << "lex" << "Lex";
        QTest::newRow("known skill") << "designer.hero-layout" << "designer.hero-layout" << "designer" << "Hero layout";
        QTest::newRow("unknown skill") << "designer.mood-board" << "designer.mood-board" << "designer"
                                       << "designer.mood-board";
        QTest::newRow("leading full stops") << "..studio.x" << "..studio.x" << "studio" << "..studio.x";
        QTest::newRow("only full stops") << "..." << "..." << "unknown" << "...";
        QTest::newRow("space before agent:") << " agent:designer" << " agent:designer" << " agent:designer"
                                             << " agent:designer";
        QTest::newRow("agent: alone") << "agent:" << "agent:" << "" << "";
        QTest::newRow("unknown agent") << "agent:data-designer" << "agent:data-designer" << "data-designer"
                                       << "Data-Designer";
        QTest::newRow("id with colon and spaces") << "agent:ré vi:ew" << "agent:ré vi:ew" << "ré vi:ew" << "Ré Vi:Ew";
        QTest::newRow("empty") << "" << "" << "unknown" << "";
        QTest::newRow("newlines and emoji") << "🎨\n.\nplan" << "🎨\n.\nplan" << "🎨\n" << "🎨\n.\nplan";
        const QString megabyte(1 << 20, QLatin1Char('x'));
        QTest::newRow("a megabyte") << megabyte << megabyte << megabyte << megabyte;
    }
    void droppedTexts()
    {
        QFETCH(QString, text);
        storeWorkflows({"Launch"});
        makeBuilder();
        builder->appendAgent("designer");
        builder->handleDrop(text);
        QCOMPARE(editing().nodes.size(), 2);
        const SkillNode node = editing().nodes.last();
        QTEST(node.skillID, "skillID");
        QTEST(node.agentID, "agentID");
        QTEST(node.title, "title");
        // Dropped after one existing node, so it lands at the second row, y = 120.
        QCOMPARE(node.y, 120.0);
        verifyChained(editing());
        QCOMPARE(stored(editing().id), editing());
    }

    // With no workflows stored, nothing is open. Every action does nothing, and none of them
    // writes to the store.
    void emptyStoreState()
    {
        makeBuilder();
        QVERIFY(!builder->hasEditing());
        QVERIFY(builder->pills().isEmpty());
        QVERIFY(!builder->property("canSave").toBool());
        QVERIFY(!builder->canRun());
        QVERIFY(!builder->property("canDelete").toBool());
        QSignalSpy writes(&rig->store, &SkillWorkflowStore::docChanged);
        builder->rename("Typed");
        builder->persist();
        builder->deleteCurrent();
        builder->runWorkflow();
        builder->move("X", 1);
        builder->remove("X");
        QCOMPARE(builder->name(), QString());
        QVERIFY(!builder->running());
        QVERIFY(!builder->savedFlash());
        QCOMPARE(writes.size(), 0);
    }

    void newWorkflowsAndChoosing()
    {
        storeWorkflows({"Launch", "Pricing"});
        // Replacing the rig after writing leaves the store unloaded, so the builder has to load
        // it. The first workflow comes up selected.
        rig = std::make_unique<BuilderRig>(); // a store not yet loaded: shown, the builder loads it
        makeBuilder();
        QCOMPARE(pillNames(*builder), (QStringList{"Launch*", "Pricing"}));
        QVERIFY(!builder->chainHasSteps());
        QVERIFY(!builder->canRun());

        // Each new workflow is appended, selected and written to the file. Two in a row get
        // different ids.
        builder->newWorkflow();
        QCOMPARE(pillNames(*builder), (QStringList{"Launch", "Pricing", "New workflow*"}));
        QCOMPARE(BuilderRig::docOnDisk()->workflows.last(), editing());
        const QString first = editing().id;
        builder->newWorkflow();
        QCOMPARE(pillNames(*builder), (QStringList{"Launch", "Pricing", "New workflow", "New workflow*"}));
        QVERIFY(editing().id != first);
        QVERIFY(upperUuid.match(editing().id).hasMatch());

        // A rename lives in the working copy until a chain edit or Save stores it.
        const QString launch = rig->store.doc().workflows.first().id;
        const QString pricing = rig->store.doc().workflows.at(1).id;
        builder->choose(launch);
        builder->setGoal("a landing page");
        QSignalSpy writes(&rig->store, &SkillWorkflowStore::docChanged);
        builder->rename("Launch v2");
        QCOMPARE(builder->name(), "Launch v2");
        // Choosing away and back drops the unsaved rename. The goal belongs to the builder, not
        // the workflow, so it survives.
        builder->choose(pricing);
        builder->choose(launch);
        QCOMPARE(builder->name(), "Launch");
        QCOMPARE(writes.size(), 0);
        QCOMPARE(builder->goal(), "a landing page");

        builder->rename("Launch v3");
        builder->appendAgent("designer");
        QCOMPARE(stored(launch).name, "Launch v3");
        QCOMPARE(BuilderRig::docOnDisk()->workflows.first().name, "Launch v3");

        // The name is stored as typed, even at 5000 characters with a line break.
        const QString longName = QString(5000, QLatin1Char('n')) + "\nsecond line";
        builder->rename(longName);
        builder->persist();
        QCOMPARE(stored(launch).name, longName);
        QCOMPARE(BuilderRig::docOnDisk()->workflows.first().name, longName);
    }

    // After a delete, the first remaining workflow is selected: deleting B selects A, then
    // deleting A selects C.
    void deletingPicksTheFirstRemaining()
    {
        storeWorkflows({"A", "B", "C"});
        makeBuilder();
        builder->choose(rig->store.doc().workflows.at(1).id);
        builder->deleteCurrent();
        QCOMPARE(pillNames(*builder), (QStringList{"A*", "C"}));
        builder->deleteCurrent();
        QCOMPARE(pillNames(*builder), (QStringList{"C*"}));
        builder->deleteCurrent();
        QVERIFY(!builder->hasEditing());
        QVERIFY(builder->pills().isEmpty());
        QVERIFY(BuilderRig::docOnDisk()->workflows.isEmpty());
    }

    void failedWritesDoNotStopEditing()
    {
        // A folder put where the file belongs after the store has loaded: every
        // write fails. (One there at load is kept aside and the store starts anew.)
        makeBuilder();
        BuilderRig::removeWorkflowsFile();
        // A folder at the file's path makes every later write fail. The store records the error,
        // and the in-memory chain still changes. The folder is removed at the end so it does not
        // break the next test's setup.
        QVERIFY(QDir().mkpath(BuilderRig::workflowsPath()));
        builder->appendAgent("designer");
        builder->appendAgent("lex");
        QVERIFY(rig->store.lastError());
        QCOMPARE(nodeTitles(editing()), (QStringList{"Designer", "Lex"}));
        builder->remove(editing().nodes.first().id);
        QCOMPARE(nodeTitles(editing()), QStringList{"Lex"});
        QVERIFY(QDir(BuilderRig::workflowsPath()).removeRecursively());
    }

    void headerTexts()
    {
        makeBuilder();
        // With an agent active, the header uses that agent's display name. An agent with no
        // standard colour takes the dark palette's textSecondary.
        QCOMPARE(builder->headerText(), "drag skills to build a chain");
        builder->setActiveAgent("designer");
        QCOMPARE(builder->headerText(), "Designer's capabilities — drag to build a chain");
        QCOMPARE(builder->headerAccent(), QColor::fromRgbF(0.02f, 0.71f, 0.83f));
        builder->setActiveAgent("data-designer");
        QCOMPARE(builder->headerText(), "Data-Designer's capabilities — drag to build a chain");
        QCOMPARE(builder->headerAccent(), Colours::shared().dark()->textSecondary);
    }

    // Cards are numbered from 1. The first card cannot move up and the last cannot move down. zeta
    // has no standard colour, so it gets the dark textSecondary.
    void stepCards()
    {
        storeWorkflows({"A"});
        makeBuilder();
        builder->appendAgent("designer");
        builder->appendAgent("zeta");
        const QVariantList cards = builder->steps();
        QCOMPARE(cards.size(), 2);
        const QVariantMap first = cards.at(0).toMap();
        const QVariantMap last = cards.at(1).toMap();
        QCOMPARE(first.value("number").toInt(), 1);
        QCOMPARE(first.value("agentTitle").toString(), "Designer");
        QCOMPARE(first.value("canMoveUp").toBool(), false);
        QCOMPARE(first.value("canMoveDown").toBool(), true);
        QCOMPARE(last.value("agentTitle").toString(), "Zeta");
        QCOMPARE(last.value("accent").value<QColor>(), Colours::shared().dark()->textSecondary);
        QCOMPARE(last.value("canMoveDown").toBool(), false);
    }

    // No model lane: every step offline with the engine's placeholder, in node order.
    void runWithoutALane()
    {
        // The goal is trimmed before it reaches the output: "  a pricing page " becomes "for a
        // pricing page". A step's heading is "<agent name> · <step title>".
        storeWorkflows({"Launch", "Other"});
        makeBuilder();
        builder->appendAgent("designer");
        builder->appendAgent("reviewer");
        builder->appendSkill("lex.research");
        QVERIFY(builder->canRun());
        builder->setGoal("  a pricing page ");
        QSignalSpy running(builder.get(), &Controller::runningChanged);

        // While running, results are cleared, the heading reads "Producing…" and canRun is false.
        // runningChanged fires twice: once at the start and once at the end.
        builder->runWorkflow();
        QVERIFY(builder->running());
        QVERIFY(builder->showResults());
        QVERIFY(!builder->canRun());
        QCOMPARE(builder->resultsHeading(), "Producing…");
        QVERIFY(builder->runResults().isEmpty());
        builder->runWorkflow(); // a second Return is ignored
        QTRY_VERIFY_WITH_TIMEOUT(!builder->running(), 20000);
        QCOMPARE(running.size(), 2);

        QCOMPARE(resultLines(*builder),
                 (QStringList{"offline Designer · Designer: Designer (agent) would handle “Designer” for a pricing page"
                                  + connectTail,
                              "offline Reviewer · Reviewer: Reviewer (agent) would handle “Reviewer” for a pricing page"
                                  + connectTail,
                              "offline Lex · Research: Lex (agent) would handle “Research” for a pricing page"
                                  + connectTail}));
        QCOMPARE(builder->resultsHeading(), "Result");

        // Results belong to the run, not the workflow shown; the next run empties them first.
        builder->choose(rig->store.doc().workflows.at(1).id);
        // Results stay when another workflow is chosen. canRun is false here because "Other" has
        // no steps.
        QCOMPARE(builder->runResults().size(), 3);
        QVERIFY(!builder->canRun());
        builder->choose(rig->store.doc().workflows.at(0).id);
        // With an empty goal, the text says "for this workflow". Starting the run clears the
        // earlier results at once.
        builder->setGoal(QString());
        builder->runWorkflow();
        QVERIFY(builder->runResults().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!builder->running(), 20000);
        QVERIFY(resultLines(*builder).first().endsWith("for this workflow" + connectTail));

        // Nothing of a run reaches the file.
        QCOMPARE(BuilderRig::docOnDisk()->workflows, rig->store.doc().workflows);
    }

    // The loopback server lists one model and answers the generate calls in order: the first reply
    // goes to the first step, the second to the next. The prompt carries the goal after "WORKFLOW
    // GOAL: ".
    void runWithALoopbackModel()
    {
        LoopbackOllama ollama;
        ollama.listModel(rig->catalog, "small:3b");
        ollama.server.on("POST", "/api/generate")
            .respond(200, LoopbackOllama::reply("Three screens."))
            .respond(200, LoopbackOllama::reply("Tight copy."));
        storeWorkflows({"Launch"});
        makeBuilder();
        builder->appendAgent("designer");
        builder->appendAgent("lex");
        builder->setGoal("a landing page");
        builder->runWorkflow();
        QTRY_VERIFY_WITH_TIMEOUT(!builder->running(), 20000);
        QCOMPARE(resultLines(*builder),
                 (QStringList{"live Designer · Designer: Three screens.", "live Lex · Lex: Tight copy."}));
        const QList<FakeHttpServer::Request> asked = ollama.server.requestsTo("/api/generate");
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked.at(0).json().value("prompt").toString().contains("WORKFLOW GOAL: a landing page"));
    }

    // The builder goes while its chain runs: the results go with it.
    void leavingDuringARun()
    {
        // The reply is held back 400 ms, so the builder is destroyed while its request is still
        // open. The wait until no request is open, plus a short pause, lets any late callback run.
        LoopbackOllama ollama;
        ollama.listModel(rig->catalog, "small:3b");
        ollama.server.on("POST", "/api/generate").respond(200, LoopbackOllama::reply("Late.")).after(400ms);
        storeWorkflows({"Launch", "Other"});
        makeBuilder();
        builder->appendAgent("designer");
        builder->setGoal("g");
        builder->runWorkflow();
        QVERIFY(ollama.server.waitForRequests(1, 10s));
        builder.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ollama.server.openRequests(), 0, 10000);
        QTest::qWait(100);

        // A new builder shows nothing from the old run: no goal, not running, no results.
        makeBuilder();
        QCOMPARE(pillNames(*builder), (QStringList{"Launch*", "Other"}));
        QCOMPARE(builder->goal(), QString());
        QVERIFY(!builder->running());
        QVERIFY(builder->runResults().isEmpty());
    }

    // Each save schedules its own reset: the badge goes 1.4 s after the first of two.
    void savedFlashFollowsTheFirstSave()
    {
        // The second save, one second in, does not extend the badge. It still clears about 1.4 s
        // after the first save, and the window of 1390 to 2300 ms allows for timer slack.
        storeWorkflows({"Launch"});
        makeBuilder();
        QElapsedTimer clock;
        clock.start();
        builder->persist();
        QVERIFY(builder->savedFlash());
        QTest::qWait(1000);
        QVERIFY(builder->savedFlash());
        builder->persist();
        QTRY_VERIFY_WITH_TIMEOUT(!builder->savedFlash(), 10000);
        const qint64 gone = clock.elapsed();
        QVERIFY2(gone >= 1390 && gone < 2300, qPrintable(QString::number(gone)));
    }
};

DZ_TEST(SkillWorkflowBuilderTest)

#include "tst_SkillWorkflowBuilder.moc"
