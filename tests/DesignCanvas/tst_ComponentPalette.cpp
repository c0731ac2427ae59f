/*
 * Tests ComponentPaletteModel over the shipped component library. It checks how the tab order and
 * the active category follow a BlockRecommender until the user picks a tab, the "N of total"
 * count, tile looks from ComponentTileModel::look, and that highlight and hover changes update
 * rows without a model reset. It also checks that each model reads a block's snippet only once. A
 * second class swaps in a bundle with no blocks to check the single fallback block. A third drives
 * the coach mark's show and dismiss timers against a ProfileStore, and confirms what is saved by
 * reloading the profile from disk.
 */
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BlockFixture.h"

#include "Core/ComponentCatalog.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignCanvas/ComponentPaletteModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Keeps the order of tabs(), so comparing the result with orderedCategories() checks the order as
// well as the names.
QStringList tabNames(const ComponentPaletteModel &model)
{
    QStringList names;
    for (const QVariant &tab : model.tabs())
        names << tab.toMap().value(QStringLiteral("name")).toString();
    return names;
}

// Sums the items in every catalog category; this is the second number in countText().
int totalBlocks()
{
    int total = 0;
    for (const ComponentCatalog::Category &category : ComponentCatalog::categories())
        total += int(category.items.size());
    return total;
}

ComponentCatalog::Item item(const QString &category, const QString &display)
{
    // Only the category and display name matter to the look rows; the second field is a fixed "x"
    // and the last two are left empty.
    return {category, QStringLiteral("x"), display, {}, {}};
}

} // namespace

// The palette's model over the shipped library and the real recommender.
class ComponentPaletteModelTest : public QObject
{
    Q_OBJECT
private slots:
    // Without a tap the active tab follows the order while shown; a tap pins it.
    void tabsFollowTheRecommenderUntilATap()
    {
        BlockRecommender recommender;
        ComponentPaletteModel model;
        model.setRecommender(&recommender);
        model.setShown(true);
        // With no agent set, the tabs are exactly the recommender's order and the active tab is
        // "Buttons".
        QCOMPARE(model.activeCategory(), QStringLiteral("Buttons"));
        QCOMPARE(tabNames(model), recommender.orderedCategories());

        // While the palette is shown and no tab has been tapped, the designer agent's order moves
        // the active tab to its first category, "Layouts", and the tiles follow.
        recommender.setAgent(QStringLiteral("designer"));
        QCOMPARE(tabNames(model).constFirst(), QStringLiteral("Layouts"));
        QCOMPARE(model.activeCategory(), QStringLiteral("Layouts"));
        QCOMPARE(model.tiles()->items(), model.activeItems());
        QCOMPARE(model.tiles()->get(0).value("category").toString(), QStringLiteral("Layouts"));

        // After a tap, a new agent still reorders the tabs (the companion puts "Marketing" first),
        // but the active tab stays "Cards".
        model.pickCategory(QStringLiteral("Cards"));
        recommender.setAgent(QStringLiteral("companion"));
        QCOMPARE(tabNames(model).constFirst(), QStringLiteral("Marketing"));
        QCOMPARE(model.activeCategory(), QStringLiteral("Cards"));
        QVERIFY(model.userPickedCategory());
        // Exactly one tab may carry the active flag.
        int active = 0;
        for (const QVariant &tab : model.tabs())
            active += tab.toMap().value(QStringLiteral("active")).toBool() ? 1 : 0;
        QCOMPARE(active, 1);
    }

    // A palette that was not on screen for the change keeps "Buttons".
    void anOrderSettledBeforeShowingIsNotFollowed()
    {
        BlockRecommender recommender;
        // The agent is set before the recommender is attached, so the order is already settled
        // when the palette is shown.
        recommender.setAgent(QStringLiteral("designer"));
        ComponentPaletteModel model;
        model.setRecommender(&recommender);
        model.setShown(true);
        QCOMPARE(tabNames(model).constFirst(), QStringLiteral("Layouts"));
        QCOMPARE(model.activeCategory(), QStringLiteral("Buttons"));
        // A hidden palette does not follow a later reorder either.
        model.setShown(false);
        recommender.setAgent(QStringLiteral("companion"));
        QCOMPARE(model.activeCategory(), QStringLiteral("Buttons"));
    }

