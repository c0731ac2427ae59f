/*
 * Tests ToolDispatcher: the tools section written for each agent, the order and permissions of the
 * registry, the result history, and the answers of each tool family. The section is compared with
 * golden files under the test data folder. Every dispatch gives an optional ToolResult carrying
 * the tool name, success flag, text and timestamp, and records it in recentResults, newest first,
 * keeping at most 30. Services are plugged in through setDesignSystem and attach(library,
 * hardware, voice, fourth). Token tools read a fixture token file, component search goes through a
 * replaced briefing function, and knowledge tools go through a fake library that records each
 * query.
 */
#include "support/ChatPartnerFakes.h"
#include "support/TestMain.h"

#include "Core/ComponentCatalog.h"
#include "Core/DesignSystemRegistry.h"
#include "Skills/ToolDispatcher.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using ToolResult = ToolDispatcher::ToolResult;

namespace {

// Built from a compile-time macro, with a trailing slash so names can be appended directly.
const QString dataDir = QStringLiteral(DZ_TEST_SOURCE_DIR "/data/");

// Returns an empty string when the file can't be opened, so a missing golden file shows up as a
// failed comparison.
QString readData(const QString &name)
{
    QFile file(dataDir + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A token file of the test's own: "4px" beside "14px", and a motion value.
DesignSystemRegistry fixtureTokens()
{
    return DesignSystemRegistry({dataDir + QStringLiteral("tokens.json")});
}

// Builds a JSON object from braced pairs. A repeated key overwrites the earlier one.
QJsonObject args(std::initializer_list<std::pair<QString, QJsonValue>> pairs)
{
    QJsonObject object;
    for (const auto &[key, value] : pairs)
        object.insert(key, value);
    return object;
}

// The library answering by kind, with what it was asked.
class KindedKnowledge : public BundledKnowledgeService
{
public:
    QMap<QString, QList<Document>> byKind;
    mutable QStringList asked; // "<kind> <text> <k>"

    // Always ready, so the dispatcher always reaches search.
    bool indexReady() const override { return true; }
    QList<Hit> search(const QString &query, int k, const KindSet &kinds) const override
    {
        // The kind is a real name only when exactly one kind is asked for. Otherwise the key "(not
        // one kind)" has no documents, and the search returns nothing.
        const QString kind =
            kinds && kinds->size() == 1 ? Document::rawValue(*kinds->cbegin()) : QStringLiteral("(not one kind)");
        asked << kind + u' ' + query + u' ' + QString::number(k);
        QList<Hit> hits;
        // mid caps the hits at k. For example, k=2 over three patterns returns Split hero and
        // Bento.
        for (const Document &document : byKind.value(kind).mid(0, k))
            hits.append({document});
        return hits;
    }
};

// display comes from humanize. The expected text below shows "primary-cta" becoming "Primary CTA".
ComponentCatalog::Item item(const QString &category, const QString &name, const QString &intent = {})
{
    ComponentCatalog::Item result;
    result.category = category;
    result.name = name;
    result.display = ComponentCatalog::humanize(name);
    result.intent = intent;
    return result;
}

} // namespace

class ToolRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    // Tool counts: builder 22, designer 21, reviewer 19, companion 17. Any other id, including a
    // capitalised "Designer" and the empty id, gets the companion's section.
    void sectionMatchesTheGoldenFile_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("tools");
        QTest::newRow("builder") << "builder" << "tools-builder.md" << 22;
        QTest::newRow("designer") << "designer" << "tools-designer.md" << 21;
        QTest::newRow("reviewer") << "reviewer" << "tools-reviewer.md" << 19;
        QTest::newRow("companion") << "companion" << "tools-companion.md" << 17;
        QTest::newRow("ids compare exactly") << "Designer" << "tools-companion.md" << 17;
        QTest::newRow("empty id") << "" << "tools-companion.md" << 17;
    }
    void sectionMatchesTheGoldenFile()
    {
        QFETCH(QString, agent);
        QFETCH(QString, golden);
        QFETCH(int, tools);
        const QString section = ToolDispatcher::toolsSection(agent);
        QCOMPARE(section, readData(golden));
        const QStringList lines = section.split(u'\n');
        QCOMPARE(lines.mid(0, 9), (QStringList{"## Available tools", "",
                                               "When you need data, emit a JSON block in your response:", "```",
                                               R"({"tool":"<name>","args":{...}})", "```", "",
                                               "The result returns on your next turn. Don't try to compute these "
                                               "from memory:",
                                               ""}));
        // 9 header lines, one line per tool, and one empty string after the final newline. For the
        // builder that is 9 + 22 + 1 = 32.
        QCOMPARE(lines.size(), 9 + tools + 1);
        QVERIFY(lines.contains(
            "- `pattern_compose(brief, k)` — Blend k=3 patterns into a composed skeleton based on the brief."));
        QVERIFY(lines.contains("- `host_capacity` — Current cluster host budgets (Mac/Zode1/Dera2/cloud). Use "
                               "BEFORE recommending model sizes."));
        QVERIFY(section.contains("Emit `{\"tool\":\"web_search\",\"args\":{\"query\":\"...\"}}` ONLY when"));
    }

