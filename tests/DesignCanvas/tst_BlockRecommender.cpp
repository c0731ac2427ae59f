/*
 * Tests BlockRecommender, which orders the block categories for the current agent. After a quiet
 * time following the last setBrief, it recomputes which block ids are highlighted and emits
 * highlightsRecomputed with that brief. The first class runs over the shipped library and covers
 * the debounce, agent switches, exact agent matching, odd briefs and the replaceable
 * ComponentCatalog functions. The second class builds a BlockFixture library of eight categories
 * in initTestCase and pins down each agent's order and the highlights each brief produces. Most
 * tests shorten the quiet time with setBriefDelay and use deliver, which expects exactly one
 * recomputation per brief.
 */
#include "support/TestMain.h"

#include "BlockFixture.h"

#include "Core/ComponentCatalog.h"
#include "DesignCanvas/BlockRecommender.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QSet<QString> ids(const QStringList &list)
{
    // Highlights are compared as sets, so their order does not matter.
    return QSet<QString>(list.cbegin(), list.cend());
}

// Delivers `brief` through the (shortened) quiet time and waits for it.
bool deliver(BlockRecommender &recommender, const QString &brief)
{
    // The spy exists before setBrief, so a quick recomputation is not missed; more than one
    // recomputation also fails.
    QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
    recommender.setBrief(brief);
    return recomputed.wait(10000) && recomputed.size() == 1;
}

std::optional<QString> agentOrNone(const QString &agent)
{
    // Data rows write "-" for no agent, which becomes an empty optional.
    return agent == QLatin1String("-") ? std::nullopt : std::optional<QString>(agent);
}

} // namespace

// Over the shipped library: the quiet time, agent switches and bad input.
class BlockRecommenderTest : public QObject
{
    Q_OBJECT
private slots:
    void startsInCatalogOrderWithNothingHighlighted()
    {
        BlockRecommender recommender;
        QStringList names;
        for (const ComponentCatalog::Category &category : ComponentCatalog::categories())
            names << category.name;
        // With no agent, the order is the catalog's own category order.
        QCOMPARE(recommender.orderedCategories(), names);
        QVERIFY(recommender.highlightedBlockIDs().isEmpty());
    }

    // Three briefs 100 ms apart: one recomputation, for the third, a full
    // quiet time after it.
    void briefsAreDebounced()
    {
        BlockRecommender recommender;
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        recommender.setBrief(QStringLiteral("a pricing page with cards"));
        // Each brief restarts the quiet time, so the first two never recompute.
        QTest::qWait(100);
        recommender.setBrief(QStringLiteral("a login form for members"));
        QTest::qWait(100);
        QElapsedTimer sinceThird;
        recommender.setBrief(QStringLiteral("a landing page hero"));
        sinceThird.start();
        QVERIFY(recomputed.wait(10000));
        const qint64 waited = sinceThird.elapsed();
        // The default quiet time is about 800 ms, counted from the third brief; the check at 790
        // leaves room for timer slack.
        QVERIFY2(waited >= 790, qPrintable(QString::number(waited)));
        // Waiting well past another quiet time proves no second recomputation follows.
        QTest::qWait(1200);
        QCOMPARE(recomputed.size(), 1);
        // The signal's first argument is the brief that was recomputed.
        QCOMPARE(recomputed.at(0).at(0).toString(), QStringLiteral("a landing page hero"));
        QCOMPARE(recommender.highlightedBlockIDs().size(), 3);
    }

    // The order follows the agent at once; the highlights wait for the next
    // brief, and the model plays no part in either.
    void agentSwitchReordersAtOnceAndKeepsHighlights()
    {
        BlockRecommender recommender;
        recommender.setBriefDelay(20ms);
        recommender.setAgent(QStringLiteral("designer"));
        // In the shipped library, designer puts Layouts first and companion puts Marketing first.
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Layouts"));
        QVERIFY(deliver(recommender, QStringLiteral("a pricing page with a hero and cards")));
        const QSet<QString> highlighted = recommender.highlightedBlockIDs();
        QVERIFY(!highlighted.isEmpty());

        QSignalSpy highlightsChanged(&recommender, &BlockRecommender::highlightedBlockIDsChanged);
        recommender.setAgent(QStringLiteral("companion"));
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Marketing"));
        // The agent switch reorders at once but leaves the highlights as the last brief set them,
        // without emitting highlightedBlockIDsChanged.
        QCOMPARE(recommender.highlightedBlockIDs(), highlighted);

        const QStringList order = recommender.orderedCategories();
        QSignalSpy orderChanged(&recommender, &BlockRecommender::orderedCategoriesChanged);
        // Writing pendingLLM and waiting changes neither the order nor the highlights and emits
        // nothing.
        recommender.pendingLLM = QStringLiteral("mac:qwen3");
        QTest::qWait(200);
        QCOMPARE(recommender.orderedCategories(), order);
        QCOMPARE(recommender.highlightedBlockIDs(), highlighted);
        QCOMPARE(orderChanged.size(), 0);
        QCOMPARE(highlightsChanged.size(), 0);

        // Setting the agent by hand and recomputing is setAgent.
        recommender.pendingAgent = QStringLiteral("designer");
        // recomputeOrder applies pendingAgent, which is what setAgent does.
        recommender.recomputeOrder();
        QCOMPARE(recommender.orderedCategories().constFirst(), QStringLiteral("Layouts"));
    }