    void countsTheActiveCategoryOfTheWhole()
    {
        ComponentPaletteModel model;
        // With no recommender, the count is the default category's size over the whole library;
        // for example, 5 buttons out of 120 blocks gives "5 of 120".
        const int buttons = int(model.activeItems().size());
        QVERIFY(buttons > 0);
        QCOMPARE(model.countText(), QStringLiteral("%1 of %2").arg(buttons).arg(totalBlocks()));
        QCOMPARE(model.tiles()->count(), buttons);
        // With no recommender the tabs are the catalog's.
        QCOMPARE(tabNames(model).size(), ComponentCatalog::categories().size());
    }

    void tileLooks_data()
    {
        // A highlighted tile gets a purple border at 0.95 opacity and 1.4 width, with the
        // recommendation tooltip. Hover alone gives purple at 0.6. Scale is 1.04 whenever hovered
        // and 1.02 when only highlighted. With neither, the border is not purple, at 0.1 opacity
        // and 1.0 width, with scale 1.0.
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("purple");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("tooltip");
        // The tooltip depends only on the highlight, not on hover.
        const QString recommended = QString::fromUtf8(
            "Hero Card — Designer recommends this for your current brief. Drag onto the canvas to insert.");
        const QString plain = QString::fromUtf8("Hero Card — drag onto the canvas to insert. Cards block.");
        QTest::newRow("highlighted and hovered") << true << true << true << 0.95 << 1.4 << 1.04 << recommended;
        QTest::newRow("highlighted only") << true << false << true << 0.95 << 1.4 << 1.02 << recommended;
        QTest::newRow("hovered only") << false << true << true << 0.6 << 1.0 << 1.04 << plain;
        QTest::newRow("neither") << false << false << false << 0.1 << 1.0 << 1.0 << plain;
    }
    void tileLooks()
    {
        QFETCH(bool, highlighted);
        QFETCH(bool, hovered);
        const ComponentTileModel::Look look =
            ComponentTileModel::look(item(QStringLiteral("Cards"), QStringLiteral("Hero Card")), highlighted, hovered);
        // QTEST compares each field with the named column of the current row.
        QTEST(look.borderPurple, "purple");
        QTEST(look.borderOpacity, "opacity");
        QTEST(look.borderWidth, "width");
        QTEST(look.scale, "scale");
        QTEST(look.tooltip, "tooltip");
    }

    // Highlights and hover change the rows' looks without resetting them, so
    // the miniatures stay; a new category resets them.
    void highlightAndHoverReachTheTiles()
    {
        BlockRecommender recommender;
        // Shortening the brief delay to 20 ms makes the highlight recomputation arrive quickly.
        recommender.setBriefDelay(20ms);
        ComponentPaletteModel model;
        model.setRecommender(&recommender);
        model.setShown(true);
        ComponentTileModel *tiles = model.tiles();
        // The spies are attached before any change, so any reset caused by a highlight or hover
        // would be counted.
        QSignalSpy resets(tiles, &QAbstractItemModel::modelReset);
        QSignalSpy looks(tiles, &QAbstractItemModel::dataChanged);
        const QString first = tiles->get(0).value("blockID").toString();

        recommender.setAgent(QStringLiteral("builder"));
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        recommender.setBrief(QStringLiteral("zzzzzzzzzz")); // no tags: the first catalog blocks
        // Waits up to 10 s for the recomputation triggered by the brief.
        QVERIFY(recomputed.wait(10000));
        // The first Buttons tile is among the highlighted blocks, so its row shows width 1.4 and
        // scale 1.02.
        QVERIFY(recommender.isHighlighted(first));
        QCOMPARE(tiles->get(0).value("highlighted").toBool(), true);
        QCOMPARE(tiles->get(0).value("borderWidth").toDouble(), 1.4);
        QCOMPARE(tiles->get(0).value("tileScale").toDouble(), 1.02);

        model.hoverBlock(first, true);
        QCOMPARE(model.hoveredBlockID(), first);
        QCOMPARE(tiles->get(0).value("tileScale").toDouble(), 1.04);
        model.hoverBlock(QStringLiteral("Buttons/elsewhere"), false); // a late leave of another tile
        // A leave event for a different block does not clear the current hover.
        QCOMPARE(model.hoveredBlockID(), first);
        model.hoverBlock(first, false);
        QVERIFY(model.hoveredBlockID().isEmpty());
        QCOMPARE(resets.size(), 0);
        // At least three dataChanged signals are expected: the highlight, the hover enter and the
        // hover leave.
        QVERIFY(looks.size() >= 3);

        // Picking another category replaces the rows, so it resets the tile model exactly once.
        model.pickCategory(QStringLiteral("Cards"));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(tiles->get(0).value("category").toString(), QStringLiteral("Cards"));
    }