    void anInstalledSectionWinsUntilRemoved()
    {
        // An installed function replaces the built-in section until an empty function is
        // installed. The test restores the default so later cases see it.
        ToolDispatcher::setToolsSectionFunction([](const QString &agent) { return "tools for " + agent; });
        QCOMPARE(ToolDispatcher::toolsSection("lex"), QString("tools for lex"));
        ToolDispatcher::setToolsSectionFunction({});
        QVERIFY(ToolDispatcher::toolsSection("lex").startsWith("## Available tools\n"));
    }

    void registryOrderAndPermissions()
    {
        QStringList names;
        for (const ToolDispatcher::ToolSpec &spec : ToolDispatcher::registry())
            names << spec.name;
        // 22 entries, from web_search to video_render, with paletteInsert at index 19.
        QCOMPARE(names.size(), 22);
        QCOMPARE(names.first(), QString("web_search"));
        QCOMPARE(names.last(), QString("video_render"));
        QCOMPARE(names.indexOf("paletteInsert"), 19);
        // Only the builder may use paletteInsert. token_lookup is open even to the empty id.
        QVERIFY(ToolDispatcher::isAllowed("paletteInsert", "builder"));
        QVERIFY(!ToolDispatcher::isAllowed("paletteInsert", "reviewer"));
        QVERIFY(!ToolDispatcher::isAllowed("paletteInsert", ""));
        QVERIFY(ToolDispatcher::isAllowed("token_lookup", ""));
        // isAllowed accepts names it doesn't know, so rejecting them is left to dispatch's
        // "Unknown tool" answer.
        QVERIFY(ToolDispatcher::isAllowed("no such tool", "companion"));
    }
};
DZ_TEST(ToolRegistryTest)

