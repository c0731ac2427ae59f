/*
 * Checks the souls shipped in the resource bundle against the list of built-in agents. The Souls
 * folder must hold exactly one .md file per agent. Each file must load through SoulLoader with
 * every parsed part filled in and at least three skill bullets, and its whole body must fit a 5000
 * prompt budget untouched. Only the designer, reviewer and builder prompts may end on the design
 * token block. The loader is built once in initTestCase, after the bundle root is confirmed, and
 * dropped in cleanupTestCase.
 */
#include "support/TestMain.h"

#include "Core/DesignSystemRegistry.h"
#include "Core/StandardAgents.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QTest>

namespace {

// Public IDs plus the reviewer and builder IDs; the file-per-agent check and the per-agent data
// table both come from this one list, so adding an agent here demands a matching soul file.
QStringList builtInIDs()
{
    return StandardAgents::publicIDs() + QStringList{StandardAgents::reviewerID, StandardAgents::builderID};
}

// "- Title — detail" bullets of the first "## Skills" section, as the skill
// registry reads them.
QStringList skillBullets(const QString &text)
{
    const QStringList lines = text.split('\n');
    // indexOf gives -1 when there is no heading; the heading >= 0 test in the loop condition then
    // stops the loop before any line is read, so the result is an empty list.
    const qsizetype heading = lines.indexOf("## Skills");
    QStringList bullets;
    for (qsizetype i = heading + 1; heading >= 0 && i < lines.size(); ++i) {
        // The next level-two heading closes the section, so bullets in later sections are never
        // counted.
        if (lines.at(i).startsWith("## "))
            break;
        if (lines.at(i).startsWith("- "))
            bullets << lines.at(i);
    }
    return bullets;
}

} // namespace

// The souls shipped in the resource bundle, one per built-in agent.
class BuiltinSoulsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<SoulLoader> m_loader;

private slots:
    void initTestCase()
    {
        QVERIFY2(!ResourceBundle::root().isEmpty(), "set RODOZIZUVEZIR_RESOURCES");
        m_loader = std::make_unique<SoulLoader>();
    }
    void cleanupTestCase() { m_loader.reset(); }

    void oneFilePerAgent()
    {
        QStringList expected;
        for (const QString &id : builtInIDs())
            expected << id + ".md";
        // entryList is already sorted by name, so sorting the expected names makes the comparison
        // exact; any extra or missing .md file fails it.
        expected.sort();
        QCOMPARE(QDir(ResourceBundle::path("Souls")).entryList({"*.md"}, QDir::Files, QDir::Name), expected);
    }

    void everyAgentHasAFullSoul_data()
    {
        QTest::addColumn<QString>("id");
        for (const QString &id : builtInIDs())
            QTest::newRow(qPrintable(id)) << id;
    }
    void everyAgentHasAFullSoul()
    {
        QFETCH(QString, id);
        const SoulLoader &loader = *m_loader;
        QVERIFY(loader.byID().contains(id));
        const Soul soul = loader.byID().value(id);
        // The loaded raw text must equal the bundled default for the same id, and backingDefault
        // must be set below.
        QCOMPARE(loader.bundledDefaultSoul(id), std::optional(soul.rawText));
        QVERIFY(!soul.rawText.contains('\r'));
        QCOMPARE(soul.displayName, StandardAgents::displayTitle(id));
        QVERIFY(soul.title && !soul.title->isEmpty());
        QVERIFY(!soul.charter.isEmpty());
        QVERIFY(!soul.charterSnippet.isEmpty());
        QVERIFY(!soul.bodyHead.isEmpty());
        QVERIFY(soul.backingDefault);

        const QStringList bullets = skillBullets(soul.rawText);
        // Fewer than three bullets, including none when the Skills heading is absent, fails with
        // the agent id as the message.
        QVERIFY2(bullets.size() >= 3, qPrintable(id));
        for (const QString &bullet : bullets)
            QVERIFY2(bullet.indexOf(" — ") > 2, qPrintable(bullet));

        // Whole souls fit the smallest budget any caller passes.
        const std::optional<QString> prompt = loader.fullSystemPrompt(id, 5000);
        QVERIFY(prompt && prompt->contains(soul.fullBody));
        QVERIFY(!prompt->contains("soul truncated"));
    }

    // The agents that make or judge designs close on the shipped token
    // manifest; the others carry none.
    void designAgentsCarryTheShippedTokens()
    {
        const QString manifest = DesignSystemRegistry::shared().formatTokenManifest();
        QVERIFY(manifest.contains("  shadow.glow-md = "));
        const QString block = "\n\n# Design System Tokens (use ONLY these)\n" + manifest + "\n";
        for (const char *id : {"designer", "reviewer", "builder"})
            QVERIFY2(m_loader->fullSystemPrompt(id, 12000)->endsWith(block), id);
        QVERIFY(!m_loader->fullSystemPrompt("companion", 12000)->contains("Design System Tokens"));
    }
};

DZ_TEST(BuiltinSoulsTest)
#include "tst_BuiltinSouls.moc"