    void agentIdsMatchExactly_data()
    {
        QTest::addColumn<QString>("agent");
        for (const char *agent : {"Designer", "designer ", " reviewer", "", "💥", "builder\n", "reviewer\t"})
            QTest::newRow(agent[0] ? agent : "empty") << QString::fromUtf8(agent);
    }
    void agentIdsMatchExactly()
    {
        QFETCH(QString, agent);
        BlockRecommender recommender;
        const QStringList catalog = recommender.orderedCategories();
        recommender.setAgent(QStringLiteral("designer"));
        // Setting designer first shows that an unmatched agent resets the order instead of keeping
        // the previous one.
        recommender.setAgent(agent);
        QCOMPARE(recommender.orderedCategories(), catalog);
        // No near-miss of a known id has preferred categories: case, spaces, tabs and line breaks
        // all count.
        QVERIFY(BlockRecommender::preferredCategories(agent).isEmpty());
    }

    void hugeAndPunctuationBriefsRecomputeOnce_data()
    {
        QTest::addColumn<QString>("brief");
        QTest::addColumn<int>("highlights");
        // A megabyte of x with one space at position 500.
        QTest::newRow("1 MB") << QString(1024 * 1024, u'x').replace(500, 1, u' ') << 3;
        QTest::newRow("punctuation") << QStringLiteral("!!!???...,,,;;;---") << 3;
        // These rows expect a long enough brief to give three highlights even when it is only
        // punctuation, while a short one, or eight joined emoji, gives none.
        QTest::newRow("punctuation, short") << QStringLiteral(" ?!.,; ") << 0;
        QTest::newRow("eight emoji with joiners") << QStringLiteral("👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻👩‍💻") << 0;
    }
    void hugeAndPunctuationBriefsRecomputeOnce()
    {
        QFETCH(QString, brief);
        BlockRecommender recommender;
        recommender.setBriefDelay(50ms);
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        recommender.setBrief(brief);
        // The same brief twice in a row still leads to one recomputation.
        recommender.setBrief(brief);
        QVERIFY(recomputed.wait(20000));
        // The extra wait catches a late second emission.
        QTest::qWait(300);
        QCOMPARE(recomputed.size(), 1);
        QTEST(int(recommender.highlightedBlockIDs().size()), "highlights");
    }

    // The catalog's seams answer while installed; an empty function gives the
    // shipped catalog back.
    void installedFunctionsStandInForTheCatalog()
    {
        QVERIFY(ComponentCatalog::snippet("Buttons", "primary-cta"));
        QCOMPARE(ComponentCatalog::briefingFor("a landing page", 3).size(), 3);
        // The installed functions replace the catalog: snippets vanish, the briefing returns three
        // fixed items clipped to the requested count, and descriptions become the item id.
        ComponentCatalog::setSnippetFunction([](const QString &, const QString &) { return std::nullopt; });
        ComponentCatalog::setBriefingFunction([](const QString &, int) {
            return QList<ComponentCatalog::Item>{{"hero", "a", "", "", ""}, {"hero", "b", "", "", ""}, {"cta", "c", "", "", ""}};
        });
        ComponentCatalog::setDescriptionFunction([](const ComponentCatalog::Item &item) { return item.id(); });
        QCOMPARE(ComponentCatalog::snippet("Buttons", "primary-cta"), std::nullopt);
        QCOMPARE(ComponentCatalog::briefingFor("brief", 2).size(), 2);
        // A negative count gives an empty briefing.
        QVERIFY(ComponentCatalog::briefingFor("brief", -1).isEmpty());
        // An item's id is its category and name joined with a slash.
        QCOMPARE(ComponentCatalog::Item({"Buttons", "primary-cta", "", "", ""}).promptDescription(), "Buttons/primary-cta");

        // Installing empty functions restores the shipped behaviour, whose description starts with
        // two spaces, the id and a dash.
        ComponentCatalog::setSnippetFunction({});
        ComponentCatalog::setBriefingFunction({});
        ComponentCatalog::setDescriptionFunction({});
        QVERIFY(ComponentCatalog::snippet("Buttons", "primary-cta"));
        QCOMPARE(ComponentCatalog::briefingFor("brief", 2).size(), 2);
        QVERIFY(ComponentCatalog::Item({"Buttons", "primary-cta", "", "", ""})
                    .promptDescription()
                    .startsWith(QString::fromUtf8("  Buttons/primary-cta — ")));
    }
};

DZ_TEST(BlockRecommenderTest)

// Over a library of eight categories, one or three blocks each: the order
// for each agent and which blocks a brief highlights.
class BlockRecommenderRulesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BlockFixture> m_bundle;

