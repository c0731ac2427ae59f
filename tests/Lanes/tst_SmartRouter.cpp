/*
 * Tests SmartRouter::plan, which sorts a prompt into a TaskClass and then picks an ordered list of
 * tiers, a parallelism and a reasoning string from RoutingContext flags. Table rows cover each
 * class under different flag sets; further tests cover classification alone, a megabyte prompt,
 * and the fact that the network and trained-brain flags leave plans unchanged. The rest check
 * conversion to Dazeror's runtime tiers and plans, and the round trip of raw values.
 */
#include "support/TestMain.h"

#include "Lanes/SmartRouter.h"

#include <QTest>

using TaskClass = SmartRouter::TaskClass;
using Tier = SmartRouter::Tier;

namespace {

// "fhl" picks the flags that are true: f free cloud, h frontier key, l local
// Ollama, n network, t trained bundled brain.
RoutingContext context(const QString &flags)
{
    RoutingContext context;
    context.hasFreeCloud = flags.contains('f');
    context.hasFrontierKey = flags.contains('h');
    context.hasLocalOllama = flags.contains('l');
    context.hasNetwork = flags.contains('n');
    context.hasTrainedBundled = flags.contains('t');
    return context;
}

// Raw strings make tier lists comparable with the string lists in the data rows.
QStringList rawTiers(const QList<Tier> &tiers)
{
    QStringList raws;
    for (const Tier tier : tiers)
        raws << SmartRouter::rawValue(tier);
    return raws;
}

} // namespace

