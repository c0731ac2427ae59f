/*
 * Tests SkillRegistry. The registry reads skills from the "## Skills" bullet lists in soul texts
 * that a SoulSource callback returns. It scores those skills against task text, orders agents,
 * names agents and picks their colours, and reloads when souls change. The first class feeds it an
 * in-memory FixtureSouls map, which the test edits between reloads. The second runs the real
 * SoulLoader over souls written to a temporary resource bundle and over user override files. The
 * third checks the process-wide shared registry over the built-in souls. The registry is usable
 * right after construction, without a call to reload().
 */
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Core/Colours.h"
#include "Core/NotificationNames.h"
#include "Core/StandardAgents.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"
#include "Skills/AgentNames.h"
#include "Skills/SkillRegistry.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

using Skill = SkillRegistry::Skill;
using Match = SkillRegistry::Match;

namespace {

// Builds soul text as front matter, then a "# id" heading, a "Charter." paragraph and the skills
// text exactly as given. An empty title or display name leaves its line out, and display_name
// comes before title. For example soulText("lex", "S") gives "---\nid: lex\n---\n#
// lex\nCharter.\n\nS".
QString soulText(const QString &id, const QString &skills, const QString &title = {},
                 const QString &displayName = {})
{
    const QString titleLine = title.isEmpty() ? QString() : "title: " + title + "\n";
    const QString nameLine = displayName.isEmpty() ? QString() : "display_name: " + displayName + "\n";
    return "---\nid: " + id + "\n" + nameLine + titleLine + "---\n# " + id + "\nCharter.\n\n" + skills;
}

// Fills both the parsed fields and the raw text, so the registry sees matching values whichever it
// reads. An empty title or display name leaves that field at its default.
Soul fixtureSoul(const QString &id, const QString &skills, const QString &title = {},
                 const QString &displayName = {})
{
    Soul soul;
    soul.id = id;
    if (!title.isEmpty())
        soul.title = title;
    if (!displayName.isEmpty())
        soul.displayName = displayName;
    soul.rawText = soulText(id, skills, title, displayName);
    return soul;
}

// A soul source the test edits between reloads.
struct FixtureSouls
{
    // Keyed by soul id, so put() on an existing id replaces that soul, which is how tests rename
    // or rewrite one.
    QMap<QString, Soul> souls;
    void put(const QString &id, const QString &skills, const QString &title = {}, const QString &displayName = {})
    {
        souls.insert(id, fixtureSoul(id, skills, title, displayName));
    }
    // The lambda captures this, so the fixture must outlive any registry built on it. Each call
    // returns the map as it is at that moment, so edits show on the registry's next read.
    SkillRegistry::SoulSource source()
    {
        return [this] { return souls; };
    }
};

// Reduces matches to their skill ids so a test can compare ranking order in one step.
QStringList matchIds(const QList<Match> &matches)
{
    QStringList list;
    for (const Match &match : matches)
        list << match.skill.id;
    return list;
}

} // namespace

class SkillRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected scores equal the number of task words shared with a skill plus that number
    // divided by the count of words in the skill. Layout audit shares layout, audit and spacing
    // out of four words: 3 + 3/4 = 3.75. Layout check shares two of four: 2 + 2/4. Spacing scale
    // shares one of three: 1 + 1/3. Palette shares none and is left out. The bold markers around
    // "Layout audit" do not reach the id.
    void matchScoresByKeywordOverlap()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- **Layout audit** — checks spacing\n- Spacing scale — tokens\n"
                                "- Palette — pick colours\n");
        fixture.put("reviewer", "## Skills\n- Layout check — spacing review\n");
        SkillRegistry registry(fixture.source());

        const QList<Match> matches = registry.match("audit the layout spacing", 10);
        QCOMPARE(matchIds(matches),
                 (QStringList{"designer.layout-audit", "reviewer.layout-check", "designer.spacing-scale"}));
        QCOMPARE(matches.at(0).score, 3.75);
        QCOMPARE(matches.at(0).agentID, QStringLiteral("designer"));
        QCOMPARE(matches.at(1).score, 2 + 2.0 / 4);
        QCOMPARE(matches.at(2).score, 1 + 1.0 / 3);

        // A limit truncates the ranked list. A limit of zero or below, a task with no shared
        // words, and an empty task all give an empty list.
        QCOMPARE(registry.match("audit the layout spacing", 1), matches.mid(0, 1));
        QCOMPARE(registry.match("audit the layout spacing", 0), QList<Match>());
        QCOMPARE(registry.match("audit the layout spacing", -1), QList<Match>());
        QCOMPARE(registry.match("do it to me", 10), QList<Match>());
        QCOMPARE(registry.match("", 10), QList<Match>());
        // bestAgent names the agent of the top match, or nullopt when nothing matches.
        QCOMPARE(registry.bestAgent("spacing audit"), std::optional<QString>("designer"));
        QCOMPARE(registry.bestAgent("unrelated words"), std::nullopt);
    }

    // Both skills score the same on "papers", and they stay in bullet order (zeta, then alpha)
    // rather than alphabetical order.
    void equalScoresKeepBulletOrderWithinAnAgent()
    {
        FixtureSouls fixture;
        fixture.put("lex", "## Skills\n- Zeta research — papers\n- Alpha research — papers\n");
        SkillRegistry registry(fixture.source());
        QCOMPARE(matchIds(registry.match("papers", 5)), (QStringList{"lex.zeta-research", "lex.alpha-research"}));
    }

    // agentOrder puts overlord, designer, lex, builder and reviewer first in a fixed order, then
    // any other agent. A soul with no skill bullets, or no Skills heading at all, appears in
    // neither list. skillsByAgent keys come back sorted alphabetically.
    void agentOrderRanksBuiltInsFirst()
    {
        FixtureSouls fixture;
        for (const QString id : {"lex", "designer", "builder", "zeta", "overlord", "reviewer"})
            fixture.put(id, "## Skills\n- Work — done\n");
        fixture.put("silent", "## Skills\nOnly prose here.\n");
        fixture.put("headless", "No skills heading at all.\n");
        SkillRegistry registry(fixture.source());
        QCOMPARE(registry.agentOrder(),
                 (QStringList{"overlord", "designer", "lex", "builder", "reviewer", "zeta"}));
        QCOMPARE(registry.skillsByAgent().keys(),
                 (QStringList{"builder", "designer", "lex", "overlord", "reviewer", "zeta"}));
    }

    // Skill ids are "<agent id>.<slug>", and lookup is exact: case-sensitive, with spaces in the
    // agent id kept as they are. An unknown or empty id gives nullopt. The same bullet under two
    // agents gives two distinct ids.
    void skillLookupByExactId()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- Layout audit — checks\n");
        fixture.put("odd id", "## Skills\n- Layout audit — again\n");
        SkillRegistry registry(fixture.source());
        QCOMPARE(registry.skill("designer.layout-audit")->detail, QStringLiteral("checks"));
        QCOMPARE(registry.skill("odd id.layout-audit")->agentID, QStringLiteral("odd id"));
        QCOMPARE(registry.skill("designer.nope"), std::nullopt);
        QCOMPARE(registry.skill(""), std::nullopt);
        QCOMPARE(registry.skill("Designer.layout-audit"), std::nullopt);
    }

    // The soul title is never used as a name. Without display_name the name comes from the id,
    // except that "overlord" gives "M", and an empty id gives an empty string. displayName reads
    // the source on every call, so a new display_name shows with no reload. A non-standard agent
    // gets textSecondary, from the light palette by default or from the palette passed in.
    void displayNameAndAccentAskAtEveryCall()
    {
        FixtureSouls fixture;
        // A soul's title is a role sentence for its prompts; views name the agent.
        const QString role = QStringLiteral("the studio's product designer who plans, designs, builds and ships");
        fixture.put("designer", "", role);
        SkillRegistry registry(fixture.source());
        QCOMPARE(registry.displayName("designer"), QStringLiteral("Designer"));
        QCOMPARE(registry.displayName("overlord"), QStringLiteral("M"));
        QCOMPARE(registry.displayName("data-designer"), QStringLiteral("Data-Designer"));
        QCOMPARE(registry.displayName(""), QString());
        // A renamed soul shows its new name without a reload.
        fixture.put("designer", "", role, "Layout Lead");
        QCOMPARE(registry.displayName("designer"), QStringLiteral("Layout Lead"));

        QCOMPARE(registry.accentColor("designer"), *StandardAgents::accentColor("designer"));
        QCOMPARE(registry.accentColor("data-designer"), Colours::shared().light()->textSecondary);
        QCOMPARE(registry.accentColor("data-designer", Colours::shared().dark()),
                 Colours::shared().dark()->textSecondary);
    }

    // A word starts after any non-word character. Its first letter is upper-cased and the rest
    // lower-cased. Digits count as word characters, so "3d" keeps its lower-case d, and accented
    // letters are cased too.
    void capitalisationStartsWordsAfterAnyNonWordCharacter_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::newRow("hyphen") << "data-designer" << "Data-Designer";
        QTest::newRow("mixed case") << "dATA_dESIGNER" << "Data_Designer";
        QTest::newRow("dots and digits") << "v2.agent x" << "V2.Agent X";
        QTest::newRow("digit keeps the word") << "3d-artist" << "3d-Artist";
        QTest::newRow("accented") << QString::fromUtf8("élan-été") << QString::fromUtf8("Élan-Été");
        QTest::newRow("empty") << "" << "";
    }
    void capitalisationStartsWordsAfterAnyNonWordCharacter()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QCOMPARE(AgentNames::name(id, std::nullopt), title);
        // A name the soul supplies is returned as it stands, whatever the id.
        QCOMPARE(AgentNames::name(id, QStringLiteral("Soul name")), QStringLiteral("Soul name"));
    }

    // One reload emits exactly two signals: the skills map first, then the agent order, so
    // anything reacting to the order already sees the new skills.
    void reloadPublishesSkillsThenOrderOnce()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- Layout — grids\n");
        SkillRegistry registry(fixture.source());
        SignalRecorder recorder(&registry);
        registry.reload();
        QCOMPARE(recorder.names(), (QStringList{"skillsByAgentChanged", "agentOrderChanged"}));
    }

    // A reload over unchanged souls gives an equal map. After that, every soul-changed posting
    // reloads everything, whatever agentID it carries. The first posting names designer, yet it
    // both drops designer and adds lex.
    void everySoulChangeReloadsInFull()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- Layout — grids\n");
        SkillRegistry registry(fixture.source());
        const SkillRegistry::SkillMap before = registry.skillsByAgent();
        registry.reload();
        QCOMPARE(registry.skillsByAgent(), before);

        fixture.put("lex", "## Skills\n- Research — sources\n");
        fixture.souls.remove("designer");
        SignalRecorder recorder(&registry);
        // Whatever agent the posting names, or none at all.
        NotificationCenter::shared().post(NotificationNames::dazerorSoulChanged, {{"agentID", "designer"}});
        QCOMPARE(registry.agentOrder(), QStringList{"lex"});
        fixture.put("designer", "## Skills\n- Layout — grids\n");
        NotificationCenter::shared().post(NotificationNames::dazerorSoulChanged, {});
        NotificationCenter::shared().post(NotificationNames::dazerorSoulChanged, {{"agentID", 42}});
        fixture.souls.remove("lex");
        for (int i = 0; i < 50; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorSoulChanged, {{"agentID", "*"}});
        QCOMPARE(registry.agentOrder(), QStringList{"designer"});
        // 1 + 1 + 1 + 50 postings gives 53: each posting reloads and emits once, even when nothing
        // changed, and none are merged.
        QCOMPARE(recorder.count("skillsByAgentChanged"), 53);
    }

    // Once the registry is destroyed, a posting must not reach its source. The read count stays at
    // its value from the end of the registry's life.
    void aDestroyedRegistryIsNeverCalled()
    {
        FixtureSouls fixture;
        int reads = 0;
        {
            SkillRegistry registry([&] { ++reads; return fixture.souls; });
        }
        const int afterLife = reads;
        NotificationCenter::shared().post(NotificationNames::dazerorSoulChanged, {{"agentID", "*"}});
        QCOMPARE(reads, afterLife);
    }

    // Checks that skillsByAgent and agentOrder reach QML as notifying properties. A reload must
    // re-evaluate a binding that reads both of them.
    void qmlSeesThePublishedFields()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- **Layout audit** — checks spacing\n");
        fixture.put("lex", "## Skills\n- Research — sources\n");
        SkillRegistry registry(fixture.source());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\nQtObject {\n"
                          "    property var registry\n"
                          "    property int redraws: 0\n"
                          "    property string firstTitle: registry ? registry.skillsByAgent[registry.agentOrder[0]][0].title : ''\n"
                          "    onFirstTitleChanged: redraws += 1\n"
                          "    property var order: registry ? registry.agentOrder : []\n"
                          "}\n",
                          QUrl("file:///tests/Skills/Registry.qml"));
        // Setting the registry as an initial property means the bindings first evaluate with it
        // already present. probe is declared after engine, so it is destroyed first.
        std::unique_ptr<QObject> probe(component.createWithInitialProperties(
            {{"registry", QVariant::fromValue<QObject *>(&registry)}}));
        QVERIFY2(probe, qPrintable(component.errorString()));
        // The title keeps its markdown bold markers, even though the id drops them.
        QCOMPARE(probe->property("firstTitle").toString(), QStringLiteral("**Layout audit**"));
        QCOMPARE(probe->property("order").toStringList(), (QStringList{"designer", "lex"}));
        fixture.put("designer", "## Skills\n- Grids — columns\n");
        // redraws is reset here because the first evaluation may already have counted. After the
        // reload the title changes once. The second of the reload's two signals re-evaluates the
        // binding to the same "Grids" and fires no further change, so the count is 1.
        probe->setProperty("redraws", 0);
        registry.reload();
        QCOMPARE(probe->property("firstTitle").toString(), QStringLiteral("Grids"));
        QCOMPARE(probe->property("redraws").toInt(), 1);
    }

    // The task has 100,001 words: 997 distinct filler words repeated, plus "layout", which is the
    // only one the skill shares. The 20 s bound catches work that grows far faster than the task's
    // length.
    void hugeTasksMatchPromptly()
    {
        FixtureSouls fixture;
        fixture.put("designer", "## Skills\n- Layout audit — checks spacing\n");
        SkillRegistry registry(fixture.source());
        QString task;
        for (int i = 0; i < 100000; ++i)
            task += "word" + QString::number(i % 997) + " ";
        task += "layout";
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(matchIds(registry.match(task, 3)), QStringList{"designer.layout-audit"});
        QVERIFY(!SkillRegistry::tokenize(task).isEmpty());
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }
};

