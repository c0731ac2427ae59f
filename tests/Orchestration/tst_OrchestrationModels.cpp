/*
 * Tests the view side of the orchestration page. It covers tab parsing and pill colours in the
 * page state, the agent roster with its step counts, the training model that groups step bindings
 * into sections, and the workflows model with progress and selection. It also covers StepCardLook,
 * which gives each step card its colours and labels. The models read from a WorkflowStateStore,
 * and the tests expect them to follow only the applied document, so draft edits stay hidden until
 * apply. Colour tests also require a WCAG contrast of at least 4.5:1 between each text and its
 * composited background.
 */
#include "OrchestrationRig.h"

#include "support/Contrast.h"
#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Core/Colours.h"
#include "Orchestration/OrchestrationAgentsModel.h"
#include "Orchestration/OrchestrationPage.h"
#include "Orchestration/OrchestrationPageState.h"
#include "Orchestration/OrchestrationTrainingModel.h"
#include "Orchestration/OrchestrationWorkflowsModel.h"
#include "Orchestration/StepCardLook.h"

#include <QSignalSpy>
#include <QTest>

using State = WorkflowState;
using Binding = WorkflowState::RealEnvBinding;
using namespace Docs;

namespace {

// The page background and the amber of the selected pill are compared exactly against what the
// models return.
const QColor pageBackground = QColor::fromRgbF(0.043f, 0.067f, 0.125f);
const QColor amber = QColor::fromRgbF(0.949f, 0.702f, 0.239f);

QColor secondary()
{
    return Colours::shared().dark()->textSecondary;
}

QColor withAlpha(const QColor &colour, qreal opacity)
{
    QColor tinted = colour;
    tinted.setAlphaF(float(opacity));
    return tinted;
}

// A store already holding `state` as applied and as draft.
struct LoadedStore
{
    // Members are destroyed in reverse order, so the bundles, declared first, outlive the store.
    OrchestrationBundles bundles;
    WorkflowStateStore store;
    explicit LoadedStore(const State &state)
    {
        // The body runs after the store is constructed. It selects the bundle without a seed,
        // clears state files left by other tests, and writes state as the primary file before
        // loading. This way the store starts from exactly this document.
        bundles.useNoSeed();
        OrchestrationBundles::removeStateFiles();
        writeFile(OrchestrationBundles::primary(), state.encode());
        store.loadFromDisk();
    }
};

QVariantMap cardOf(const OrchestrationAgentsModel &model, const QString &id)
{
    // An unknown id gives an empty map, so the caller's comparisons fail instead of crashing.
    for (const QVariant &card : model.cards()) {
        if (card.toMap().value("id") == id)
            return card.toMap();
    }
    return {};
}

} // namespace

class OrchestrationPageRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void tabsComeFromExactlyTheirRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("valid");
        // Only the exact lower-case names parse. Case changes, a leading blank, empty text and an
        // unknown name give no tab, and each parsed tab maps back to the same text.
        for (const char *raw : {"agents", "training", "workflows"})
            QTest::newRow(raw) << QString(raw) << true;
        for (const char *raw : {"Agents", "WORKFLOWS", " training", "", "tools"})
            QTest::addRow("not '%s'", raw) << QString(raw) << false;
    }
    void tabsComeFromExactlyTheirRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, valid);
        const std::optional<OrchestrationPage::Tab> tab = OrchestrationPage::tabFromRaw(raw);
        QCOMPARE(tab.has_value(), valid);
        if (tab)
            QCOMPARE(OrchestrationPage::rawValue(*tab), raw);
    }

    void pillsInOrderWithTheSelectedOneAmber()
    {
        OrchestrationPageState state;
        QCOMPARE(state.selectedTab(), QStringLiteral("agents"));
        QSignalSpy changed(&state, &OrchestrationPageState::selectedTabChanged);
        // Selecting the current tab again, or an unparsable name, leaves the state as it is. So
        // only the first call emits.
        state.selectTab("workflows");
        state.selectTab("workflows");
        state.selectTab("Training");
        QCOMPARE(changed.count(), 1);
        QStringList titles, symbols;
        for (const QVariant &pill : state.pills()) {
            const QVariantMap map = pill.toMap();
            titles << map.value("title").toString();
            symbols << map.value("symbol").toString();
            // When selected, a pill has amber ink, a 14% amber fill and an amber border. Otherwise
            // it has white at 70%, 4% and 15%.
            const bool selected = map.value("value") == "workflows";
            QCOMPARE(map.value("selected").toBool(), selected);
            QCOMPARE(map.value("ink").value<QColor>(), selected ? amber : withAlpha(Qt::white, 0.7));
            QCOMPARE(map.value("fill").value<QColor>(), selected ? withAlpha(amber, 0.14) : withAlpha(Qt::white, 0.04));
            QCOMPARE(map.value("border").value<QColor>(), selected ? amber : withAlpha(Qt::white, 0.15));
        }
        QCOMPARE(titles, (QStringList{"AGENTS", "TRAINING", "WORKFLOWS"}));
        QCOMPARE(symbols, (QStringList{"person.2.crop.square.stack.fill", "gauge.with.dots.needle.bottom.50percent",
                                       "rectangle.connected.to.line.below"}));
        QCOMPARE(state.pageBackground(), pageBackground);
    }
};

