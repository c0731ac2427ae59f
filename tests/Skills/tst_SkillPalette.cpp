/*
 * Checks the skill palette in two layers: its static rules (card order, role lines, chip packing,
 * chip cost and tooltips) called directly with hand-built skills, and a live SkillPaletteModel fed
 * by a SkillRegistry over the fixture souls. The helpers in the anonymous namespace flatten the
 * model's cards() variant maps into id lists, single cards and per-row chip titles, so assertions
 * read as plain strings. PaletteRig wires souls, registry and model in one place.
 * SkillPaletteModelTest keeps one WorkflowSouls alive across all its tests.
 */
#include "BuilderRig.h"
#include "support/TestMain.h"

#include "Skills/SkillPaletteModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Skill = SkillRegistry::Skill;

// Builds a skill owned by agent "a" with id "a." plus the title and no keywords; the aggregate's
// field order is id, agent, title, detail, keywords.
Skill paletteSkill(const QString &title, const QString &detail = {})
{
    return {"a." + title, "a", title, detail, {}};
}

// Gives each listed agent exactly one skill, titled with the agent's own name, so displayOrder
// sees every listed agent as having skills.
SkillRegistry::SkillMap skillsOf(const QStringList &agents)
{
    SkillRegistry::SkillMap map;
    for (const QString &agent : agents)
        map.insert(agent, {paletteSkill(agent)});
    return map;
}

// Card ids in the order cards() returns them, which is the display order the tests compare
// against.
QStringList cardIDs(const SkillPaletteModel &model)
{
    QStringList ids;
    for (const QVariant &card : model.cards())
        ids << card.toMap().value("id").toString();
    return ids;
}

// Returns the first card whose id matches, or an empty map when none does, so value() on a missing
// card gives an invalid variant and toBool() reads false.
QVariantMap cardOf(const SkillPaletteModel &model, const QString &id)
{
    for (const QVariant &card : model.cards()) {
        if (card.toMap().value("id") == id)
            return card.toMap();
    }
    return {};
}

// Flattens chipRows into one string per row with chips joined by "|": {"Hero layout", "Pricing
// grid|Copy pass"} means a lone chip on the first row and two sharing the second.
QStringList chipTitles(const QVariantMap &card)
{
    QStringList rows;
    for (const QVariant &row : card.value("chipRows").toList()) {
        QStringList chips;
        for (const QVariant &chip : row.toList())
            chips << chip.toMap().value("title").toString();
        rows << chips.join("|");
    }
    return rows;
}

// The model over the real registry and the fixture souls.
struct PaletteRig
{
    // Declared before registry because members are built in declaration order and the registry's
    // initializer reads souls; model comes last, so it is destroyed before the registry whose
    // address it is given.
    SoulLoader souls;
    SkillRegistry registry{SkillRegistry::sourceOf(souls)};
    SkillPaletteModel model;

    // The registry is set before the active agent; the default empty id leaves no card active.
    explicit PaletteRig(const QString &activeAgent = {})
    {
        model.setRegistry(&registry);
        model.setActiveAgent(activeAgent);
    }
};

} // namespace