class ToolDispatchTest : public QObject
{
    Q_OBJECT
private slots:
    void dispatch_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<std::optional<QString>>("agent");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        using Agent = std::optional<QString>;
        // A nullopt agent means no agent at all, while "" is an agent id and is checked like any
        // other. Refusals name the tool and the agent.
        QTest::newRow("refused for the companion")
            << "wcag_audit" << Agent("companion") << false << "Tool wcag_audit not available for agent companion.";
        QTest::newRow("ids compare exactly")
            << "wcag_audit" << Agent("Designer") << false << "Tool wcag_audit not available for agent Designer.";
        QTest::newRow("an empty id is an agent")
            << "video_render" << Agent("") << false << "Tool video_render not available for agent .";
        QTest::newRow("code_lint for the designer")
            << "code_lint" << Agent("designer") << false << "Tool code_lint not available for agent designer.";
        QTest::newRow("paletteInsert for the reviewer")
            << "paletteInsert" << Agent("reviewer") << false << "Tool paletteInsert not available for agent reviewer.";
        // Some tools return a fixed notice with success false, whatever the agent.
        QTest::newRow("claude_consult")
            << "claude_consult" << Agent("companion") << false
            << "Direct Claude consultation is a v1.1 feature. For now, the user can select Claude Opus from the "
               "LeftRail Frontier section if they have an Anthropic key configured.";
        QTest::newRow("exemplar_retrieve")
            << "exemplar_retrieve" << Agent() << false
            << "Exemplar library not in v1. Use pattern_retrieve(brief) for closest-archetype guidance instead.";
        QTest::newRow("codex_consult")
            << "codex_consult" << Agent("builder") << false
            << "Direct Codex consultation is a v1.1 feature. For now, select 'GPT-5 Codex' from the LeftRail "
               "Frontier section if you have an OpenAI key configured.";
        QTest::newRow("multi_source_consensus")
            << "multi_source_consensus" << Agent("lex") << false
            << "Multi-model consensus is already available — user can multi-select 2+ LLMs in LeftRail and "
               "MultiModelRouter (AE7) will fan out + synthesize. Suggest that in your response.";
        // Unknown names are echoed exactly, the empty name and control characters included.
        QTest::newRow("unknown") << "nope" << Agent("builder") << false << "Unknown tool: nope";
        QTest::newRow("empty name") << "" << Agent("builder") << false << "Unknown tool: ";
        QTest::newRow("control characters") << "\x01\n\x1b" << Agent() << false << "Unknown tool: \x01\n\x1b";
    }
    // Each failure here still returns a result and is recorded exactly once.
    void dispatch()
    {
        QFETCH(QString, tool);
        QFETCH(std::optional<QString>, agent);
        QFETCH(bool, success);
        QFETCH(QString, text);
        ToolDispatcher dispatcher;
        const std::optional<ToolResult> result = dispatcher.dispatch(tool, {}, agent);
        QVERIFY(result);
        QCOMPARE(result->toolName, tool);
        QCOMPARE(result->success, success);
        QCOMPARE(result->text, text);
        QVERIFY(result->ts.isValid());
        QCOMPARE(dispatcher.recentResults().size(), 1);
        QCOMPARE(dispatcher.recentResults().first().text, text);
    }

    // With no agent, no permission check is made, and the reviewer gets the same text. The
    // checklist has a heading and 7 bullet lines.
    void theChecklistWithoutAnAgent()
    {
        ToolDispatcher dispatcher;
        const auto result = dispatcher.dispatch("wcag_audit", {}, std::nullopt);
        QVERIFY(result && result->success);
        QVERIFY(result->text.startsWith(
            "WCAG 2.2 checklist (call DesignCritic for full audit):\n- 1.1.1 alt text on every image"));
        QCOMPARE(result->text.count("\n- "), 7);
        QCOMPARE(dispatcher.dispatch("wcag_audit", {}, QString("reviewer"))->text, result->text);
    }

    // paletteInsert gives no result at all, with or without an agent. Nothing is recorded and no
    // change is signalled.
    void paletteInsertIsTheChatEnginesOwn()
    {
        ToolDispatcher dispatcher;
        QSignalSpy changes(&dispatcher, &ToolDispatcher::recentResultsChanged);
        QVERIFY(!dispatcher.dispatch("paletteInsert", args({{"category", "Buttons"}}), QString("designer")));
        QVERIFY(!dispatcher.dispatch("paletteInsert", {}, std::nullopt));
        QVERIFY(dispatcher.recentResults().isEmpty());
        QCOMPARE(changes.size(), 0);
    }

    // After 31 dispatches, the newest ("30") comes first. The oldest ("0") is trimmed, so the last
    // entry is "1".
    void keepsTheThirtyNewest()
    {
        ToolDispatcher dispatcher;
        QSignalSpy changes(&dispatcher, &ToolDispatcher::recentResultsChanged);
        for (int i = 0; i < 31; ++i)
            dispatcher.dispatch("previous_session_search", args({{"query", QString::number(i)}}), std::nullopt);
        const QList<ToolResult> &results = dispatcher.recentResults();
        QCOMPARE(results.size(), 30);
        QVERIFY(results.first().text.contains("'30'"));
        QVERIFY(results.last().text.contains("'1'"));
        // One signal per insertion, 31 in all, plus one more when the 31st insertion pushes the
        // count over 30 and is trimmed.
        QCOMPARE(changes.size(), 32); // the 31st insertion, then its trim
        QCOMPARE(dispatcher.property("recentResults").toList().size(), 30);
    }
};
DZ_TEST(ToolDispatchTest)

class TokenToolsTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows run against the fixture tokens. Each row pins both the success flag and the exact text.
    void tokenTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        // Returned when the name lacks a non-empty category, a dot, or a non-empty key.
        const QString shape = "Token name must be 'category.key' (e.g. color.brand-primary)";
        QTest::newRow("no name") << "token_lookup" << QJsonObject() << false << "missing arg: name";
        // A name that isn't a string counts as missing.
        QTest::newRow("name of another type") << "token_lookup" << args({{"name", 5}}) << false << "missing arg: name";
        QTest::newRow("category alone") << "token_lookup" << args({{"name", "color"}}) << false << shape;
        QTest::newRow("key alone") << "token_lookup" << args({{"name", ".brand"}}) << false << shape;
        QTest::newRow("trailing dot") << "token_lookup" << args({{"name", "color."}}) << false << shape;
        // Only the first dot splits the name, so "brand.primary" is the key.
        QTest::newRow("key with a dot") << "token_lookup" << args({{"name", "color.brand.primary"}}) << true
                                        << "color.brand.primary = #101010";
        QTest::newRow("found") << "token_lookup" << args({{"name", "spacing.1"}}) << true << "spacing.1 = 4px";
        QTest::newRow("motion") << "token_lookup" << args({{"name", "motion.fast"}}) << true
                                << "motion.fast = 120ms ease-out";
        // The failure lists the categories the fixture has, and typography is not one of them.
        QTest::newRow("typography is no category")
            << "token_lookup" << args({{"name", "type.body"}}) << false
            << "Unknown token: type.body. Categories: color, spacing, radius, shadow, motion.";
        QTest::newRow("no html") << "token_used" << args({{"html", QJsonArray()}}) << false << "missing arg: html";
        // A motion value on its own does not count as a token being used.
        QTest::newRow("only the motion value")
            << "token_used" << args({{"html", "<div style=\"transition: 120ms ease-out\">"}}) << true
            << "No tokens detected (HTML may use raw values — token violation).";
        // Names come back sorted. The fixture puts 4px beside 14px, and this expected list pins
        // that both spacing.1 and spacing.3 are reported for padding:14px.
        QTest::newRow("sorted names")
            << "token_used" << args({{"html", "<p style=\"padding:14px;color:#4f46e5;border-radius:999px\">"}})
            << true << "Tokens used: color.brand-primary, radius.full, spacing.1, spacing.3";
        QTest::newRow("diff without html_b") << "design_token_diff" << args({{"html_a", "x"}}) << false
                                             << "missing args: html_a + html_b";
        // Runs token_used on each side and joins the two answers under Before and After.
        QTest::newRow("diff") << "design_token_diff" << args({{"html_a", "#4f46e5"}, {"html_b", "plain"}}) << true
                              << "Before:\nTokens used: color.brand-primary\n\nAfter:\nNo tokens detected (HTML may "
                                 "use raw values — token violation).";
    }
    void tokenTools()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, success);
        QFETCH(QString, text);
        const DesignSystemRegistry tokens = fixtureTokens();
        // The registry must load, so any failure in a row comes from its arguments.
        QVERIFY(tokens.tokens());
        ToolDispatcher dispatcher;
        // The dispatcher keeps a pointer. tokens is declared first, so it outlives the dispatcher.
        dispatcher.setDesignSystem(&tokens);
        const auto result = dispatcher.dispatch(tool, arguments, QString("reviewer"));
        QCOMPARE(result->success, success);
        QCOMPARE(result->text, text);
    }

    // The two lookups are recorded before the diff itself. Because the list is newest first, the
    // diff is listed ahead of them.
    void diffRecordsBothLookupsFirst()
    {
        const DesignSystemRegistry tokens = fixtureTokens();
        ToolDispatcher dispatcher;
        dispatcher.setDesignSystem(&tokens);
        dispatcher.dispatch("design_token_diff", args({{"html_a", "a"}, {"html_b", "b"}}), std::nullopt);
        QStringList names;
        for (const ToolResult &result : dispatcher.recentResults())
            names << result.toolName;
        QCOMPARE(names, (QStringList{"design_token_diff", "token_used", "token_used"}));
    }

    // A missing file and a file that isn't a token file both leave tokens unloaded. Both tools
    // then fail with the same text.
    void withoutTokens()
    {
        const DesignSystemRegistry missing({dataDir + "no-such-tokens.json"});
        const DesignSystemRegistry malformed({dataDir + "tools-builder.md"});
        for (const DesignSystemRegistry *registry : {&missing, &malformed}) {
            ToolDispatcher dispatcher;
            dispatcher.setDesignSystem(registry);
            for (const char *tool : {"token_lookup", "token_used"}) {
                const auto result = dispatcher.dispatch(tool, args({{"name", "color.x"}, {"html", "x"}}), {});
                QCOMPARE(result->text, QString("Design tokens not loaded"));
                QVERIFY(!result->success);
            }
        }
    }

    void aMegabyteOfHtmlInOnePass()
    {
        const DesignSystemRegistry tokens = fixtureTokens();
        ToolDispatcher dispatcher;
        dispatcher.setDesignSystem(&tokens);
        // A 31-character snippet repeated 35,000 times gives about a million characters with one
        // repeated token.
        const QString html = QString("<div style=\"margin:8px\">é</div>").repeated(35'000);
        QCOMPARE(dispatcher.dispatch("token_used", args({{"html", html}}), {})->text,
                 QString("Tokens used: spacing.2"));
        // code_lint on the same text with try! appended still succeeds. Its warnings are reported
        // with success true.
        QVERIFY(dispatcher.dispatch("code_lint", args({{"swift", html + "try!"}}), QString("builder"))->success);
    }
};
DZ_TEST(TokenToolsTest)