DZ_TEST(OrchestrationPageRulesTest)

class OrchestrationAgentsModelTest : public QObject
{
    Q_OBJECT
private slots:
    void theRosterInItsOrder()
    {
        // Without a store, every card shows the placeholder in the secondary text colour.
        OrchestrationAgentsModel model; // no store: a blank document
        const QVariantList cards = model.cards();
        QCOMPARE(cards.size(), 6);
        // The columns are id, name, tier, subtitle and initial, in roster order.
        const QList<QStringList> expected = {
            {"zoruviz", "Zoruviz", "T1", "Claude — strategic + cross-domain", "Z"},
            {"de-vev", "O", "T1", "Claude's Apprentice · Mother Agent", "O"},
            {"designer", "Designer", "T2", "Visual lead specialist", "D"},
            {"reviewer", "Reviewer", "T2", "Critic + a11y + WCAG", "R"},
            {"builder", "Builder", "T2", "Production code specialist", "B"},
            {"companion", "Companion", "T2", "Warm guide + onboarding", "C"},
        };
        const QList<QColor> accents = {ChatColors::purple(), ChatColors::indigo(), ChatColors::blue(),
                                       ChatColors::orange(), ChatColors::green(), ChatColors::pink()};
        for (int row = 0; row < 6; ++row) {
            const QVariantMap card = cards.at(row).toMap();
            QCOMPARE((QStringList{card["id"].toString(), card["name"].toString(), card["tier"].toString(),
                                  card["subtitle"].toString(), card["initial"].toString()}),
                     expected.at(row));
            QCOMPARE(card["accent"].value<QColor>(), accents.at(row));
            QCOMPARE(card["stepText"].toString(), QStringLiteral("no workflow steps yet"));
            QCOMPARE(card["stepTextColour"].value<QColor>(), secondary());
        }
    }

    void stepsCountForTheirExactAgentOnly()
    {
        // Only steps whose agent is exactly "designer" count toward its total: a, e and f, whether
        // done or open, mandatory or optional, across workflows and lanes. "Designer" and "
        // designer" are separate agents.
        const State state = document({
            workflow("w1", "One", {lane("l1", "A", {step("a", "designer", true), step("b", "Designer"),
                                                    step("c", " designer"), step("d", "builder")}),
                                   lane("l2", "B", {step("e", "designer")})}),
            workflow("w2", "Two", {lane("l3", "C", {step("f", "designer", false, std::nullopt,
                                                         State::Priority::optional)})}),
            workflow("w3", "Three", {}),
        });
        QCOMPARE(OrchestrationAgentsModel::stepCount(state, "designer"), 3);
        // The count matches case-sensitively, so the capitalised agent finds only step b.
        QCOMPARE(OrchestrationAgentsModel::stepCount(state, "Designer"), 1);
        LoadedStore loaded(state);
        OrchestrationAgentsModel model;
        model.setWorkflowStore(&loaded.store);
        QCOMPARE(cardOf(model, "designer")["stepText"].toString(), QStringLiteral("3 steps"));
        // Cards that have steps switch their text to white at 70%.
        QCOMPARE(cardOf(model, "designer")["stepTextColour"].value<QColor>(), withAlpha(Qt::white, 0.7));
        // The text has no singular form, so one step reads "1 steps".
        QCOMPARE(cardOf(model, "builder")["stepText"].toString(), QStringLiteral("1 steps"));
        QCOMPARE(cardOf(model, "companion")["stepText"].toString(), QStringLiteral("no workflow steps yet"));

        // A draft step counts once it is applied.
        QSignalSpy changed(&model, &WorkflowStoreView::documentChanged);
        // updateDraft alone leaves the card's count unchanged. apply publishes the draft and emits
        // documentChanged.
        loaded.store.updateDraft([](State &draft) { draft.workflows[0].lanes[0].steps.append(step("g", "reviewer")); });
        QCOMPARE(cardOf(model, "reviewer")["stepText"].toString(), QStringLiteral("no workflow steps yet"));
        loaded.store.apply();
        QVERIFY(changed.count() > 0);
        QCOMPARE(cardOf(model, "reviewer")["stepText"].toString(), QStringLiteral("1 steps"));
    }
};