// The real soul loader over fixture souls and the test's temporary home.
class SkillRegistryWithSoulsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

    // User overrides live under the app-support souls folder. Deleting one there brings back the
    // bundled soul.
    static QString overridePath(const QString &agent)
    {
        return QDir(AppPaths::appSupport()).filePath("souls/" + agent + ".md");
    }

private slots:
    // Three bundled souls. Reviewer has no skill bullets, so only designer and lex should be
    // listed. Clearing the root afterwards stops later tests from reading the temporary folder.
    void initTestCase()
    {
        writeFile(m_bundle.filePath("Souls/designer.md"),
                  soulText("designer", "## Skills\n- Layout audit — checks spacing\n", "Designer").toUtf8());
        writeFile(m_bundle.filePath("Souls/lex.md"), soulText("lex", "## Skills\n- Research — sources\n").toUtf8());
        writeFile(m_bundle.filePath("Souls/reviewer.md"), soulText("reviewer", "No skills.\n").toUtf8());
        ResourceBundle::setRoot(m_bundle.path());
    }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void followsSavedAndRemovedOverrides()
    {
        SoulLoader loader;
        // sourceOf adapts the loader into a SoulSource, so the registry sees bundled souls merged
        // with user overrides.
        SkillRegistry registry(SkillRegistry::sourceOf(loader));
        QCOMPARE(registry.agentOrder(), (QStringList{"designer", "lex"}));
        const SkillRegistry::SkillMap original = registry.skillsByAgent();
        registry.reload();
        QCOMPARE(registry.skillsByAgent(), original);

        // saveUserSoul returns nullopt on success. The registry reflects the save with no reload
        // call: designer loses its skills and takes its new display name.
        QCOMPARE(loader.saveUserSoul(soulText("designer", "No skills any more.\n", "a layout lead", "Layout Lead"),
                                     "designer"),
                 std::nullopt);
        QCOMPARE(registry.agentOrder(), QStringList{"lex"});
        QVERIFY(!registry.skillsByAgent().contains("designer"));
        QCOMPARE(registry.displayName("designer"), QStringLiteral("Layout Lead"));

        // Deleting the override is picked up asynchronously, so the order is polled for up to 10
        // s. After that, skills and name are back to their bundled values.
        QVERIFY(QFile::remove(overridePath("designer")));
        QTRY_COMPARE_WITH_TIMEOUT(registry.agentOrder(), (QStringList{"designer", "lex"}), 10000);
        QCOMPARE(registry.skillsByAgent(), original);
        QCOMPARE(registry.displayName("designer"), QStringLiteral("Designer"));
    }
};

// The process-wide registry over the studio's own built-in souls.
class SharedSkillRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void builtInSoulsGiveEveryPaletteAgent()
    {
        // shared() returns the same instance every time. Every agent it lists must have at least
        // one skill, and the check fails naming the agent that has none.
        SkillRegistry &registry = SkillRegistry::shared();
        QCOMPARE(&registry, &SkillRegistry::shared());
        QVERIFY(!registry.agentOrder().isEmpty());
        QCOMPARE(registry.agentOrder().first(), QStringLiteral("overlord"));
        QVERIFY(registry.skill("designer.layout-audit"));
        for (const QString &agent : registry.agentOrder())
            QVERIFY2(!registry.skillsByAgent().value(agent).isEmpty(), qPrintable(agent));
    }
};

DZ_TEST(SkillRegistryTest)
DZ_TEST(SkillRegistryWithSoulsTest)
DZ_TEST(SharedSkillRegistryTest)

#include "tst_SkillRegistry.moc"
