/*
 * Tests a dashboard model and the QML view built on it, using soul documents written into a
 * temporary resource bundle. The helpers build JSON steps, lanes and workflows, and fixtureBundle
 * writes them to disk once. Each test class points ResourceBundle at that bundle in initTestCase
 * and clears the root in cleanupTestCase. The model tests check derived numbers, gap and priority
 * styling, expansion and load states, with soulWith building SoulData in memory for the arithmetic
 * cases. The view tests load SoulDashboardView into a QmlScene and find items by objectName to
 * check text, visibility, taps, the drift sheet and scrolling.
 */
#include "DriftFixture.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulDashboardModel.h"
#include "Souls/SoulsQmlTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every step gets a title and desc made from its id, e.g. "flow" gives "Step flow" and "Does
// flow".
QJsonObject step(const QString &id, bool done = false, const QJsonObject &extra = {})
{
    QJsonObject object{{"id", id}, {"title", "Step " + id}, {"desc", "Does " + id}, {"done", done}};
    // Keys in extra are inserted after the defaults, so they replace them; this is how "states"
    // gets the title "<b>States</b>" instead of "Step states".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QJsonObject lane(const QString &id, const QJsonArray &steps, bool locked = true)
{
    // The name is the id upper-cased, e.g. "plan" gives "PLAN". Lanes are locked unless false is
    // passed, and the dashboard shows only unlocked lanes as editable.
    return {{"id", id}, {"name", id.toUpper()}, {"zoruviz_locked", locked}, {"steps", steps}};
}

QByteArray document(const QJsonArray &lanes, const QString &name = "Designer Flow")
{
    const QJsonObject workflow{{"id", "wf"}, {"name", name}, {"subtitle", "From brief to ship"}, {"lanes", lanes}};
    // A second workflow follows the real one. The dashboard tests expect the title, subtitle and
    // lanes of the first workflow only, so nothing from "Ignored" may appear.
    const QJsonObject ignored{{"id", "wf2"}, {"name", "Ignored"}, {"subtitle", ""}, {"lanes", QJsonArray{}}};
    return QJsonDocument(QJsonObject{{"workflows", QJsonArray{workflow, ignored}}}).toJson();
}

// One done step of eight, every gap kind, details on one card, a step id
// shared by two lanes, an editable lane and a lane without steps.
QByteArray designerDocument()
{
    // Only "brief" gets these details, so it is the one card that shows an expand hint. The quotes
    // and markup are there to be shown as plain text.
    const QJsonObject details{{"screen", "The canvas"}, {"dialogue", "\"Who is it for?\""}, {"logic", "<i>one</i> question"}};
    return document({
        lane("plan",
             {step("brief", true, details), step("flow", false, {{"gap", "critical"}, {"gapNote", "No flow yet"}}),
              step("tokens", false, {{"gap", "question"}, {"role", "role3"}}),
              step("shared", false, {{"gap", "idea"}, {"priority", "Mandatory"}})}),
        lane("build",
             {step("layout", false, {{"gap", "missing"}, {"role", "role2"}}), step("shared"),
              step("states", false, {{"title", "<b>States</b>"}}), step("ship")},
             false),
        lane("later", {}),
    });
}

// A bundle of fixture documents with the real icon set, made once and
// removed when the program exits.
QTemporaryDir &fixtureBundle()
{
    // The static QTemporaryDir lives until the program exits and removes its folder then.
    static QTemporaryDir bundle;
    // The static lambda runs on the first call only, so every later call returns the same filled
    // bundle without writing again.
    static const bool filled = [] {
        const QDir icons(ResourceBundle::path("Icons"));
        QDir().mkpath(bundle.filePath("Icons"));
        // The icons are copied from the bundle as it is found before any test moves the root, so
        // the view can still draw them under the fixture root.
        for (const QString &name : icons.entryList({"*.svg"}, QDir::Files))
            QFile::copy(icons.filePath(name), bundle.filePath("Icons/" + name));
        writeFile(bundle.filePath("Souls/designer.soul.json"), designerDocument());
        // An empty workflow list still decodes; emptyWorkflowList checks the fallbacks shown for
        // it.
        writeFile(bundle.filePath("Souls/empty.soul.json"), "{\"workflows\": []}");
        QJsonArray many;
        // 500 steps in one lane make a row far wider than the 1000-pixel scene, which
        // aLongLaneScrollsInItsOwnRow relies on.
        for (int i = 0; i < 500; ++i)
            many.append(step("w" + QString::number(i)));
        writeFile(bundle.filePath("Souls/wide.soul.json"), document({lane("wide", many)}));
        return true;
    }();
    Q_UNUSED(filled);
    return bundle;
}

QString soulFile(const QString &agentID)
{
    // The tests write or remove files at this path to change what loadSoul finds for an agent id.
    return fixtureBundle().filePath("Souls/" + agentID + ".soul.json");
}

SoulData soulWith(int done, int total)
{
    // Only the first done steps are marked done, e.g. soulWith(1, 3) gives step "0" done and steps
    // "1" and "2" open.
    SoulLane lane{"l", "L", true, {}};
    for (int i = 0; i < total; ++i) {
        SoulStep step;
        step.id = QString::number(i);
        step.done = i < done;
        lane.steps.append(step);
    }
    // The workflow list holds one workflow, and the second member is left empty.
    return SoulData{{SoulWorkflow{"wf", "W", "", {lane}}}, {}};
}

} // namespace