DZ_TEST(OrchestrationAgentsModelTest)

class OrchestrationTrainingModelTest : public QObject
{
    Q_OBJECT

    static QStringList headers(const State &state)
    {
        QStringList headers;
        for (const OrchestrationTrainingModel::Section &section : OrchestrationTrainingModel::sections(state))
            headers << section.header();
        return headers;
    }

private slots:
    void sectionsInDisplayOrderOnlyWithRows()
    {
        const State state = document({
            workflow("w1", "Onboarding",
                     {lane("l1", "Design", {step("a", "designer", false, Binding::soulSection("designer.md", "Voice")),
                                            step("b", "reviewer")}),
                      lane("l2", "Review", {step("c", "reviewer", true, Binding::launchd("com.x.agent")),
                                            step("d", "", false, Binding::soulSection("", ""))})}),
        });
        // Sections exist only for binding kinds that have rows, and they come in a fixed order
        // with launchd before soul sections. Step b has no binding and is left out. Each header is
        // the kind name, two blanks, a dot, two blanks and the row count.
        QCOMPARE(headers(state), (QStringList{"MAC LAUNCHD  ·  1", "SOUL SECTIONS  ·  2"}));
        const auto sections = OrchestrationTrainingModel::sections(state);
        using Row = OrchestrationTrainingModel::BindingRow;
        // The row fields are step title, binding primary text, "workflow › lane" and agent.
        QCOMPARE(sections[0].rows, (QList<Row>{{"Title of c", "com.x.agent", "Onboarding › Review", "reviewer"}}));
        QCOMPARE(sections[1].rows, (QList<Row>{{"Title of a", "designer.md#Voice", "Onboarding › Design", "designer"},
                                              {"Title of d", "#", "Onboarding › Review", ""}}));
        QCOMPARE(sections[1].symbol, QStringLiteral("person.text.rectangle"));

        const State every = OrchestrationBundles::seed();
        // The seed has one binding of each of the five kinds, which pins the full section order.
        QCOMPARE(headers(every), (QStringList{"MAC LAUNCHD  ·  1", "ZODE1 SCHEDULED TASKS  ·  1",
                                              "DAEMON CONFIGS  ·  1", "ON-DEMAND SCRIPTS  ·  1", "SOUL SECTIONS  ·  1"}));
        QStringList primaries, symbols;
        for (const auto &section : OrchestrationTrainingModel::sections(every)) {
            primaries << section.rows[0].primary;
            symbols << section.symbol;
        }
        // Config and script rows show only the path as primary text.
        QCOMPARE(primaries, (QStringList{"com.x.agent", "nightly-train", "/etc/d.json", "/x/run.sh", "designer.md#Voice"}));
        QCOMPARE(symbols, (QStringList{"gearshape.2.fill", "server.rack", "doc.badge.gearshape", "terminal",
                                       "person.text.rectangle"}));
    }