// The palette's rules on their own: order, role lines and chip rows.
class SkillPaletteRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows pin the rule: the active agent moves to the front and the rest keep their relative
    // order, but only on an exact, case-sensitive match of an agent that has skills; otherwise the
    // order comes back as given.
    void displayOrder_data()
    {
        QTest::addColumn<QStringList>("agentOrder");
        QTest::addColumn<QString>("activeAgent");
        QTest::addColumn<QStringList>("expected");
        const QStringList three{"overlord", "designer", "lex"};
        QTest::newRow("none") << three << "" << three;
        QTest::newRow("designer active") << three << "designer" << QStringList{"designer", "overlord", "lex"};
        QTest::newRow("last active") << three << "lex" << QStringList{"lex", "overlord", "designer"};
        QTest::newRow("active without skills") << three << "builder" << three;
        QTest::newRow("differs in case") << three << "Designer" << three;
        QTest::newRow("no agents") << QStringList{} << "designer" << QStringList{};
    }
    void displayOrder()
    {
        QFETCH(QStringList, agentOrder);
        QFETCH(QString, activeAgent);
        QTEST(SkillPaletteModel::displayOrder(agentOrder, skillsOf(agentOrder), activeAgent), "expected");
    }

    void activeAgentNeedsSkills()
    {
        // Listed in the order but absent from the skills: nothing moves.
        const QStringList order{"overlord", "designer"};
        QCOMPARE(SkillPaletteModel::displayOrder(order, skillsOf({"overlord"}), "designer"), order);
        // An empty skill map is the extreme case: no agent has skills, so none is promoted.
        QCOMPARE(SkillPaletteModel::displayOrder(order, {}, "designer"), order);
    }

    // Every count except one takes the plural "skills", zero included.
    void roleLines_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1 << QStringLiteral("Designer · 1 skill");
        QTest::newRow("three") << 3 << QStringLiteral("Designer · 3 skills");
        QTest::newRow("none") << 0 << QStringLiteral("Designer · 0 skills");
    }
    void roleLines()
    {
        QFETCH(int, count);
        QTEST(SkillPaletteModel::roleLine("Designer", count), "expected");
    }

    // A chip costs its user-perceived character count plus 4, and the rows pin a budget of 30: two
    // 11-character chips cost 15 + 15 = 30 and share, 11 and 12 cost 15 + 16 = 31 and split. A
    // chip over budget, like the 27-character one at 31 or the 1000-character one, takes a row
    // alone and its neighbours do not join it.
    void chipRows_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("rowSizes");
        const auto chars = [](int n) { return QString(n, QLatin1Char('c')); };
        QTest::newRow("10, 10, 10") << QStringList{chars(10), chars(10), chars(10)} << QList<int>{2, 1};
        QTest::newRow("30, 5") << QStringList{chars(30), chars(5)} << QList<int>{1, 1};
        QTest::newRow("5") << QStringList{chars(5)} << QList<int>{1};
        QTest::newRow("costs 31 split") << QStringList{chars(11), chars(12)} << QList<int>{1, 1};
        QTest::newRow("costs 30 share") << QStringList{chars(11), chars(11)} << QList<int>{2};
        QTest::newRow("27 alone") << QStringList{chars(2), chars(27), chars(2)} << QList<int>{1, 1, 1};
        QTest::newRow("a thousand") << QStringList{chars(1000), chars(1)} << QList<int>{1, 1};
        QTest::newRow("none") << QStringList{} << QList<int>{};
        // Ten emoji, a flag and letters with combining marks count as what the eye sees.
        QTest::newRow("emoji and a flag") << QStringList{QString("🎨").repeated(10), QString("🇫🇷") + chars(11)}
                                          << QList<int>{2};
        QTest::newRow("combining marks") << QStringList{QString("e\u0301").repeated(11), chars(11)} << QList<int>{2};
    }
    // Besides the row sizes, the flattened titles must equal the input, so packing never reorders
    // chips.
    void chipRows()
    {
        QFETCH(QStringList, titles);
        QList<Skill> skills;
        for (const QString &title : titles)
            skills << paletteSkill(title);
        QList<int> sizes;
        QStringList order;
        for (const QList<Skill> &row : SkillPaletteModel::chipRows(skills)) {
            sizes << int(row.size());
            for (const Skill &chip : row)
                order << chip.title;
        }
        QTEST(sizes, "rowSizes");
        QCOMPARE(order, titles);
    }

    // Ten emoji cost 10 + 4 and three e-plus-acute pairs cost 3 + 4, so the count is graphemes,
    // not code units; an empty title still costs the fixed 4.
    void chipCosts()
    {
        QCOMPARE(SkillPaletteModel::chipCost(QString("🎨").repeated(10)), 14);
        QCOMPARE(SkillPaletteModel::chipCost(QString("e\u0301").repeated(3)), 7);
        QCOMPARE(SkillPaletteModel::chipCost(QString()), 4);
    }

    // The detail follows an em dash; with no detail the tooltip is the bare title.
    void chipTooltips()
    {
        QCOMPARE(SkillPaletteModel::chipTooltip(paletteSkill("Hero layout", "a strong first screen")),
                 QStringLiteral("Hero layout — a strong first screen"));
        QCOMPARE(SkillPaletteModel::chipTooltip(paletteSkill("Copy pass")), QStringLiteral("Copy pass"));
    }
};

// The palette over the real registry and fixture souls.
class SkillPaletteModelTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<WorkflowSouls> m_souls;