class ComponentAndKnowledgeToolsTest : public QObject
{
    Q_OBJECT
private slots:
    // While briefing is in scope, each search calls the replacement function, which records the
    // brief and limit and returns the whole catalog. The dispatcher then filters the items.
    void componentSearch()
    {
        QStringList asked;
        const QList<ComponentCatalog::Item> catalog{item("hero", "split-hero", "A hero with an image"),
                                                    item("Buttons", "primary-cta"), item("HERO", "centered")};
        ScopedStaticFunction briefing(&ComponentCatalog::setBriefingFunction,
                                      ComponentCatalog::BriefingFunction([&](const QString &brief, int limit) {
                                          asked << brief + u'|' + QString::number(limit);
                                          return catalog;
                                      }));
        ToolDispatcher dispatcher;
        const auto every = dispatcher.dispatch("component_search", {}, std::nullopt);
        QVERIFY(every->success);
        // An item without an intent shows its humanized display name instead.
        QCOMPARE(every->text, QString("Matching components:\n- hero/split-hero — A hero with an image\n"
                                      "- Buttons/primary-cta — Primary CTA\n- HERO/centered — Centered"));
        const auto heroes =
            dispatcher.dispatch("component_search", args({{"category", "HERO"}, {"intent", " big\n"}}), {});
        // The category filter ignores case, so HERO matches both hero and HERO.
        QCOMPARE(heroes->text.count("\n- "), 2);
        QVERIFY(!heroes->text.contains("primary-cta"));
        // The limit is always 8. Category and intent are joined by one space and then trimmed at
        // the ends, so " big\n" gives "HERO  big" and keeps the inner double space. With no
        // arguments the brief is empty.
        QCOMPARE(asked, (QStringList{"|8", "HERO  big|8"}));

        // A filter that leaves nothing is a failure.
        const auto none = dispatcher.dispatch("component_search", args({{"category", "Forms"}}), {});
        QVERIFY(!none->success);
        QCOMPARE(none->text, QString("No components matched. Try a different category or broader intent."));
    }