private slots:
    void initTestCase()
    {
        // Made before any recommender in this class exists, and removed in cleanupTestCase, which
        // also clears the bundle root. Charts has three blocks; every other category has one.
        m_bundle = std::make_unique<BlockFixture>(QList<BlockFixture::Block>{
            {"Buttons", "primary-cta", {"button", "cta"}},
            {"Cards", "hero-card", {"hero", "card"}},
            {"Nav", "top-nav", {"nav"}},
            {"Forms", "login-form", {"login", "form"}},
            {"Tables", "data-table", {"table"}},
            {"Layouts", "grid-layout", {"grid"}},
            {"Charts", "bar-chart", {"chart", "bars"}},
            {"Charts", "line-chart", {"chart", "trend"}},
            {"Charts", "pie-chart", {"chart", "share"}},
            {"Auth", "sign-in", {"auth"}},
        });
    }
    void cleanupTestCase() { m_bundle.reset(); }

    void orderFollowsTheAgent_data()
    {
        QTest::addColumn<QString>("agent"); // "-" for none
        QTest::addColumn<QStringList>("order");
        // Categories appear in the order the fixture lists them.
        const QStringList catalog{"Buttons", "Cards", "Nav", "Forms", "Tables", "Layouts", "Charts", "Auth"};
        QTest::newRow("designer") << "designer"
                                  << QStringList{"Layouts", "Cards", "Nav", "Buttons", "Forms", "Tables", "Charts", "Auth"};
        QTest::newRow("reviewer") << "reviewer"
                                  << QStringList{"Forms", "Tables", "Cards", "Buttons", "Nav", "Layouts", "Charts", "Auth"};
        // Companion's Marketing does not exist in this library and is simply skipped.
        QTest::newRow("companion, no Marketing here")
            << "companion"
            << QStringList{"Cards", "Buttons", "Layouts", "Forms", "Tables", "Nav", "Charts", "Auth"};
        // Agent matching is case-sensitive, so Designer gets the catalog order.
        QTest::newRow("Designer") << "Designer" << catalog;
        QTest::newRow("unknown") << "overlord" << catalog;
        QTest::newRow("none") << "-" << catalog;
    }
    void orderFollowsTheAgent()
    {
        QFETCH(QString, agent);
        BlockRecommender recommender;
        // Starting from reviewer, each row shows the new agent replacing that order, back to the
        // catalog order when none matches.
        recommender.setAgent(QStringLiteral("reviewer"));
        recommender.setAgent(agentOrNone(agent));
        QTEST(recommender.orderedCategories(), "order");
    }

    void highlightsForTheBrief_data()
    {
        QTest::addColumn<QString>("agent"); // "-" for none
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QStringList>("highlights");
        const QString none = QStringLiteral("-");
        // "hero card" matches only hero-card; the other two highlights are the first catalog
        // blocks, topping the count up to three.
        QTest::newRow("'hero card' is long enough")
            << none << "hero card" << QStringList{"Cards/hero-card", "Buttons/primary-cta", "Nav/top-nav"};
        // These rows expect a brief of eight or fewer characters after trimming to clear the
        // highlights, which "hero card", at nine, does not.
        QTest::newRow("'hero' clears") << none << "hero" << QStringList{};
        QTest::newRow("'  hero  ' clears") << none << "  hero  " << QStringList{};
        QTest::newRow("eight letters and a line break clear") << none << "herocard\n" << QStringList{};
        QTest::newRow("builder keeps the charts the filter would empty")
            << "builder" << "chart ideas"
            << QStringList{"Charts/bar-chart", "Charts/line-chart", "Charts/pie-chart"};
        // With no tag matched, the first three catalog blocks are highlighted; for companion they
        // are narrowed to its categories, leaving two.
        QTest::newRow("no tags matched: the first three blocks")
            << none << "zzzzzzzzz" << QStringList{"Buttons/primary-cta", "Cards/hero-card", "Nav/top-nav"};
        QTest::newRow("no tags matched, narrowed to the companion's")
            << "companion" << "zzzzzzzzz"
            << QStringList{"Buttons/primary-cta", "Cards/hero-card"};
        QTest::newRow("a match outside the designer's categories gives way")
            << "designer" << "auth login grid"
            << QStringList{"Forms/login-form", "Layouts/grid-layout"};
    }
    void highlightsForTheBrief()
    {
        QFETCH(QString, agent);
        QFETCH(QString, brief);
        QFETCH(QStringList, highlights);
        BlockRecommender recommender;
        recommender.setBriefDelay(20ms);
        // A first brief that highlights something, so the clearing rows prove highlights are
        // removed, not merely never set.
        QVERIFY(deliver(recommender, QStringLiteral("a table and a nav bar")));
        QVERIFY(!recommender.highlightedBlockIDs().isEmpty());
        recommender.setAgent(agentOrNone(agent));
        QVERIFY(deliver(recommender, brief));
        QCOMPARE(recommender.highlightedBlockIDs(), ids(highlights));
        // highlightedBlockIDList holds the same ids, sorted.
        QCOMPARE(recommender.highlightedBlockIDList(), [&] { QStringList s = highlights; s.sort(); return s; }());
    }
};

DZ_TEST(BlockRecommenderRulesTest)

#include "tst_BlockRecommender.moc"
