/*
 * Loads the ComponentPalette QML component in a harness window, with real view models exposed to
 * QML. It checks the tab order, a highlighted tile's border, scale and bold name, the thumbnail's
 * web view loading, hover, and the coach mark until "Got it", then saves a screenshot. It then
 * takes a tile's drag data, sends it to the design plane as drag-enter and drop events, and looks
 * for the resulting chat message. The second class builds a 301-block bundle to check that only
 * the tiles in view create web views, and that switching tabs releases them.
 */
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "BlockFixture.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "Core/Colours.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/BlockRecommender.h"
#include "DesignCanvas/ComponentPaletteModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Goes from the tile to its "tileBorder" child, then to that item's border group object, and reads
// its colour.
QColor borderOf(QQuickItem *tile)
{
    return QmlScene::itemBelow(tile, QStringLiteral("tileBorder"))
        ->property("border")
        .value<QObject *>()
        ->property("color")
        .value<QColor>();
}

// Allows for rounding in animated or converted values such as scale and alpha.
bool withinAHundredth(double a, double b)
{
    return qAbs(a - b) < 0.01;
}

} // namespace

// The palette in a harness window over the shipped library, above the design
// plane it feeds: tabs, highlights, hover, the coach mark, and a tile's
// block dropped onto the plane.
class ComponentPaletteViewTest : public QObject
{
    Q_OBJECT
private slots:
    void showsTheLibraryAndDropsABlockOnThePlane()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DesignToolbarState toolbar;
        ProfileStore profileStore; // no profile: the coach mark shows
        BlockRecommender recommender;
        recommender.setBriefDelay(20ms);
        // Everything is exposed before the scene is built; the palette's model then uses this
        // recommender and profile store, as checked at 557–558.
        QmlEnvironment::expose(chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
        QmlEnvironment::expose(profileStore, "ProfileStore");
        QmlEnvironment::expose(recommender, "BlockRecommender");
        recommender.setAgent(QStringLiteral("designer"));
        QSignalSpy recomputed(&recommender, &BlockRecommender::highlightsRecomputed);
        // The recomputation finishes before the palette exists, so the order is settled when it
        // appears and the active tab stays "Buttons".
        recommender.setBrief(QStringLiteral("a landing page with a hero section and pricing cards"));
        QVERIFY(recomputed.wait(10000));
        QVERIFY(!recommender.highlightedBlockIDs().isEmpty());

        // A 960 × 560 dark window with the plane across the top 380 px and the palette anchored 8
        // px above the bottom.
        QmlScene scene("Rectangle { width: 960; height: 560; color: Surface.colours.window; Surface.tone: Surface.Dark\n"
                       "  DesignPlane { objectName: 'plane'; x: 0; y: 0; width: 960; height: 380 }\n"
                       // At the foot, as in the studio: the coach mark's room grows it upwards.
                       "  ComponentPalette { objectName: 'palette'; x: 8; width: 944\n"
                       "    anchors.bottom: parent.bottom; anchors.bottomMargin: 8 } }",
                       {960, 560});
        QVERIFY_SCENE(scene);
        auto *model = scene.find<QQuickItem>(QStringLiteral("palette"))->property("model").value<ComponentPaletteModel *>();
        QVERIFY(model);
        QCOMPARE(model->recommender(), &recommender);
        QCOMPARE(model->profileStore(), &profileStore);
        QVERIFY(model->isShown());
        model->setCoachDelays(600ms, 120s); // restarts both: the mark stays until "Got it"
        QTRY_VERIFY(model->showCoach()); // its room is taken before anything is pointed at

        // The designer's order; a palette that appears afterwards starts at "Buttons".
        QCOMPARE(model->activeCategory(), QStringLiteral("Buttons"));
        // The designer order puts "Layouts" first, so its tab sits at the left edge.
        QCOMPARE(scene.find<QQuickItem>(QStringLiteral("tab_Layouts"))->x(), 0.0);
        QCOMPARE(scene.find<QQuickItem>(QStringLiteral("blockCount"))->property("text").toString(), model->countText());

        // The tab of the first highlighted block's category shows it framed.
        const QString highlighted = recommender.highlightedBlockIDList().constFirst();
        // A blockID is category/name, so the category is the part before the first slash.
        const QString category = highlighted.section(u'/', 0, 0);
        scene.click(QmlScene::centreOf(scene.find<QQuickItem>(QStringLiteral("tab_") + category)));
        QTRY_COMPARE(model->activeCategory(), category);
        // A click on a tab counts as a user pick, the same as pickCategory().
        QVERIFY(model->userPickedCategory());
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = scene.find<QQuickItem>(QStringLiteral("tile_") + highlighted)));
        const QColor purple = Colours::shared().dark()->purple;
        QColor border = borderOf(tile);
        // The colour is compared without alpha, and alpha is then checked separately against 0.95
        // within a hundredth.
        QCOMPARE(border.rgb(), purple.rgb());
        QVERIFY(withinAHundredth(border.alphaF(), 0.95));
        QCOMPARE(QmlScene::itemBelow(tile, QStringLiteral("tileBorder"))->property("border").value<QObject *>()
                     ->property("width").toDouble(), 1.4);
        QTRY_VERIFY(withinAHundredth(tile->scale(), 1.02));
        QVERIFY(QmlScene::itemBelow(tile, QStringLiteral("tileName"))->property("font").value<QFont>().bold());

        // The miniature loads its block.
        auto *page = QmlScene::itemBelow(tile, QStringLiteral("thumbnail"))->property("page").value<QObject *>();
        // The thumbnail's page object must report exactly one load of the block.
        QTRY_COMPARE(page->property("loads").toInt(), 1);
        // The view itself comes a moment after the window has shown.
        QQuickItem *web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = QmlScene::itemBelow(tile, QStringLiteral("thumbnailWebView"))), 20000);
        // Waits up to 20 s for the web view to finish loading the page object's URL.
        QTRY_VERIFY_WITH_TIMEOUT(!web->property("loading").toBool() && web->property("url") == page->property("pageUrl"),
                                 20000);

        // Hover.
        scene.hover(QmlScene::centreOf(tile));
        // Hovering the highlighted tile makes it the hovered block, and its scale settles at 1.04.
        QTRY_COMPARE(model->hoveredBlockID(), highlighted);
        QTRY_VERIFY(withinAHundredth(tile->scale(), 1.04));

        // The coach mark, until "Got it".
        QQuickItem *coach = nullptr;
        // Waits for the mark to be visible and fully opaque.
        QTRY_VERIFY_WITH_TIMEOUT((coach = scene.find<QQuickItem>(QStringLiteral("coachMark"))) && coach->isVisible()
                                     && coach->opacity() == 1.0,
                                 5000);
        QVERIFY(scene.waitForLayout());
        QTest::qWait(1500); // the miniatures paint
        // Saves a screenshot of the window to the artifacts directory.
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ComponentPalette.png")));
        scene.click(QmlScene::centreOf(scene.find<QQuickItem>(QStringLiteral("coachGotIt"))));
        QTRY_VERIFY(!model->showCoach());
        QTRY_VERIFY(!coach->isVisible());

        // The tile's drag carries the block file's text; the plane inserts it.
        const QString file = QString::fromUtf8(readFile(ResourceBundle::path(
            QStringLiteral("Components/%1.html").arg(highlighted))));
        QVERIFY(!file.isEmpty());
        const QVariantMap drag = tile->property("dragData").toMap();
        // The drag carries only plain text.
        QCOMPARE(drag.keys(), QStringList{"text/plain"});
        QCOMPARE(drag.value(QStringLiteral("text/plain")).toString(), file);
        QMimeData data;
        data.setData(QStringLiteral("text/plain"), drag.value(QStringLiteral("text/plain")).toString().toUtf8());
        const QPoint at = QmlScene::centreOf(scene.find<QQuickItem>(QStringLiteral("plane")));
        // Sends drag-enter before drop, both at the plane's centre, as a real drag would.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene.window(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene.window(), &drop);
        // Returns the body of the first chat message that starts with the insertion prefix, or an
        // empty string if there is none.
        const auto inserted = [&chat] {
            for (const ChatViewModel::Message &message : chat.messages()) {
                if (message.body().startsWith(QString::fromUtf8("↑ Block inserted into design.")))
                    return message.body();
            }
            return QString();
        };
        QTRY_VERIFY(!inserted().isEmpty());
        // The message must contain the file's trimmed text.
        QVERIFY2(inserted().contains(file.trimmed()), qPrintable(inserted()));
    }
};