    void knowledgeTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("pattern found") << "pattern_retrieve" << args({{"brief", "hero"}}) << true << true
                                       << "Pattern: Split hero\n\nImage right, copy left.";
        QTest::newRow("aesthetic found") << "aesthetic_retrieve" << args({{"mood", "calm"}}) << true << true
                                         << "Aesthetic: Linear-style\n\nQuiet greys.";
        QTest::newRow("heuristic none") << "heuristic_check" << args({{"designContext", "zzz"}}) << true << false
                                        << "No heuristics matched this context.";
        QTest::newRow("aesthetic none") << "aesthetic_retrieve" << args({{"mood", "zzz"}}) << true << false
                                        << "No aesthetic matched. Try: Linear-style, Apple HIG, Material 3, "
                                           "Brutalist, Warm-friendly.";
        QTest::newRow("pattern none") << "pattern_retrieve" << args({{"brief", "zzz"}}) << true << false
                                      << "No matching pattern found. Try a more specific brief or use "
                                         "pattern_compose for blending.";
        QTest::newRow("brief missing") << "pattern_retrieve" << args({{"brief", 3}}) << true << false
                                       << "missing arg: brief";
        // Without a library, these tools answer as if the argument were missing, even when it is
        // given.
        QTest::newRow("mood, no library") << "aesthetic_retrieve" << args({{"mood", "calm"}}) << false << false
                                          << "missing arg: mood";
        QTest::newRow("context, no library") << "heuristic_check" << args({{"designContext", "x"}}) << false
                                             << false << "missing arg: designContext";
        // k=2 takes two hits. Each is labelled with its title, and the two are separated by "---".
        QTest::newRow("compose of 2")
            << "pattern_compose" << args({{"brief", "hero"}, {"k", 2}}) << true << true
            << "Blend these 2 patterns based on the brief:\n\nPattern 1 (Split hero):\nImage right, copy "
               "left.\n\n---\n\nPattern 2 (Bento):\nTiles.";
        // k=0 searches and finds nothing. A negative k fails before any search.
        QTest::newRow("compose of 0") << "pattern_compose" << args({{"brief", "hero"}, {"k", 0}}) << true << false
                                      << "No patterns matched";
        QTest::newRow("negative k") << "pattern_compose" << args({{"brief", "hero"}, {"k", -1}}) << true << false
                                    << "k must be 0 or more";
    }
    void knowledgeTools()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, linked);
        QFETCH(bool, success);
        QFETCH(QString, text);
        KindedKnowledge library;
        library.byKind["pattern"] = {{"Split hero", "Image right, copy left."}, {"Bento", "Tiles."},
                                     {"Third", "x"}};
        library.byKind["aesthetic"] = {{"Linear-style", "Quiet greys."}};
        // "zzz" stands for what the library holds nothing for.
        for (const QString &key : arguments.keys()) {
            if (arguments.value(key).toString() == QLatin1String("zzz"))
                library.byKind.clear();
        }
        ToolDispatcher dispatcher;
        // Only the first slot, the library, is used here.
        dispatcher.attach(linked ? &library : nullptr, nullptr, nullptr, nullptr);
        const auto result = dispatcher.dispatch(tool, arguments, QString("companion"));
        QCOMPARE(result->success, success);
        QCOMPARE(result->text, text);
        QCOMPARE(result->toolName, tool);
    }

    // The count asked for, by "k" and its fallbacks; a bad count never reaches the library.
    void composeCounts_data()
    {
        // A value that isn't a whole number, text like "3" included, falls back to 3, and so does
        // a number out of range. A negative whole number never reaches the search.
        QTest::addColumn<QJsonValue>("k");
        QTest::addColumn<QString>("asked");
        QTest::newRow("absent") << QJsonValue() << "pattern hero 3";
        QTest::newRow("text") << QJsonValue("3") << "pattern hero 3";
        QTest::newRow("fraction") << QJsonValue(2.5) << "pattern hero 3";
        QTest::newRow("huge") << QJsonValue(1e300) << "pattern hero 3";
        QTest::newRow("hugely negative") << QJsonValue(-1e300) << "pattern hero 3";
        QTest::newRow("whole") << QJsonValue(7) << "pattern hero 7";
        QTest::newRow("negative") << QJsonValue(-1) << "";
    }
    void composeCounts()
    {
        QFETCH(QJsonValue, k);
        QFETCH(QString, asked);
        KindedKnowledge library;
        ToolDispatcher dispatcher;
        dispatcher.attach(&library, nullptr, nullptr, nullptr);
        QJsonObject arguments = args({{"brief", "hero"}});
        // QJsonValue() is a null value, not an undefined one, so for the "absent" row k is
        // inserted as null.
        if (!k.isUndefined())
            arguments.insert("k", k);
        dispatcher.dispatch("pattern_compose", arguments, std::nullopt);
        // One entry per search, joined with ';'. An empty string means no search was made.
        QCOMPARE(library.asked.join(u';'), asked);
    }

    void heuristicBodiesAreCutAtTwoHundredCharacters()
    {
        KindedKnowledge library;
        // 199 'a's, then a joined emoji of five UTF-16 units, then "tail".
        const QString body = QString(199, u'a') + QStringLiteral("🧑‍🎨") + QStringLiteral("tail");
        library.byKind["heuristic"] = {{"Contrast", body}, {"Labels", "Short."}};
        ToolDispatcher dispatcher;
        dispatcher.attach(&library, nullptr, nullptr, nullptr);
        const auto result = dispatcher.dispatch("heuristic_check", args({{"designContext", "form"}}), {});
        QVERIFY(result->success);
        // The cut falls after 200 user-perceived characters: 199 'a's and the whole emoji. "tail"
        // is dropped and the emoji is never split.
        QCOMPARE(result->text, "Applicable heuristics:\n- Contrast: " + QString(199, u'a') + QStringLiteral("🧑‍🎨")
                                   + "\n- Labels: Short.");
        // The heuristic search asks for 5 hits.
        QCOMPARE(library.asked, QStringList{"heuristic form 5"});
    }

    void aLibraryGoneBetweenCallsReadsAsAbsent()
    {
        auto library = std::make_unique<KindedKnowledge>();
        library->byKind["pattern"] = {{"Split hero", "x"}};
        ToolDispatcher dispatcher;
        dispatcher.attach(library.get(), nullptr, nullptr, nullptr);
        QVERIFY(dispatcher.dispatch("pattern_retrieve", args({{"brief", "b"}}), {})->success);
        library.reset();
        // Once the library is destroyed, the answer matches the case where no library is attached.
        QCOMPARE(dispatcher.dispatch("pattern_retrieve", args({{"brief", "b"}}), {})->text,
                 QString("missing arg: brief"));
    }
};
DZ_TEST(ComponentAndKnowledgeToolsTest)