// The rules behind the dashboard, over fixture documents in the bundle.
class SoulDashboardModelTest : public QObject
{
    Q_OBJECT

private slots:
    // The root must be set before any model loads, so that "Souls/<id>.soul.json" resolves inside
    // the fixture bundle.
    void initTestCase() { ResourceBundle::setRoot(fixtureBundle().path()); }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void readiness_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("percent");
        // The percent rounds halves up: 1 of 8 is 12.5 and gives 13, and 3 of 8 is 37.5 and gives
        // 38. 2 of 3 is 66.7 and gives 67. Zero steps gives 0 rather than a division by zero.
        QTest::newRow("1 of 8 rounds 12.5 up") << 1 << 8 << qint64(13);
        QTest::newRow("3 of 8 rounds 37.5 up") << 3 << 8 << qint64(38);
        QTest::newRow("2 of 3") << 2 << 3 << qint64(67);
        QTest::newRow("none done") << 0 << 5 << qint64(0);
        QTest::newRow("no steps") << 0 << 0 << qint64(0);
        QTest::newRow("all done") << 4 << 4 << qint64(100);
    }

    void readiness()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, percent);
        // The whole Readiness value is compared, so done and total must come back unchanged next
        // to the percent.
        QCOMPARE(SoulDashboardModel::readiness(soulWith(done, total)),
                 (SoulDashboardModel::Readiness{done, total, percent}));
    }

    void headerAndLanesOfTheFirstWorkflow()
    {
        SoulDashboardModel model;
        model.setAgentID("designer");
        // Setting the id alone does not load anything, and the state reads "loading" until
        // loadSoul runs.
        QCOMPARE(model.displayState(), QStringLiteral("loading"));
        model.loadSoul();

        QCOMPARE(model.displayState(), QStringLiteral("loaded"));
        // The initial is "D" here and for the "empty" agent too, so it does not follow the agent
        // id's first letter.
        QCOMPARE(model.initial(), QStringLiteral("D"));
        QCOMPARE(model.title(), QStringLiteral("Designer Flow"));
        QCOMPARE(model.subtitle(), QStringLiteral("From brief to ship"));
        // Readiness counts steps over all lanes: 4 + 4 + 0 = 8 steps, one of them done, so 12.5%
        // rounds to 13%. The id "shared" appears in two lanes and is counted twice.
        QCOMPARE(model.readinessText(), QStringLiteral("13% READY"));
        QCOMPARE(model.skillsText(), QStringLiteral("1 of 8 skills"));
        const QVariantList lanes = model.lanes();
        QCOMPARE(lanes.size(), 3);
        const QVariantMap plan = lanes.at(0).toMap(), build = lanes.at(1).toMap(), later = lanes.at(2).toMap();
        QCOMPARE(plan.value("countText").toString(), QStringLiteral("1/4"));
        // The fill width is done/total × 80. For plan that is 1/4 × 80 = 20. A lane with no steps
        // gets 0.
        QCOMPARE(plan.value("fillWidth").toDouble(), 20.0);
        QCOMPARE(plan.value("editable").toBool(), false);
        QCOMPARE(build.value("editable").toBool(), true);
        QCOMPARE(later.value("countText").toString(), QStringLiteral("0/0"));
        QCOMPARE(later.value("fillWidth").toDouble(), 0.0);
        QVERIFY(later.value("steps").toList().isEmpty());
    }

    void emptyWorkflowList()
    {
        SoulDashboardModel model;
        model.setAgentID("empty");
        model.loadSoul();
        QCOMPARE(model.displayState(), QStringLiteral("loaded"));
        QCOMPARE(model.initial(), QStringLiteral("D"));
        // With no workflow, the title falls back to "Soul", the subtitle is empty and the counts
        // are zero.
        QCOMPARE(model.title(), QStringLiteral("Soul"));
        QCOMPARE(model.subtitle(), QString());
        QCOMPARE(model.readinessText(), QStringLiteral("0% READY"));
        QCOMPARE(model.skillsText(), QStringLiteral("0 of 0 skills"));
        QVERIFY(model.lanes().isEmpty());
    }

    void laneFillIsNotRounded()
    {
        const SoulData soul = soulWith(1, 3);
        // 1 of 3 gives 80 / 3 ≈ 26.667, compared exactly, so the fill width must keep the fraction
        // even though the percent is rounded.
        QCOMPARE(SoulDashboardModel::laneEntry(soul.workflows.first().lanes.first()).value("fillWidth").toDouble(),
                 80.0 / 3.0);
    }

    void gapMarkers_data()
    {
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("circle");
        QTest::addColumn<QColor>("glyphColour");
        // Gap kinds match case-sensitively, so "Critical" and a lone space fall back to the bullet
        // glyph on a dim circle.
        QTest::newRow("critical") << "critical" << "!" << "#ff5252" << QColor(Qt::white);
        QTest::newRow("question") << "question" << "?" << "#ffd640" << QColor(Qt::black);
        QTest::newRow("idea") << "idea" << "\U0001F4A1" << "#458aff" << QColor(Qt::white);
        QTest::newRow("any other") << "Critical" << "\u2022" << SoulPalette::textDim().name() << QColor(Qt::white);
        QTest::newRow("a space") << " " << "\u2022" << SoulPalette::textDim().name() << QColor(Qt::white);
    }

    void gapMarkers()
    {
        QFETCH(QString, gap);
        const auto style = SoulDashboardModel::gapStyle(gap);
        QTEST(style.glyph, "glyph");
        QTEST(style.circle.name(), "circle");
        QTEST(style.glyphColour, "glyphColour");
    }

    void stepEntries()
    {
        SoulStep step;
        step.id = "s";
        step.priority = "Mandatory";
        step.gap = "critical";
        QVariantMap entry = SoulDashboardModel::stepEntry(step);
        // The priority text is upper-cased whatever its case. A missing gap note gives the tooltip
        // "Gap", and with no screen, dialogue or logic there are no details.
        QCOMPARE(entry.value("priorityText").toString(), QStringLiteral("MANDATORY"));
        QCOMPARE(entry.value("priorityColour").value<QColor>(), SoulPalette::textDim());
        QCOMPARE(entry.value("gapTooltip").toString(), QStringLiteral("Gap"));
        QCOMPARE(entry.value("hasDetails").toBool(), false);

        // Only the lower-case "mandatory" turns red. Once a gap note exists it becomes the
        // tooltip, and any logic text counts as details.
        step.priority = "mandatory";
        step.gapNote = "Why";
        step.logic = "x";
        entry = SoulDashboardModel::stepEntry(step);
        QCOMPARE(entry.value("priorityColour").value<QColor>().name(), QStringLiteral("#ff5252"));
        QCOMPARE(entry.value("gapTooltip").toString(), QStringLiteral("Why"));
        QCOMPARE(entry.value("hasDetails").toBool(), true);
    }

    void expansionIsKeyedByStepID()
    {
        SoulDashboardModel model;
        // Each toggle emits one change, so three toggles give three signals. Toggling an expanded
        // id again removes it.
        QSignalSpy changed(&model, &SoulDashboardModel::expandedStepsChanged);
        model.toggleStep("shared");
        model.toggleStep("flow");
        const QStringList expanded = model.expandedSteps();
        // The order of expandedSteps is not fixed, so the ids are compared as a set.
        QCOMPARE(QSet<QString>(expanded.begin(), expanded.end()), (QSet<QString>{"shared", "flow"}));
        model.toggleStep("shared");
        QCOMPARE(model.expandedSteps(), QStringList{"flow"});
        QCOMPARE(changed.size(), 3);
    }

    void driftTooltipNamesTheAgent()
    {
        SoulDashboardModel model;
        model.setAgentID("designer");
        // The agent id appears with its first letter capitalised, e.g. "designer" becomes
        // "Designer".
        QCOMPARE(model.driftTooltip(),
                 QStringLiteral("Capture persona drift: ask Designer to draft 5 counter-example training pairs. Lands in "
                                "~/.claude/data/lora-train/learning/ for Zode1's next training cycle."));
        // Changing the id alone changes the tooltip, without a load.
        model.setAgentID("lab");
        QVERIFY(model.driftTooltip().startsWith("Capture persona drift: ask Lab to draft"));
    }

    void loadFailuresAndLaterAppearances()
    {
        // Any "lab" file left by an earlier run is removed so that the first load has to fail.
        QFile::remove(soulFile("lab"));
        SoulDashboardModel model;
        model.setAgentID("lab");
        model.loadSoul();
        QCOMPARE(model.displayState(), QStringLiteral("failed"));
        // The failure line is the loader's error with "Soul load failed: " in front.
        QCOMPARE(model.failureLine(),
                 QStringLiteral("Soul load failed: Could not load Souls/lab.soul.json from any candidate path"));

        // A later appearance with the file present shows it.
        writeFile(soulFile("lab"), document({lane("one", {step("a", true)})}, "Lab Flow"));
        // The same model loads again after the file appears, and the state moves from "failed" to
        // "loaded".
        model.loadSoul();
        QCOMPARE(model.displayState(), QStringLiteral("loaded"));
        QCOMPARE(model.title(), QStringLiteral("Lab Flow"));

        // A later failure keeps the document on screen.
        writeFile(soulFile("lab"), "{ broken");
        // Broken JSON after a good load keeps the state and title, and only loadError records the
        // failure.
        model.loadSoul();
        QCOMPARE(model.displayState(), QStringLiteral("loaded"));
        QCOMPARE(model.title(), QStringLiteral("Lab Flow"));
        QVERIFY(model.loadError().has_value());
        QFile::remove(soulFile("lab"));
    }

    void unsafeIdsShowTheFailureLine_data()
    {
        QTest::addColumn<QString>("agentID");
        // Neither id may reach a file: "../designer" would climb out of the "Souls" folder, and
        // the failure line repeats each id verbatim.
        QTest::newRow("climbing") << "../designer";
        QTest::newRow("empty") << "";
    }

    void unsafeIdsShowTheFailureLine()
    {
        QFETCH(QString, agentID);
        SoulDashboardModel model;
        model.setAgentID(agentID);
        model.loadSoul();
        QCOMPARE(model.displayState(), QStringLiteral("failed"));
        QCOMPARE(model.failureLine(),
                 "Soul load failed: Could not load Souls/" + agentID + ".soul.json from any candidate path");
    }
};