DZ_TEST(ComponentPaletteViewTest)

// A category of hundreds of blocks: only the tiles in view hold web views,
// and another tab releases them.
class ComponentPaletteCrowdTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<BlockFixture> m_bundle;

private slots:
    void initTestCase()
    {
        // One "Buttons" block plus 300 "Crowd" blocks named block-000 to block-299 (zero-padded to
        // three digits), each holding <p>n</p>: 301 blocks in all.
        QList<BlockFixture::Block> blocks{{"Buttons", "only-button", {"button"}, "<button>Go</button>"}};
        for (int n = 0; n < 300; ++n)
            blocks.append({"Crowd", QStringLiteral("block-%1").arg(n, 3, 10, QLatin1Char('0')), {"crowd"},
                           QByteArray("<p>") + QByteArray::number(n) + "</p>"});
        m_bundle = std::make_unique<BlockFixture>(blocks);
    }
    void cleanupTestCase() { m_bundle.reset(); }

    void onlyTheTilesInViewMakeWebViews()
    {
        // A palette 900 px wide in a 900 × 200 window, with no plane or recommender.
        QmlScene scene("ComponentPalette { objectName: 'palette'; width: 900 }", {900, 200});
        QVERIFY_SCENE(scene);
        auto *model = scene.find<QQuickItem>(QStringLiteral("palette"))->property("model").value<ComponentPaletteModel *>();
        // "Buttons" holds one block, so one web view.
        QTRY_COMPARE(itemsNamed(scene.root(), QStringLiteral("thumbnailWebView")).size(), 1);
        scene.click(QmlScene::centreOf(scene.find<QQuickItem>(QStringLiteral("tab_Crowd"))));
        QTRY_COMPARE(model->activeCategory(), QStringLiteral("Crowd"));
        QCOMPARE(model->countText(), QStringLiteral("300 of 301"));
        QVERIFY(scene.waitForLayout());
        // Of the 300 tiles, only between 7 and 12 may hold a web view.
        QTRY_VERIFY(itemsNamed(scene.root(), QStringLiteral("thumbnailWebView")).size() >= 7);
        QVERIFY(itemsNamed(scene.root(), QStringLiteral("thumbnailWebView")).size() <= 12);

        scene.click(QmlScene::centreOf(scene.find<QQuickItem>(QStringLiteral("tab_Buttons"))));
        // Going back to "Buttons" releases the Crowd tiles' views, leaving one.
        QTRY_COMPARE(itemsNamed(scene.root(), QStringLiteral("thumbnailWebView")).size(), 1);
    }
};

DZ_TEST(ComponentPaletteCrowdTest)

#include "tst_ComponentPaletteView.moc"