private slots:
    // One WorkflowSouls lives for the whole class and is released after the last test.
    void initTestCase() { m_souls = std::make_unique<WorkflowSouls>(); }
    void cleanupTestCase() { m_souls.reset(); }

    void cardsFollowTheActiveAgent()
    {
        PaletteRig rig;
        SkillPaletteModel &model = rig.model;
        const QStringList order = rig.registry.agentOrder();
        // Three agents from the fixture; with no active agent the cards follow registry order.
        QCOMPARE(model.count(), 3);
        QCOMPARE(cardIDs(model), order);

        // With nothing open, appear() opens the card at the front of the display order.
        model.appear();
        QCOMPARE(model.expandedList(), QStringList{order.first()});

        model.setActiveAgent("designer");
        QCOMPARE(cardIDs(model).first(), "designer");
        QCOMPARE(model.expandedList(), QStringList{order.first()}); // the active agent leaves the open set alone
        QVERIFY(cardOf(model, "designer").value("active").toBool());
        QVERIFY(!cardOf(model, "lex").value("active").toBool());

        const QVariantMap designer = cardOf(model, "designer");
        QCOMPARE(designer.value("title").toString(), "Designer");
        QCOMPARE(designer.value("roleLine").toString(), "Designer · 3 skills");
        QCOMPARE(designer.value("addTooltip").toString(), "Add Designer to the workflow");
        QCOMPARE(designer.value("accent").value<QColor>(), QColor::fromRgbF(0.02f, 0.71f, 0.83f));
        // Hero layout (15) and Pricing grid (16) total 31 and split; Pricing grid and Copy pass
        // (13) total 29 and share a row.
        QCOMPARE(chipTitles(designer), (QStringList{"Hero layout", "Pricing grid|Copy pass"}));
        QCOMPARE(cardOf(model, "lex").value("roleLine").toString(), "Lex · 1 skill");

        // An agent without skills, a case variant and the empty id all restore registry order and
        // mark no card active.
        for (const QString &active : {QStringLiteral("reviewer"), QStringLiteral("Designer"), QString()}) {
            model.setActiveAgent(active);
            QCOMPARE(cardIDs(model), order);
            for (const QVariant &card : model.cards())
                QVERIFY(!card.toMap().value("active").toBool());
        }
    }

    void firstAppearance()
    {
        PaletteRig rig("lex");
        SkillPaletteModel &model = rig.model;
        // With lex active, lex leads the display order, so the first appear() opens it; a second
        // call leaves the open set unchanged.
        model.appear();
        QCOMPARE(model.expandedList(), QStringList{"lex"});
        QVERIFY(cardOf(model, "lex").value("open").toBool());
        model.appear();
        QCOMPARE(model.expandedList(), QStringList{"lex"});

        // The chevron opens and closes one card; closing all opens the first again.
        model.toggle("designer");
        // The list reads designer before lex even though lex leads the display order.
        QCOMPARE(model.expandedList(), (QStringList{"designer", "lex"}));
        model.toggle("designer");
        model.toggle("lex");
        QVERIFY(model.expandedList().isEmpty());
        // A closed card still carries its chip rows.
        QVERIFY(chipTitles(cardOf(model, "lex")).size() == 1);
        model.setActiveAgent(QString());
        // Once the set is empty and no agent is active, appear() opens the registry's first agent
        // again.
        model.appear();
        QCOMPARE(model.expandedList(), QStringList{rig.registry.agentOrder().first()});

        // Vanished agents stay in the set harmlessly.
        model.toggle("gone");
        QVERIFY(model.expandedList().contains("gone"));
        QCOMPARE(model.cards().size(), 3);
    }

    // A saved soul override with a new skill bullet shows at once.
    void followsRegistryReloads()
    {
        PaletteRig rig("lex");
        SkillPaletteModel &model = rig.model;
        model.appear();
        // The spy only has to record at least one cardsChanged emission by the end of the wait.
        QSignalSpy cards(&model, &SkillPaletteModel::cardsChanged);
        // The save is expected to return an empty optional; the override gives lex two skill
        // bullets in place of its one.
        QCOMPARE(rig.souls.saveUserSoul(WorkflowSouls::soulText("lex", "## Skills\n- Research — sources and notes\n"
                                                                  "- Fact check — verifies claims\n"),
                                    "lex"),
                 std::nullopt);
        // QTRY polls while running the event loop for up to 10 s, because the new skills do not
        // reach the model synchronously with the save.
        QTRY_COMPARE_WITH_TIMEOUT(cardOf(model, "lex").value("roleLine").toString(), "Lex · 2 skills", 10000);
        QVERIFY(cards.size() > 0);
        // Research (12) and Fact check (14) total 26, within the row budget, so they share one
        // row.
        QCOMPARE(chipTitles(cardOf(model, "lex")), QStringList{"Research|Fact check"});
        // lex stays open across the reload; the open set holds agent ids, not cards.
        QVERIFY(cardOf(model, "lex").value("open").toBool());
    }
};

DZ_TEST(SkillPaletteRulesTest)
DZ_TEST(SkillPaletteModelTest)

#include "tst_SkillPalette.moc"