    // Each block's HTML is read once per palette, and is exactly the file's text.
    void snippetsAreTheFilesReadOncePerPalette()
    {
        int reads = 0;
        // Replaces the file reader with a counter that returns "category/name", so a tile's html
        // should equal its blockID.
        ComponentCatalog::setSnippetFunction([&reads](const QString &category, const QString &name) {
            ++reads;
            return std::optional<QString>(category + u'/' + name);
        });
        {
            ComponentPaletteModel model;
            const QString html = model.tiles()->get(0).value("html").toString();
            QCOMPARE(html, model.tiles()->get(0).value("blockID").toString());
            // Reading the same tile again reads nothing new, while a second model reads once more:
            // the cache belongs to each model.
            const int afterFirst = reads;
            QCOMPARE(model.tiles()->get(0).value("html").toString(), html);
            QCOMPARE(reads, afterFirst);
            ComponentPaletteModel another;
            another.tiles()->get(0);
            QCOMPARE(reads, afterFirst + 1);
        }
        // An empty function restores reading from the bundle, after which the cached snippet must
        // equal the block file decoded as UTF-8.
        ComponentCatalog::setSnippetFunction({});

        ComponentPaletteModel model;
        const ComponentCatalog::Item first = model.activeItems().constFirst();
        const QByteArray file =
            readFile(ResourceBundle::path(QStringLiteral("Components/%1/%2.html").arg(first.category, first.name)));
        QVERIFY(!file.isEmpty());
        QCOMPARE(model.cachedSnippet(first), QString::fromUtf8(file));
    }
};

DZ_TEST(ComponentPaletteModelTest)

// With no library in the bundle the palette holds the one fallback block.
class ComponentPaletteFallbackTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<BlockFixture> m_bundle;

private slots:
    // For this whole class the bundle holds no blocks; the fixture is dropped after the last test.
    void initTestCase() { m_bundle = std::make_unique<BlockFixture>(QList<BlockFixture::Block>{}); }
    void cleanupTestCase() { m_bundle.reset(); }

    void countsTheFallbackAndAnEmptyRow()
    {
        BlockRecommender recommender;
        recommender.setAgent(QStringLiteral("designer"));
        ComponentPaletteModel model;
        model.setRecommender(&recommender);
        model.setShown(true);
        // Even with an agent set, the only tab is "Buttons", holding "Primary CTA" with empty
        // html.
        QCOMPARE(tabNames(model), QStringList{"Buttons"});
        QCOMPARE(model.countText(), QStringLiteral("1 of 1"));
        QCOMPARE(model.tiles()->get(0).value("displayName").toString(), QStringLiteral("Primary CTA"));
        QCOMPARE(model.tiles()->get(0).value("html").toString(), QString()); // no file to read

        // A category that is not among the tabs can still be picked: it becomes active with no
        // tiles, giving "0 of 1".
        model.pickCategory(QStringLiteral("Charts"));
        QCOMPARE(model.activeCategory(), QStringLiteral("Charts"));
        QCOMPARE(model.tiles()->count(), 0);
        QCOMPARE(model.countText(), QStringLiteral("0 of 1"));
    }
};

DZ_TEST(ComponentPaletteFallbackTest)

// The coach mark over the real profile store in the temporary home, with its
// two delays shortened.
class ComponentPaletteCoachTest : public QObject
{
    Q_OBJECT

    static constexpr auto showDelay = 150ms;
    // Both delays are shortened so the timing checks finish quickly; those checks allow 10 ms of
    // slack.
    static constexpr auto dismissDelay = 1500ms;