    void emptyWithoutBindingsAndOnlyAppliedOnesShow()
    {
        LoadedStore loaded(
            document({workflow("w1", "One", {lane("l1", "A", {step("a", "designer"), step("b", "reviewer")})})}));
        OrchestrationTrainingModel model;
        // The model is empty with no store, and also with a store whose applied document has no
        // bindings.
        QVERIFY(model.isEmpty()); // no store yet
        model.setWorkflowStore(&loaded.store);
        QVERIFY(model.isEmpty());
        QVERIFY(model.items().isEmpty());
        loaded.store.updateDraft([](State &draft) {
            draft.workflows[0].lanes[0].steps[0].binding = Binding::zode1Task("t");
            draft.workflows[0].lanes[0].steps[1].binding = Binding::launchd("l");
        });
        // Bindings added to the draft do not show until applied.
        QVERIFY(model.isEmpty());
        loaded.store.apply();
        QVERIFY(!model.isEmpty());

        // One flat list: each heading, then its cards, sections in display order.
        QStringList flat;
        for (const QVariant &item : model.items()) {
            const QVariantMap map = item.toMap();
            // Each item carries its section index and kind. Cards supply stepTitle and headers
            // supply header.
            flat << QStringLiteral("%1 %2 %3").arg(map["section"].toInt()).arg(map["kind"].toString(),
                                                                                map["kind"] == "card" ? map["stepTitle"].toString()
                                                                                                      : map["header"].toString());
        }
        QCOMPARE(flat, (QStringList{"0 header MAC LAUNCHD  ·  1", "0 card Title of b",
                                    "1 header ZODE1 SCHEDULED TASKS  ·  1", "1 card Title of a"}));
        // A card's secondary text is the workflow name and lane name.
        QCOMPARE(model.items().at(3).toMap()["secondary"].toString(), QStringLiteral("One › A"));
    }
};

DZ_TEST(OrchestrationTrainingModelTest)

class OrchestrationWorkflowsModelTest : public QObject
{
    Q_OBJECT

    static State threeWorkflows()
    {
        // Steps s0 to s6 all belong to builder, and the first three are done. Lane Code takes s0
        // to s3 (3 of 4 done) and Ship takes s4 to s6 (none done).
        QList<State::Step> seven;
        for (int i = 0; i < 7; ++i)
            seven << step(QStringLiteral("s%1").arg(i), "builder", i < 3);
        return document({
            workflow("w1", "Build", {lane("l1", "Code", seven.mid(0, 4)), lane("l2", "Ship", seven.mid(4))}),
            workflow("w2", "Done", {lane("l3", "all", {step("d1", "designer", true), step("d2", "designer", true)})}),
            workflow("w3", "Empty", {lane("l4", "nothing", {})}),
        });
    }

private slots:
    void progressCountsDoneOverTotal()
    {
        const State state = threeWorkflows();
        using Model = OrchestrationWorkflowsModel;
        QCOMPARE(Model::progress(state.workflows[0]).text(), QStringLiteral("3/7"));
        // Progress is done over total: 3/7 for Build, and 2/2 for Done, which gives fraction 1.
        QCOMPARE(Model::progress(state.workflows[0]).fraction(), 3.0 / 7.0);
        QCOMPARE(Model::progress(state.workflows[0].lanes[1]).text(), QStringLiteral("0/3"));
        QCOMPARE(Model::progress(state.workflows[1]).fraction(), 1.0);
        // With no steps the fraction is 0, and the text still reads 0/0.
        QCOMPARE(Model::progress(state.workflows[2]).text(), QStringLiteral("0/0"));
        QCOMPARE(Model::progress(state.workflows[2]).fraction(), 0.0);
        QCOMPARE(Model::progress(State::Workflow{}).text(), QStringLiteral("0/0"));
    }