DZ_TEST(SoulDashboardModelTest)

// The view itself under Xvfb, with the application's kind of drift service.
class SoulDashboardViewTest : public QObject
{
    Q_OBJECT

    static QQuickItem *below(QQuickItem *from, const QString &name) { return QmlScene::itemBelow(from, name); }
    // Searches the whole scene by objectName, starting from the window's content item.
    static QQuickItem *item(QmlScene &scene, const QString &name) { return below(scene.window().contentItem(), name); }
    static QString textOf(QQuickItem *found) { return found ? found->property("text").toString() : QStringLiteral("<none>"); }
    static void screenshot(QmlScene &scene, const QString &name)
    {
        // Screenshots go to a "screenshots" folder beside the test binary. A failed save ends only
        // this helper, through QVERIFY's return.
        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        QVERIFY(scene.window().grabWindow().save(QDir(shots).filePath(name)));
    }
    static QByteArray viewScene(const QString &agentID)
    {
        // The agent id is pasted inside single quotes in QML source, so an id holding a quote
        // would break the scene. driftBridge is bound to the name DriftBridgeService.
        return "Item { width: 1000; height: 760\n  SoulDashboardView { objectName: 'view'; anchors.fill: parent; "
               "agentID: '"
            + agentID.toUtf8() + "'; driftBridge: DriftBridgeService } }";
    }

private slots:
    void initTestCase()
    {
        ResourceBundle::setRoot(fixtureBundle().path());
        // The QML types must be registered before any scene is built. The shared drift bridge is
        // reset so no state carries over from elsewhere.
        registerSoulsQmlTypes();
        DriftFixture::appDriftBridge().reset();
    }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }
    // Waiting 50 ms after each test lets pending events finish before the next scene is made.
    void cleanup() { QTest::qWait(50); }

    void drawsTheDocumentAndTogglesCards()
    {
        QmlScene scene(viewScene("designer"), {1000, 760});
        QVERIFY_SCENE(scene);

        QCOMPARE(textOf(item(scene, "avatarInitial")), QStringLiteral("D"));
        QCOMPARE(textOf(item(scene, "workflowTitle")), QStringLiteral("Designer Flow"));
        QCOMPARE(textOf(item(scene, "readinessText")), QStringLiteral("13% READY"));
        QCOMPARE(textOf(item(scene, "skillsText")), QStringLiteral("1 of 8 skills"));
        // The card is polled for, because it may not exist yet when the scene first reports ready.
        QTRY_VERIFY(item(scene, "card-brief"));

        QQuickItem *brief = item(scene, "card-brief");
        // Cards are 220 wide, the same width aLongLaneScrollsInItsOwnRow multiplies by.
        QCOMPARE(brief->width(), 220.0);
        QVERIFY(below(brief, "expandHint")->isVisible());
        QVERIFY(!below(brief, "expandedDetail")->isVisible());
        // A done step's title is struck out.
        QVERIFY(below(brief, "stepTitle")->property("font").value<QFont>().strikeOut());
        // Without screen, dialogue or logic there is no hint, but a tap still expands.
        QQuickItem *states = item(scene, "card-states");
        QVERIFY(!below(states, "expandHint")->isVisible());
        QCOMPARE(textOf(below(states, "stepTitle")), QStringLiteral("<b>States</b>"));
        // The title keeps its markup as literal text because the label uses plain-text format.
        QCOMPARE(below(states, "stepTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(textOf(below(item(scene, "card-flow"), "gapGlyph")), QStringLiteral("!"));
        QCOMPARE(below(item(scene, "card-flow"), "gapMarker")->property("tooltip").toString(),
                 QStringLiteral("No flow yet"));
        // A step without a gap hides its marker.
        QVERIFY(!below(item(scene, "card-states"), "gapMarker")->isVisible());
        screenshot(scene, "SoulDashboardView.png");

        // A tap on the brief card shows its detail and hides its hint. A tap on states expands it
        // even with no details.
        scene.click(QmlScene::centreOf(brief));
        QTRY_VERIFY(below(brief, "expandedDetail")->isVisible());
        QVERIFY(!below(brief, "expandHint")->isVisible());
        scene.click(QmlScene::centreOf(states));
        QTRY_VERIFY(below(item(scene, "card-states"), "expandedDetail")->isVisible());
        screenshot(scene, "SoulDashboardViewExpanded.png");
        // The card is looked up again rather than reusing the pointer, and a second tap collapses
        // it.
        scene.click(QmlScene::centreOf(item(scene, "card-brief")));
        QTRY_VERIFY(!below(item(scene, "card-brief"), "expandedDetail")->isVisible());
    }

    void captureDriftOpensTheSheet()
    {
        QmlScene scene(viewScene("designer"), {1000, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *button = item(scene, "driftButton");
        QVERIFY(button);
        QVERIFY(button->property("tooltip").toString().startsWith("Capture persona drift: ask Designer"));
        // The sheet is read from the view's driftSheet property before the click, so the same
        // object can be watched opening.
        QObject *sheet = scene.find<QObject>("view")->property("driftSheet").value<QObject *>();
        QVERIFY(sheet);

        scene.click(QmlScene::centreOf(button));

        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        // The sheet receives the same bridge object that the application fixture provides.
        QCOMPARE(sheet->property("driftBridge").value<QObject *>(), &DriftFixture::appDriftBridge());
        // Escape closes the sheet, which is checked through its visible property.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    void missingDocumentShowsTheFailureLine()
    {
        QmlScene scene(viewScene("nobody"), {1000, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *line = item(scene, "failureLine");
        QVERIFY(line && line->isVisible());
        QCOMPARE(textOf(line),
                 QStringLiteral("Soul load failed: Could not load Souls/nobody.soul.json from any candidate path"));
        // On failure the dashboard content is hidden, so only the failure line shows.
        QVERIFY(!item(scene, "dashboardContent")->isVisible());
    }

    void aLongLaneScrollsInItsOwnRow()
    {
        QmlScene scene(viewScene("wide"), {1000, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *row = item(scene, "laneSteps");
        QVERIFY(row);
        // The row stays within the window width while its content grows past 500 × 220 = 110000,
        // so the long lane scrolls inside its own row instead of widening the page.
        QVERIFY(row->width() <= 1000);
        QTRY_VERIFY(row->property("contentWidth").toDouble() > 500 * 220);
    }
};

DZ_TEST(SoulDashboardViewTest)
#include "tst_SoulDashboardView.moc"