    // Attaches the store and sets the delays before the model is shown.
    static std::unique_ptr<ComponentPaletteModel> palette(ProfileStore *store)
    {
        auto model = std::make_unique<ComponentPaletteModel>();
        model->setProfileStore(store);
        model->setCoachDelays(showDelay, dismissDelay);
        return model;
    }
    // Loads a fresh store, so only what was saved to disk counts, not the in-memory store.
    static bool seenOnDisk()
    {
        ProfileStore reread;
        reread.load();
        return reread.coachMarkSeen(QStringLiteral("blocks"));
    }

private slots:
    void init()
    {
        // Runs before each test function, so every test starts from a freshly written, finished
        // profile.
        TempHome::writeFinishedProfile();
    }

    void showsOnceThenDismissesItselfAndIsRemembered()
    {
        ProfileStore store;
        store.load();
        QVERIFY(store.hasProfile());
        auto model = palette(&store);
        QElapsedTimer clock;
        model->setShown(true);
        clock.start();
        // The mark is hidden right after showing, appears no sooner than 150 ms, and is not saved
        // while up. It then hides itself by about 1500 ms after showing, and the "blocks" mark is
        // recorded both in memory and on disk.
        QVERIFY(!model->showCoach());
        QTRY_VERIFY(model->showCoach());
        QVERIFY(clock.elapsed() >= showDelay.count() - 10);
        QVERIFY(!seenOnDisk());
        QTRY_VERIFY_WITH_TIMEOUT(!model->showCoach(), 10000);
        QVERIFY(clock.elapsed() >= dismissDelay.count() - 10);
        QVERIFY(store.coachMarkSeen(QStringLiteral("blocks")));
        QVERIFY(seenOnDisk());

        // Once recorded, neither showing again nor a new model over the same store brings the mark
        // back; the wait is 4 × 150 = 600 ms.
        model->setShown(false);
        model->setShown(true);
        auto again = palette(&store);
        again->setShown(true);
        QTest::qWait(int(showDelay.count()) * 4);
        QVERIFY(!model->showCoach());
        QVERIFY(!again->showCoach());
    }

    void gotItRecordsAndTheLaterTimerDoesNothing()
    {
        ProfileStore store;
        store.load();
        auto model = palette(&store);
        model->setShown(true);
        QTRY_VERIFY(model->showCoach());
        // "Got it" saves exactly once; after waiting 1500 + 500 = 2000 ms, the pending dismiss
        // timer has saved nothing more.
        QSignalSpy saves(&store, &ProfileStore::profileChanged);
        model->dismissCoach();
        QVERIFY(!model->showCoach());
        QCOMPARE(saves.size(), 1);
        QVERIFY(seenOnDisk());
        QTest::qWait(int(dismissDelay.count()) + 500);
        QCOMPARE(saves.size(), 1);
        QVERIFY(!model->showCoach());
        model->dismissCoach(); // not showing: nothing to record
        QCOMPARE(saves.size(), 1);
    }

    // Leaving the screen before the mark appears records nothing.
    void leavingEarlyRecordsNothing()
    {
        ProfileStore store;
        store.load();
        auto model = palette(&store);
        // Hiding before the 150 ms delay cancels the mark; waiting 3 × 150 = 450 ms shows that it
        // never appears.
        model->setShown(true);
        model->setShown(false);
        QTest::qWait(int(showDelay.count()) * 3);
        QVERIFY(!model->showCoach());
        QVERIFY(!seenOnDisk());
    }

    void withoutAProfileItShowsEveryTimeAndRecordsNothing()
    {
        // Removing the profile file leaves a store with no profile. The mark then appears on every
        // showing, and dismissing it creates no profile file.
        QFile::remove(ProfileStore::profilePath());
        ProfileStore store;
        store.load();
        QVERIFY(!store.hasProfile());
        for (int showing = 0; showing < 2; ++showing) {
            auto model = palette(&store);
            model->setShown(true);
            QTRY_VERIFY(model->showCoach());
            model->dismissCoach();
            QVERIFY(!model->showCoach());
        }
        QVERIFY(!store.hasProfile());
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }
};

DZ_TEST(ComponentPaletteCoachTest)

#include "tst_ComponentPalette.moc"