    void theFirstWorkflowIsPickedAndAGoneOneShowsNothing()
    {
        LoadedStore loaded(threeWorkflows());
        OrchestrationWorkflowsModel model;
        model.setWorkflowStore(&loaded.store);
        // No workflow is selected until one is asked for. Until then, detail reports found as
        // false.
        QVERIFY(!model.selection());
        QVERIFY(!model.detail()["found"].toBool());
        model.selectFirstIfEmpty();
        QCOMPARE(model.selectedWorkflowId(), QStringLiteral("w1"));
        QVariantList rows = model.rows();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].toMap()["selected"].toBool() && !rows[1].toMap()["selected"].toBool());
        QCOMPARE(rows[0].toMap()["countText"].toString(), QStringLiteral("3/7"));
        QVariantMap detail = model.detail();
        QCOMPARE(detail["name"].toString(), QStringLiteral("Build"));
        const QVariantList lanes = detail["lanes"].toList();
        QCOMPARE(lanes.size(), 2);
        // Lane titles are upper-cased for display, while the stored name keeps its case.
        QCOMPARE(lanes[0].toMap()["title"].toString(), QStringLiteral("CODE"));
        QCOMPARE(lanes[0].toMap()["countText"].toString(), QStringLiteral("3/4"));
        QCOMPARE(lanes[0].toMap()["steps"].toList().size(), 4);
        QCOMPARE(loaded.store.current().workflows[0].lanes[0].name, QStringLiteral("Code"));

        model.select("w2");
        // selectFirstIfEmpty only picks a workflow when nothing is selected.
        model.selectFirstIfEmpty(); // a pick stays
        QCOMPARE(model.selectedWorkflowId(), QStringLiteral("w2"));

        // A draft tick changes no count until applied.
        loaded.store.updateDraft([](State &draft) { draft.workflows[0].lanes[1].steps[0].done = true; });
        QCOMPARE(model.rows()[0].toMap()["countText"].toString(), QStringLiteral("3/7"));
        // Both draft edits go out in one apply: the tick shows, and w2 disappears while it is
        // still selected.
        loaded.store.updateDraft([](State &draft) { draft.workflows.removeAt(1); });
        loaded.store.apply();
        QCOMPARE(model.rows()[0].toMap()["countText"].toString(), QStringLiteral("4/7"));
        // The selection keeps the removed id instead of moving on. Detail then reports not found,
        // and no row is marked.
        QCOMPARE(model.selectedWorkflowId(), QStringLiteral("w2"));
        QVERIFY(!model.detail()["found"].toBool());
        for (const QVariant &row : model.rows())
            QVERIFY(!row.toMap()["selected"].toBool());
    }

    void aBlankDocumentPicksNothing()
    {
        OrchestrationWorkflowsModel model;
        // With no store the document is blank, so there is nothing to pick and no rows.
        model.selectFirstIfEmpty();
        QVERIFY(!model.selection());
        QVERIFY(model.rows().isEmpty());
    }
};

DZ_TEST(OrchestrationWorkflowsModelTest)