class CalculatedToolsTest : public QObject
{
    Q_OBJECT
private slots:
    void contrast_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        const QString unreadable = "Couldn't parse colors. Use #RRGGBB or rgb(R,G,B) format.";
        // Black on white is the maximum ratio, 21:1. #777777 on white comes to 4.48, just under
        // the 4.5 needed for AA, so both levels fail.
        QTest::newRow("black on white")
            << args({{"fg", "#000000"}, {"bg", "#FFFFFF"}}) << true
            << "Contrast ratio: 21.00:1\nWCAG AA (4.5:1) for normal text: PASS\nWCAG AAA (7:1): PASS";
        QTest::newRow("grey on white")
            << args({{"fg", "#777777"}, {"bg", "#ffffff"}}) << true
            << "Contrast ratio: 4.48:1\nWCAG AA (4.5:1) for normal text: FAIL\nWCAG AAA (7:1): FAIL";
        // Input is trimmed and lowercased before parsing, so an upper-case RGB with spaces around
        // it reads as white.
        QTest::newRow("rgb, trimmed and lower-cased")
            << args({{"fg", " RGB(255, 255, 255) "}, {"bg", "#000000"}}) << true
            << "Contrast ratio: 21.00:1\nWCAG AA (4.5:1) for normal text: PASS\nWCAG AAA (7:1): PASS";
        // Channels are clamped to range: -5000 becomes 0, so the colour is black and the ratio is
        // 21.
        QTest::newRow("channels clamped")
            << args({{"fg", "rgb(-5000,0,0)"}, {"bg", "#ffffff"}}) << true
            << "Contrast ratio: 21.00:1\nWCAG AA (4.5:1) for normal text: PASS\nWCAG AAA (7:1): PASS";
        // Short hex, rgba, colour names, other colour spaces, signs or spaces inside hex, nan or
        // inf, and the wrong number of channels all fail to parse.
        for (const char *color : {"#fff", "rgba(0,0,0,1)", "black", "oklch(0.5 0.1 200)", "#+f+f+f", "# fffff",
                                  "rgb(nan,0,0)", "rgb(inf,0,0)", "rgb(1,2)", "rgb(1,2,3,4)"})
            QTest::newRow(color) << args({{"fg", color}, {"bg", "#ffffff"}}) << false << unreadable;
        // Both colours are required.
        QTest::newRow("only fg") << args({{"fg", "#000000"}}) << false << "missing args: fg + bg";
    }
    void contrast()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, success);
        QFETCH(QString, text);
        ToolDispatcher dispatcher;
        const auto result = dispatcher.dispatch("contrast_check", arguments, QString("companion"));
        QCOMPARE(result->success, success);
        QCOMPARE(result->text, text);
    }

    void codeLint_data()
    {
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("try and as") << args({{"swift", "try! x as! Y"}}) << true
                                    << "Heuristic warnings:\n- try! force-unwrap — use try? or do/catch\n- as! "
                                       "force-cast — use as? + guard";
        // A bang followed by a dot gives the optional-chaining warning.
        QTest::newRow("bang dot") << args({{"swift", "a!.b"}}) << true
                                  << "Heuristic warnings:\n- possible force-unwrap !. — prefer optional chaining";
        // With an escaped bang inside a string elsewhere in the text, no warning is reported for
        // this case.
        QTest::newRow("bang dot beside an escaped bang")
            << args({{"swift", "a!.b\nlet s = \"\\!\""}}) << true << "No issues found by heuristic check.";
        // The code must come under the key swift. Other keys count as missing.
        QTest::newRow("no swift") << args({{"code", "x"}}) << false << "missing arg: swift";
    }
    void codeLint()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(bool, success);
        QFETCH(QString, text);
        ToolDispatcher dispatcher;
        const auto result = dispatcher.dispatch("code_lint", arguments, QString("builder"));
        QCOMPARE(result->success, success);
        QCOMPARE(result->text, text);
    }

    void hostCapacity()
    {
        ToolDispatcher dispatcher;
        // With no profiler attached, the call fails.
        const auto unlinked = dispatcher.dispatch("host_capacity", {}, QString("companion"));
        QVERIFY(!unlinked->success);
        QCOMPARE(unlinked->text, QString("HardwareProfiler not attached"));

        FakeHardwareProfiler hardware;
        dispatcher.attach(nullptr, &hardware, nullptr, nullptr);
        // An attached profiler with no hosts succeeds with empty text.
        const auto empty = dispatcher.dispatch("host_capacity", {}, std::nullopt);
        QVERIFY(empty->success);
        QCOMPARE(empty->text, QString());

        HostBudget reachable;
        reachable.displayName = "this machine";
        reachable.reachable = true;
        reachable.availableGB = 12;
        HostBudget away;
        away.displayName = "cloud";
        away.availableGB = std::numeric_limits<double>::infinity();
        hardware.current.insert(LLMHost::mac, reachable);
        hardware.current.insert(LLMHost::ollamaCloud, away);
        // One line per host: ✓ if reachable, else ✗, the amount with one decimal, and infinity
        // shown as ∞. The lines are sorted because host order is not pinned.
        QStringList lines = dispatcher.dispatch("host_capacity", {}, std::nullopt)->text.split(u'\n');
        lines.sort();
        QCOMPARE(lines, (QStringList{"✓ this machine: 12.0 GB available", "✗ cloud: ∞ available"}));
    }

    void fixedAnswers_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("text");
        const QString evalTail = " yet. E5a eval dazeror shipped but weekly runs haven't accumulated history. Check "
                                 "back next week.";
        // With no child argument, the eval notice names the designer.
        QTest::newRow("eval default") << "eval_score" << QJsonObject() << "No eval data for designer" + evalTail;
        QTest::newRow("eval builder") << "eval_score" << args({{"child", "builder"}})
                                      << "No eval data for builder" + evalTail;
        // Echoes the query in quotes.
        QTest::newRow("session search")
            << "previous_session_search" << args({{"query", "old logo"}})
            << "Previous session search is a v1.1 feature. The user can scroll their chat history manually. Their "
               "query was: 'old logo'.";
        // Without a prompt, the call fails before any notice.
        QTest::newRow("video without prompt") << "video_render" << QJsonObject() << "missing arg: prompt";
    }
    void fixedAnswers()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, text);
        ToolDispatcher dispatcher;
        const auto result = dispatcher.dispatch(tool, arguments, QString("designer"));
        QVERIFY(!result->success);
        QCOMPARE(result->text, text);
    }

    void videoRender_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<QString>("seconds");
        // Only a whole number is used as the duration. Anything else, text included, falls back to
        // 5 seconds.
        QTest::newRow("absent") << QJsonValue() << "5";
        QTest::newRow("fraction") << QJsonValue(2.5) << "5";
        QTest::newRow("text") << QJsonValue("7") << "5";
        QTest::newRow("huge") << QJsonValue(1e300) << "5";
        QTest::newRow("whole") << QJsonValue(12) << "12";
    }
    void videoRender()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(QString, seconds);
        // The prompt is 119 'p's, an emoji, then "cut". The echo keeps 120 user-perceived
        // characters, so the emoji stays whole and "cut" is dropped.
        const QString prompt = QString(119, u'p') + QStringLiteral("🧑‍🎨") + QStringLiteral("cut");
        QJsonObject arguments = args({{"prompt", prompt}});
        if (!duration.isUndefined())
            arguments.insert("duration_s", duration);
        ToolDispatcher dispatcher;
        const auto result = dispatcher.dispatch("video_render", arguments, QString("builder"));
        QVERIFY(!result->success);
        const QStringList lines = result->text.split(u'\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.first(), QString("Video generation lane not connected in this build. Two paths:"));
        QVERIFY(lines.at(2).startsWith("1. PREFERRED — describe the motion as CODE: emit Framer Motion"));
        QVERIFY(lines.at(4).startsWith("2. v1.1 video lane: when the user connects an OpenAI key (Sora 2)"));
        QCOMPARE(lines.at(6), "Requested prompt was: \"" + QString(119, u'p') + QStringLiteral("🧑‍🎨") + "\" ("
                                  + seconds + "s). For now, fall through to motion-code.");
    }

    void personalVoiceSay()
    {
        ToolDispatcher dispatcher;
        // Without a voice service, the answer is the missing-argument text even when text is
        // given.
        QCOMPARE(dispatcher.dispatch("personal_voice_say", args({{"text", "hi"}}), {})->text,
                 QString("missing arg: text"));
        FakeVoiceOutputService voice;
        dispatcher.attach(nullptr, nullptr, &voice, nullptr);
        // The argument must be named text.
        QCOMPARE(dispatcher.dispatch("personal_voice_say", args({{"words", "hi"}}), {})->text,
                 QString("missing arg: text"));
        const auto spoken = dispatcher.dispatch("personal_voice_say", args({{"text", "Hello there"}}), {});
        QVERIFY(spoken->success);
        QCOMPARE(spoken->text, QString("Spoken via active TTS tier."));
        // Speaks exactly once, with no message id, no agent id, and the fast path off.
        QCOMPARE(voice.spoken.size(), 1);
        QCOMPARE(voice.spoken.first().text, QString("Hello there"));
        QVERIFY(!voice.spoken.first().messageID);
        QVERIFY(!voice.spoken.first().agentID);
        QVERIFY(!voice.spoken.first().fastPath);
    }
};
DZ_TEST(CalculatedToolsTest)

#include "tst_ToolDispatcher.moc"