class SmartRouterTest : public QObject
{
    Q_OBJECT
private slots:
    void plansPrompts_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("taskClass");
        QTest::addColumn<QStringList>("tiers");
        QTest::addColumn<int>("parallelism");
        QTest::addColumn<QString>("reasoning");
        // Bundled appears in every row. Parallelism is 3 only for freshDesign and deepRedesign,
        // and the reasoning string names the chosen tiers joined with " + ".
        QTest::newRow("empty") << "" << "" << "ambiguous" << QStringList{"bundled"} << 1
                               << "Ambiguous → bundled for safety";
        QTest::newRow("empty, free cloud") << "" << "f" << "ambiguous" << QStringList{"bundled", "free"} << 1
                                           << "Ambiguous → bundled for safety";
        QTest::newRow("brand") << "Make it feel like a bank app" << "" << "brand" << QStringList{"bundled"} << 1
                               << "Aesthetic swap → bundled brain (instant token override, no LLM call)";
        QTest::newRow("fresh design") << "Redesign a pricing page" << "" << "freshDesign" << QStringList{"bundled"} << 3
                                      << "Fresh design → fan out: bundled in parallel";
        // Even with every flag set, fresh design leaves frontier out.
        QTest::newRow("fresh design, everything")
            << "sketch the onboarding" << "fhlnt" << "freshDesign" << QStringList{"bundled", "free", "local"} << 3
            << "Fresh design → fan out: bundled + free + local in parallel";
        // deepRedesign adds free or frontier depending on which flag is set.
        QTest::newRow("deep redesign, free cloud")
            << "start over" << "f" << "deepRedesign" << QStringList{"bundled", "free"} << 3
            << "Deep redesign → escalate Frontier in the mix: bundled + free";
        QTest::newRow("deep redesign, frontier key")
            << "Rethink it" << "h" << "deepRedesign" << QStringList{"bundled", "frontier"} << 3
            << "Deep redesign → escalate Frontier in the mix: bundled + frontier";
        QTest::newRow("critic") << "review this" << "" << "criticPass" << QStringList{"bundled"} << 1
                                << "Critic pass → bundled";
        // With local Ollama the critic pass puts local first and bundled last; with all flags,
        // frontier is left out.
        QTest::newRow("critic, local") << "review this" << "l" << "criticPass" << QStringList{"local", "bundled"} << 1
                                       << "Critic pass → local";
        QTest::newRow("critic, everything") << "audit it" << "fhl" << "criticPass"
                                            << QStringList{"local", "free", "bundled"} << 1 << "Critic pass → local";
        // The accessibility order (bundled, local, free) differs from the critic order for similar
        // flags.
        QTest::newRow("accessibility") << "check the WCAG contrast" << "fl" << "heuristicCheck"
                                       << QStringList{"bundled", "local", "free"} << 1
                                       << "Accessibility check → bundled with W2 heuristics RAG";
        // Component lookup drops local even when it is available.
        QTest::newRow("component") << "add a footer" << "fhl" << "componentLookup" << QStringList{"bundled", "free"}
                                   << 1 << "Component lookup → bundled brain + W2 RAG (no LLM call needed)";
        QTest::newRow("simple edit") << "rename the title" << "fhl" << "simpleEdit" << QStringList{"bundled"} << 1
                                     << "Simple edit → bundled brain only (instant, no network)";
    }
    void plansPrompts()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, flags);
        QFETCH(QString, taskClass);
        QFETCH(QStringList, tiers);
        QFETCH(int, parallelism);
        QFETCH(QString, reasoning);
        const SmartRouter::Plan plan = SmartRouter::plan(prompt, context(flags));
        QCOMPARE(SmartRouter::rawValue(plan.taskClass), taskClass);
        QCOMPARE(rawTiers(plan.tiers), tiers);
        QCOMPARE(plan.parallelism, parallelism);
        QCOMPARE(plan.reasoning, reasoning);
    }

    // Each prompt is planned with a default RoutingContext, so only the task class is checked.
    void classifiesPrompts_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("taskClass");
        QTest::newRow("make it pop") << "make it pop" << "ambiguous";
        // "playful" alone stays ambiguous while "More playful" is brand: the match needs more than
        // the single word.
        QTest::newRow("playful alone") << "playful" << "ambiguous";
        QTest::newRow("more playful") << "More playful please" << "brand";
        // The typographic apostrophe does not match the phrase, though the ASCII and
        // apostrophe-free spellings do.
        QTest::newRow("typographic apostrophe") << QStringLiteral("What’s wrong here") << "ambiguous";
        QTest::newRow("ASCII apostrophe") << "What's wrong here" << "criticPass";
        QTest::newRow("no apostrophe") << "whats wrong here" << "criticPass";
        QTest::newRow("article at the end") << "Please add a" << "ambiguous";
        QTest::newRow("add a footer") << "add a footer" << "componentLookup";
        // The prompt contains a critic phrase before a brand phrase, yet brand wins: groups are
        // tried in a fixed order, not by position in the text.
        QTest::newRow("earliest group wins") << "review this and make it feel like a magazine" << "brand";
        QTest::newRow("style of") << "in the style of Swiss posters" << "brand";
        QTest::newRow("a11y") << "run an a11y pass" << "heuristicCheck";
        QTest::newRow("dashboard for") << "a dashboard for sales" << "freshDesign";
        QTest::newRow("delete the") << "delete the hero" << "simpleEdit";
        QTest::newRow("odd unicode") << QStringLiteral("\u202E") + QChar(0xD800) + QChar(0) + QStringLiteral("\U0001F600")
                                     << "ambiguous";
    }
    void classifiesPrompts()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, taskClass);
        QCOMPARE(SmartRouter::rawValue(SmartRouter::plan(prompt, {}).taskClass), taskClass);
    }

    void plansAMegabytePrompt()
    {
        // 1,048,576 characters precede the phrase, which must still be found at the very end.
        const QString huge = QString(1 << 20, QLatin1Char('z')) + QStringLiteral(" start over");
        const auto plan = SmartRouter::plan(huge, context("h"));
        QCOMPARE(plan.taskClass, TaskClass::deepRedesign);
        QCOMPARE(rawTiers(plan.tiers), (QStringList{"bundled", "frontier"}));
    }

    void networkAndTrainedBrainChangeNoPlan()
    {
        const QStringList prompts{"", "make it look like a zine", "whats wrong", "contrast", "from scratch",
                                  "design an app", "insert a table", "hide the nav", "hello"};
        // Three base flag sets times nine prompts; appending 'n' and 't' must give plans equal
        // under Plan's ==.
        for (const QString &base : {QString(), QString("f"), QString("fhl")}) {
            for (const QString &prompt : prompts)
                QCOMPARE(SmartRouter::plan(prompt, context(base + "nt")), SmartRouter::plan(prompt, context(base)));
        }
    }

    void mapsToRuntimeTiersByRawValue()
    {
        // Conversion goes by raw value, so each tier survives the round trip to the runtime enum
        // and back.
        for (const Tier tier : SmartRouter::allTiers()) {
            QCOMPARE(Dazeror::rawValue(SmartRouter::toRuntime(tier)), SmartRouter::rawValue(tier));
            QCOMPARE(SmartRouter::fromRuntime(SmartRouter::toRuntime(tier)), tier);
        }
        QCOMPARE(SmartRouter::fromRuntime(Dazeror::Tier::local), Tier::local);
        QCOMPARE(SmartRouter::fromRuntime(Dazeror::Tier::free), Tier::free);
        // free and local sit in different positions in the two enumerations.
        const SmartRouter::Plan plan{TaskClass::freshDesign, {Tier::local, Tier::free, Tier::frontier}, 5, "x"};
        const Dazeror::LanePlan runtimePlan = SmartRouter::toRuntime(plan);
        QCOMPARE(runtimePlan.tiers,
                 (QList<Dazeror::Tier>{Dazeror::Tier::local, Dazeror::Tier::free, Dazeror::Tier::frontier}));
        QCOMPARE(runtimePlan.parallelism, 5);
    }

    void rawValuesRoundTrip()
    {
        QStringList classes;
        // The task classes are listed in allTaskClasses order, and each one round-trips through
        // its raw value.
        for (const TaskClass taskClass : SmartRouter::allTaskClasses()) {
            classes << SmartRouter::rawValue(taskClass);
            QCOMPARE(SmartRouter::taskClassFromRaw(classes.last()), taskClass);
        }
        QCOMPARE(classes, (QStringList{"simpleEdit", "componentLookup", "freshDesign", "deepRedesign", "criticPass",
                                       "heuristicCheck", "brand", "ambiguous"}));
        QCOMPARE(rawTiers(SmartRouter::allTiers()), (QStringList{"bundled", "free", "local", "frontier"}));
        for (const Tier tier : SmartRouter::allTiers())
            QCOMPARE(SmartRouter::tierFromRaw(SmartRouter::rawValue(tier)), tier);
        // Lookups from raw values are case-sensitive, so capitalised names give nullopt.
        QCOMPARE(SmartRouter::taskClassFromRaw("Brand"), std::nullopt);
        QCOMPARE(SmartRouter::tierFromRaw("Bundled"), std::nullopt);
    }
};

DZ_TEST(SmartRouterTest)
#include "tst_SmartRouter.moc"