class StepCardLookTest : public QObject
{
    Q_OBJECT
private slots:
    void agentColours_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("zoruviz") << "zoruviz" << ChatColors::purple();
        QTest::newRow("de-vev") << "de-vev" << ChatColors::indigo();
        QTest::newRow("designer") << "designer" << ChatColors::blue();
        QTest::newRow("reviewer") << "reviewer" << ChatColors::orange();
        QTest::newRow("builder") << "builder" << ChatColors::green();
        QTest::newRow("companion") << "companion" << ChatColors::pink();
        // Besides the six roster agents, other known names have their own colours. Any other name,
        // including a case variant like Designer or an empty name, falls back to secondary text.
        QTest::newRow("zoruviz-2") << "zoruviz-2" << ChatColors::cyan();
        QTest::newRow("data-designer") << "data-designer" << QColor::fromRgbF(0.055f, 0.647f, 0.914f);
        QTest::newRow("videdi") << "videdi" << ChatColors::mint();
        QTest::newRow("lex") << "lex" << ChatColors::yellow();
        QTest::newRow("apprentice") << "apprentice" << ChatColors::gray();
        QTest::newRow("Designer") << "Designer" << secondary();
        QTest::newRow("empty") << "" << secondary();
    }
    void agentColours()
    {
        QFETCH(QString, agent);
        QFETCH(QColor, colour);
        QCOMPARE(StepCardLook::agentAccent(agent), colour);
        const QVariantMap look = StepCardLook::look(step("s", agent));
        QCOMPARE(look["accent"].value<QColor>(), colour);
        // The card border, chip fill and chip border are the accent at 35%, 18% and 40% opacity.
        QCOMPARE(look["cardBorder"].value<QColor>(), withAlpha(colour, 0.35));
        QCOMPARE(look["chipFill"].value<QColor>(), withAlpha(colour, 0.18));
        QCOMPARE(look["chipBorder"].value<QColor>(), withAlpha(colour, 0.40));
        // The chip's text reads on its chip: the agent colour, lightened only where needed.
        const QColor card = Contrast::over(Qt::white, 0.04, pageBackground);
        const QColor chip = Contrast::over(colour, 0.18, card);
        const QColor ink = look["chipInk"].value<QColor>();
        QVERIFY2(Contrast::ratio(ink, chip) >= 4.5, qPrintable(agent));
        // Where the plain accent already reaches 4.5:1 against the chip, it is used unchanged.
        if (Contrast::ratio(colour, chip) >= 4.5)
            QCOMPARE(ink, colour);
    }

    void statusPriorityLabelAndBinding()
    {
        State::Step open = step("s", "designer");
        open.label = "";
        QVariantMap look = StepCardLook::look(open);
        // An empty label shows as a middle dot, but a label of blanks is kept as it is.
        QCOMPARE(look["label"].toString(), QStringLiteral("·"));
        QCOMPARE(look["doneSymbol"].toString(), QStringLiteral("circle"));
        QCOMPARE(look["doneColour"].value<QColor>(), withAlpha(Qt::white, 0.3));
        QCOMPARE(look["titleColour"].value<QColor>(), QColor(Qt::white));
        // Mandatory steps get a red badge fill at 18%.
        QCOMPARE(look["badgeText"].toString(), QStringLiteral("MANDATORY"));
        QCOMPARE(look["badgeFill"].value<QColor>(), withAlpha(ChatColors::red(), 0.18));
        QVERIFY(!look["hasBinding"].toBool());

        State::Step done = step("s", "designer", true, Binding::soulSection("designer.md", "Voice"),
                                State::Priority::optional);
        done.label = "  ";
        look = StepCardLook::look(done);
        QCOMPARE(look["label"].toString(), QStringLiteral("  "));
        QCOMPARE(look["doneSymbol"].toString(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(look["doneColour"].value<QColor>(), ChatColors::green());
        QCOMPARE(look["titleColour"].value<QColor>(), withAlpha(Qt::white, 0.5));
        QVERIFY(look["done"].toBool());
        QCOMPARE(look["badgeText"].toString(), QStringLiteral("OPTIONAL"));
        QCOMPARE(look["badgeInk"].value<QColor>(), secondary());
        QCOMPARE(look["badgeFill"].value<QColor>(), withAlpha(Qt::white, 0.06));
        QVERIFY(look["hasBinding"].toBool());
        // The binding label is the kind, a dot, then the file and section joined by #.
        QCOMPARE(look["bindingLabel"].toString(), QStringLiteral("soul · designer.md#Voice"));
    }

    // Every text colour of the page reads on the page's background.
    void textsReadOnThePage()
    {
        const ColourGroup &dark = *Colours::shared().dark();
        // Each ink is checked against the card surface, which is white at 4% over the page. The
        // translucent whites are flattened first: the 70% one over the page, and the struck title
        // over the card.
        const QColor card = Contrast::over(Qt::white, 0.04, pageBackground);
        const QList<QPair<const char *, QColor>> inks = {
            {"secondary", dark.textSecondary}, {"tertiary", dark.textTertiary}, {"primary", dark.textPrimary},
            {"amber", amber}, {"white 70", Contrast::over(withAlpha(Qt::white, 0.7), 1, pageBackground)},
            {"struck title", Contrast::over(withAlpha(Qt::white, 0.5), 1, card)},
        };
        for (const auto &[name, ink] : inks)
            QVERIFY2(Contrast::ratio(ink, card) >= 4.5, name);
        // Agent "x" is unknown, and the mandatory badge's ink must still read on red at 18% over
        // the card.
        const QColor badge = StepCardLook::look(step("s", "x"))["badgeInk"].value<QColor>();
        QVERIFY(Contrast::ratio(badge, Contrast::over(ChatColors::red(), 0.18, card)) >= 4.5);
        for (const QVariant &row : OrchestrationAgentsModel().cards()) {
            const QVariantMap map = row.toMap();
            // Avatars sit on white at 3% over the page, with the accent at 18% on top.
            const QColor avatar = Contrast::over(map["accent"].value<QColor>(), 0.18,
                                                 Contrast::over(Qt::white, 0.03, pageBackground));
            QVERIFY2(Contrast::ratio(map["initialInk"].value<QColor>(), avatar) >= 4.5, qPrintable(map["id"].toString()));
        }
    }
};

DZ_TEST(StepCardLookTest)
#include "tst_OrchestrationModels.moc"
