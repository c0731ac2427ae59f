/*
 * Tests the miniature that shows one design block, in three groups. The first covers the page text
 * built for the block and its loading in a web view. The second uses a bundle that has no base
 * style sheet and holds one unreadable block. The third covers the cache that keeps drawn
 * miniatures as PNG pictures. ThumbnailRig hosts one ComponentThumbnail in a QML scene, reads its
 * page object and runs JavaScript in the thumbnail's web view through PageProbe. The view exists
 * only once the window is on screen, so show() first sets the html and then waits for the view and
 * for the page to finish loading.
 */
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/PageProbe.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "BlockFixture.h"

#include "Core/ComponentCatalog.h"
#include "DesignCanvas/ComponentMiniatureCache.h"
#include "DesignCanvas/ComponentThumbnailPage.h"

#include <QDir>
#include <QTemporaryDir>

#include <QRegularExpression>
#include <QTest>

namespace {

// Markup shared by several tests; the expected page text in the first test embeds it between the
// body tags.
const QString block = QStringLiteral("<section class=\"hero\"><h2>Hero</h2><p>Ready.</p></section>");

// One miniature in a harness window, with a way to ask its page.
class ThumbnailRig
{
public:
    // The scene is 140 by 100 and places the thumbnail at (10, 10) with size 120 by 80, so boxes
    // reported by the page must be mapped through the item to land in window coordinates.
    ThumbnailRig()
        : scene("Item { id: root; width: 140; height: 100\n"
                "  ComponentThumbnail { id: thumb; objectName: 'thumb'; x: 10; y: 10; width: 120; height: 80 } }",
                {140, 100})
    {
        // A missing item or a page property that is not a ComponentThumbnailPage leaves page null,
        // so ready() is false and QVERIFY_RIG fails with the scene's errors instead of
        // dereferencing null.
        thumbnail = scene.find<QQuickItem>(QStringLiteral("thumb"));
        page = thumbnail ? thumbnail->property("page").value<ComponentThumbnailPage *>() : nullptr;
    }

    bool ready() const { return scene.ready() && page; }

    // "rgb(1, 2, 3)" or "rgba(1, 2, 3, 0.5)" as the page reports colours.
    static QColor cssColour(const QString &css)
    {
        // Static, so the pattern is compiled once for every call. Traced through: "rgba(10, 20,
        // 30, 0.5)" gives QColor(10, 20, 30) with alpha 0.5, while "rgb(10, 20, 30)" leaves group
        // 4 empty and stays opaque. Any other form, such as "transparent", does not match and
        // returns an invalid QColor, which the contrast test reports.
        static const QRegularExpression pattern(
            QStringLiteral("^rgba?\\((\\d+), (\\d+), (\\d+)(?:, ([\\d.]+))?\\)$"));
        const QRegularExpressionMatch match = pattern.match(css);
        if (!match.hasMatch())
            return {};
        QColor colour(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!match.captured(4).isEmpty())
            colour.setAlphaF(match.captured(4).toFloat());
        return colour;
    }

    // Both helpers go through view(), which dereferences thumbnail, so they may only be called
    // once ready() holds; each call uses whichever view the thumbnail has at that moment.
    QVariant evaluate(const QString &source) { return m_pages.run(view(), source); }
    bool waitFor(const QString &condition) { return m_pages.waitFor(view(), condition); }
    // Shows `html` and waits until its page is the one loaded.
    bool show(const QString &html)
    {
        thumbnail->setProperty("html", html);
        // A miniature's view follows the window's first moments on screen.
        if (!QTest::qWaitFor([&] { return view() != nullptr; }, PageProbe::pageTimeoutMs))
            return false;
        // Matching location.href against the page's current URL keeps an earlier page, already
        // complete, from satisfying the wait after the html changes.
        return waitFor(QStringLiteral("document.readyState === 'complete' && location.href === '")
                       + page->pageUrl().toString() + QStringLiteral("'"));
    }
    // The page as the engine holds it.
    QString loadedText()
    {
        // outerHTML leaves out the doctype, so it is rebuilt from document.doctype.name in
        // lowercase to give text that can be compared whole with the expected page.
        return evaluate(QStringLiteral("'<!' + 'doctype ' + document.doctype.name + '>' +"
                                       " document.documentElement.outerHTML"))
            .toString();
    }

    // Restarts loads the web engine lost.
    QObject *stalledLoadWatch() const
    {
        // Null while the thumbnail has no view yet; the watch is looked up among the view's
        // children by object name.
        QObject *web = view();
        return web ? web->findChild<QObject *>(QStringLiteral("stalledLoadWatch")) : nullptr;
    }

    QmlScene scene;
    QQuickItem *thumbnail = nullptr;
    ComponentThumbnailPage *page = nullptr;

private:
    QObject *view() const { return thumbnail->property("view").value<QObject *>(); }

    // Built after scene because members are initialised in declaration order and the probe needs
    // the scene's engine.
    PageProbe m_pages{&scene.engine()};
};

// On failure the message carries the scene's QML errors, so a broken scene shows its cause.
#define QVERIFY_RIG(rig) QVERIFY2((rig).ready(), qPrintable((rig).scene.errors()))

} // namespace

// Miniatures over the shipped base style sheet, in Qt WebEngine.
class ComponentThumbnailTest : public QObject
{
    Q_OBJECT
private slots:
    // The page text is checked first without any engine. After that the load count goes 0 before
    // any html, 1 after the first show, stays 1 when the same html is set again on the page and on
    // the item, and becomes 2 for different html.
    void loadsTheThumbnailPageOncePerHtml()
    {
        // The expected page embeds the shipped base.css read from the resource bundle, then the
        // golden thumbnail rule, both inside one style element, with the block as the whole body.
        const QString expected = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n<style>")
                                 + QString::fromUtf8(readFile(ResourceBundle::path(QStringLiteral("DesignSystem/base.css"))))
                                 + golden(QStringLiteral("thumbnail-rule.css"))
                                 + QStringLiteral("\n</style>\n</head><body>") + block
                                 + QStringLiteral("</body></html>");
        // Guards that the base sheet really was read: an empty read would still build a page, but
        // without this token name.
        QVERIFY(expected.contains(QStringLiteral("--color-brand-primary")));
        QCOMPARE(ComponentThumbnailPage::page(block), expected);

        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QCOMPARE(rig.page->loads(), 0);
        QVERIFY(rig.page->pageUrl().isEmpty());
        QVERIFY(rig.show(block));
        QCOMPARE(rig.loadedText(), expected);
        // The thumbnail rule scales the body by 0.32 on both axes, which the computed transform
        // reports as this matrix.
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.body).transform")).toString(),
                 QStringLiteral("matrix(0.32, 0, 0, 0.32, 0, 0)"));
        QCOMPARE(rig.page->loads(), 1);

        const QUrl loaded = rig.page->pageUrl();
        rig.page->setHtml(block);
        rig.thumbnail->setProperty("html", block);
        // Gives a needless second load time to happen before the count and URL are checked.
        QTest::qWait(300);
        QCOMPARE(rig.page->loads(), 1);
        QCOMPARE(rig.page->pageUrl(), loaded);

        QVERIFY(rig.show(QStringLiteral("<p id='next'>Next</p>")));
        QCOMPARE(rig.page->loads(), 2);
        QVERIFY(rig.waitFor(QStringLiteral("document.getElementById('next') !== null")));
    }

    // A load the web engine lost is started again, and the miniature still
    // follows the markup it gets after that.
    void aLostLoadIsLoadedAgain()
    {
        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.show(block));
        // A marker on the window object; it is undefined after a real reload, which proves a new
        // document replaced the old one.
        QVERIFY(rig.evaluate(QStringLiteral("window.before = true")).toBool());
        QObject *watch = rig.stalledLoadWatch();
        QVERIFY(watch);
        // The watch's view property must point at its own parent, the web view it was looked up
        // in.
        QCOMPARE(watch->property("view").value<QObject *>(), watch->parent());
        // Simulates the engine reporting that the load of the current page URL stalled.
        QVERIFY(QMetaObject::invokeMethod(watch, "stalled", Q_ARG(QUrl, rig.page->pageUrl())));
        QVERIFY(rig.waitFor(QStringLiteral("window.before === undefined && document.readyState === 'complete'")));
        QVERIFY(rig.show(QStringLiteral("<p id='next'>Next</p>")));
    }

    // The shipped blocks on the shipped (light) token theme: each tile is
    // painted on the theme's own page background, and its text reads on
    // it. The text colour comes from the page; the background is grabbed
    // with the glyphs hidden, every pixel under each line of text.
    void shippedBlocksReadOnTheirTile_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        // Skeleton Loader asks for 0, so that row passes the count check with no text and relies
        // on whatever text lines are found for contrast.
        QTest::addColumn<int>("texts"); // at least this many lines show in the tile
        QTest::newRow("Ghost Button") << "Buttons" << "ghost-button" << 1;
        QTest::newRow("FAQ Accordion") << "Marketing" << "faq-accordion" << 2;
        QTest::newRow("Empty State") << "Feedback" << "empty-state" << 2;
        QTest::newRow("Skeleton Loader") << "Animations" << "skeleton-loader" << 0;
    }
    void shippedBlocksReadOnTheirTile()
    {
        QFETCH(QString, category);
        QFETCH(QString, name);
        QFETCH(int, texts);
        // Empty when the catalogue has no readable block under this category and name.
        const std::optional<QString> html = ComponentCatalog::snippet(category, name);
        QVERIFY(html);
        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.show(*html));
        // The page is the theme's surface, not a dark page under light-theme text.
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                 rig.evaluate(QStringLiteral("(function () { var d = document.createElement('div');"
                                             " d.style.color = 'var(--color-surface-0)'; document.body.appendChild(d);"
                                             " var c = getComputedStyle(d).color; d.remove(); return c })()"))
                     .toString());
        // Every visible line of text: its colour and its box in the view.
        const QVariantList lines = rig.evaluate(QStringLiteral(
            "(function () { var out = []; var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
            " for (var n = walk.nextNode(); n; n = walk.nextNode()) { if (!n.data.trim()) continue;"
            " var range = document.createRange(); range.selectNodeContents(n); var r = range.getBoundingClientRect();"
            " if (r.width < 1 || r.height < 1 || r.top >= innerHeight) continue;"
            " out.push([getComputedStyle(n.parentElement).color, r.left, r.top, r.width, r.height]); }"
            " return out })()")).toList();
        // Each entry is [CSS colour, left, top, width, height] for a non-blank text node whose box
        // is at least 1 px each way and whose top lies inside the viewport.
        QVERIFY2(lines.size() >= texts, qPrintable(QString::number(lines.size())));
        // Makes every glyph transparent, including -webkit-text-fill-color, which would otherwise
        // override color. The grab then shows only what lies behind the text; the trailing true
        // gives evaluate a value back.
        rig.evaluate(QStringLiteral("var s = document.createElement('style'); s.textContent = '* { color: transparent"
                                    " !important; -webkit-text-fill-color: transparent !important; }';"
                                    " document.head.appendChild(s); true"));
        // Lets the view repaint without glyphs before the window is grabbed.
        QTest::qWait(300);
        const QImage shot = rig.scene.window().grabWindow();
        // Converts logical scene coordinates to grab pixels; for example, a 140-wide window
        // grabbed at 280 pixels gives a scale of 2.
        const qreal scale = qreal(shot.width()) / rig.scene.window().width();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/thumbnail-%1-background.png").arg(name)));
        for (const QVariant &entry : lines) {
            const QVariantList line = entry.toList();
            const QColor text = ThumbnailRig::cssColour(line.at(0).toString());
            QVERIFY2(text.isValid(), qPrintable(line.at(0).toString()));
            // The box is taken relative to the thumbnail item and mapped into the scene, which
            // adds the item's (10, 10) offset.
            const QRectF box = rig.thumbnail->mapRectToScene(
                QRectF(line.at(1).toDouble(), line.at(2).toDouble(), line.at(3).toDouble(), line.at(4).toDouble()));
            // Starts at 21, the top of the WCAG contrast scale that the 4.5 threshold comes from,
            // so the first sampled pixel already lowers it.
            double worst = 21;
            // Samples every half logical pixel under the box; a 10 by 4 box gives 20 by 8, or 160
            // samples, and only the lowest ratio counts.
            for (qreal y = box.top(); y < box.bottom(); y += 0.5) {
                for (qreal x = box.left(); x < box.right(); x += 0.5) {
                    const QColor behind = shot.pixelColor(int(x * scale), int(y * scale));
                    // The ratio is taken between the text colour laid over each background pixel
                    // and that pixel itself.
                    worst = std::min(worst, Contrast::ratio(Contrast::over(text, 1, behind), behind));
                }
            }
            // The failure names the block, the text colour and the lowest ratio to two decimals.
            QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: %2 at %3:1").arg(name, line.at(0).toString())
                                                  .arg(worst, 0, 'f', 2)));
        }
    }

    // A block is model-chosen text with scripts on: it reaches nothing local
    // and cannot take the miniature elsewhere.
    void blocksReachNoLoopbackAddressAndStayOnTheirPage()
    {
        // Any request that reaches this server shows up in requests(), which must stay empty at
        // the end.
        FakeHttpServer server;
        server.on("GET", "/probe").respond(200, "{}");
        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        const QString port = QString::number(server.port());
        QVERIFY(rig.show(QStringLiteral(
            "<img src='http://127.0.0.1:%1/probe?img'><iframe src='http://127.0.0.1:%1/probe?frame'></iframe>"
            "<script>window.settled = 0; function probe(url) { fetch(url).then(function () { window.settled += 1; },"
            " function () { window.settled += 1; }); }"
            "probe('http://127.0.0.1:%1/probe'); probe('http://localhost:%1/probe');</script>")
                             .arg(port)));
        // Each fetch bumps settled whether it resolves or rejects, so this waits until both are
        // decided, not until either succeeds.
        QVERIFY(rig.waitFor(QStringLiteral("window.settled === 2")));
        const QString page = rig.page->pageUrl().toString();
        // Both a navigation and a new window are attempted; the 800 ms wait gives either time to
        // reach the server or move the page.
        rig.evaluate(QStringLiteral("location.href = 'http://127.0.0.1:%1/probe?away'; true").arg(port));
        rig.evaluate(QStringLiteral("window.open('http://127.0.0.1:%1/probe?window'); true").arg(port));
        QTest::qWait(800);
        // The miniature must still show its own page.
        QCOMPARE(rig.evaluate(QStringLiteral("location.href")).toString(), page);
        QCOMPARE(server.requests().size(), 0);
    }
};

DZ_TEST(ComponentThumbnailTest)

// Miniatures in a bundle without a base style sheet, whose one block's
// file does not read as text.
class ComponentThumbnailFallbackTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<BlockFixture> m_bundle;

private slots:
    // This fixture replaces the catalogue bundle for the whole class and is dropped in
    // cleanupTestCase.
    void initTestCase()
    {
        m_bundle = std::make_unique<BlockFixture>(QList<BlockFixture::Block>{
            {"Buttons", "broken", {"button"}, QByteArray("<b>\xff\xfe</b>")},
        });
    }
    void cleanupTestCase() { m_bundle.reset(); }

    void usesItsOwnFallbackSheet()
    {
        const QString expected = golden(QStringLiteral("thumbnail-fallback.html"));
        // With no base sheet in this bundle, the sheet offered as bundled must be the fallback.
        QCOMPARE(ComponentThumbnailPage::bundledTokensCSS(), ComponentThumbnailPage::fallbackTokensCSS());
        QCOMPARE(ComponentThumbnailPage::page(block), expected);

        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.show(block));
        // The engine must hold exactly the text that page() builds.
        QCOMPARE(rig.loadedText(), expected);
        // The sheet paints in this engine: the text is the light primary, not black.
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.querySelector('h2')).color")).toString(),
                 QStringLiteral("rgb(237, 238, 245)"));
    }

    void anUnreadableBlockLoadsNothing()
    {
        // The unreadable block yields no snippet at all, not an empty one.
        QCOMPARE(ComponentCatalog::snippet(QStringLiteral("Buttons"), QStringLiteral("broken")), std::nullopt);
        QmlScene scene("ComponentPalette { objectName: 'palette'; width: 600 }", {600, 200});
        QVERIFY_SCENE(scene);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = scene.find<QQuickItem>(QStringLiteral("tile_Buttons/broken"))));
        // Dragging the tile carries empty plain text.
        QCOMPARE(tile->property("dragData").toMap(), (QVariantMap{{"text/plain", QString()}}));
        auto *page = QmlScene::itemBelow(tile, QStringLiteral("thumbnail"))
                         ->property("page")
                         .value<ComponentThumbnailPage *>();
        QVERIFY(page);
        // Time for a load to start, were one going to; none may, and no web view may be made under
        // the tile.
        QTest::qWait(300);
        QCOMPARE(page->loads(), 0);
        QVERIFY(!QmlScene::itemBelow(tile, QStringLiteral("thumbnailWebView")));
    }
};

DZ_TEST(ComponentThumbnailFallbackTest)

// The palette's miniatures kept as pictures in the cache folder: drawn once
// by a web view, shown from the picture on every later start, drawn again
// for a new token sheet.
class ComponentMiniatureCacheTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<BlockFixture> m_bundle;
    // Removed with its files when the test object is destroyed.
    QTemporaryDir m_cache;

    struct Palette
    {
        Palette() : scene("ComponentPalette { objectName: 'palette'; width: 600 }", {600, 200}) {}
        QList<ComponentThumbnailPage *> pages() const
        {
            QList<ComponentThumbnailPage *> found;
            for (QQuickItem *thumbnail : itemsNamed(scene.root(), QStringLiteral("thumbnail")))
                found << thumbnail->property("page").value<ComponentThumbnailPage *>();
            return found;
        }
        int webViews() const { return itemsNamed(scene.root(), QStringLiteral("thumbnailWebView")).size(); }
        // Exactly two pictures, one for each fixture block, and each must be visible.
        bool allShowPictures() const
        {
            const QList<QQuickItem *> images = itemsNamed(scene.root(), QStringLiteral("thumbnailImage"));
            return images.size() == 2
                   && std::all_of(images.begin(), images.end(), [](QQuickItem *image) { return image->isVisible(); });
        }
        QmlScene scene;
    };

    QStringList keptFiles() const { return QDir(m_cache.path()).entryList({QStringLiteral("*.png")}, QDir::Files); }

private slots:
    void initTestCase()
    {
        m_bundle = std::make_unique<BlockFixture>(QList<BlockFixture::Block>{
            {"Buttons", "go", {"button"}, "<button style='width:300px;height:200px;background:#2a6;color:#fff'>Go</button>"},
            {"Buttons", "stop", {"button"}, "<button style='width:300px;height:200px;background:#c33;color:#fff'>Stop</button>"},
        });
        QVERIFY(m_cache.isValid());
        // Points the shared cache at this class's empty folder, so pictures from other runs cannot
        // be reused; cleanupTestCase clears it again.
        ComponentMiniatureCache::shared().setFolder(m_cache.path());
    }
    void cleanupTestCase()
    {
        ComponentMiniatureCache::shared().setFolder(QString());
        m_bundle.reset();
    }

    void secondStartShowsKeptPicturesAndANewSheetDrawsAgain()
    {
        ComponentMiniatureCache &cache = ComponentMiniatureCache::shared();
        // Kept so that the last step can restore the sheet after changing it.
        const QString sheet = cache.tokenSheet();
        {
            // Each Palette lives in its own scope, so one start is torn down before the next
            // begins.
            Palette first;
            QVERIFY_SCENE(first.scene);
            QTRY_COMPARE(first.pages().size(), 2);
            // Drawing through the web engine can be slow, hence the 60 s limit on the first start.
            QTRY_VERIFY_WITH_TIMEOUT(first.allShowPictures(), 60000);
            // Once a picture shows, its web view goes away.
            QTRY_COMPARE(first.webViews(), 0);
            QCOMPARE(keptFiles().size(), 2);
            for (ComponentThumbnailPage *page : first.pages()) {
                QCOMPARE(page->loads(), 1);
                const QImage picture(page->imageUrl().toLocalFile());
                QVERIFY(!picture.isNull());
                QVERIFY(picture.width() >= 110 && picture.height() >= 70);
                // The block's own colour is in the picture, not only the page's background.
                const bool go = page->html().contains(QStringLiteral("Go"));
                // #2a6 and #c33 from the fixture's style, written out as full RGB values.
                const QColor button = go ? QColor(0x22, 0xaa, 0x66) : QColor(0xcc, 0x33, 0x33);
                QVERIFY(picture.save(artifactsDir() + (go ? QStringLiteral("/miniature-go.png") : QStringLiteral("/miniature-stop.png"))));
                bool found = false;
                for (int y = 0; y < picture.height() && !found; ++y) {
                    for (int x = 0; x < picture.width() && !found; ++x) {
                        const QColor pixel = picture.pixelColor(x, y);
                        // Up to 40 per channel is accepted, so smoothing and scaling in the
                        // picture still match.
                        found = std::abs(pixel.red() - button.red()) <= 40 && std::abs(pixel.green() - button.green()) <= 40
                                && std::abs(pixel.blue() - button.blue()) <= 40;
                    }
                }
                QVERIFY2(found, qPrintable(page->html()));
            }
        }

        const int keptBefore = cache.kept();
        {
            Palette second;
            QVERIFY_SCENE(second.scene);
            QTRY_COMPARE(second.pages().size(), 2);
            // Checked at once and again after 500 ms, so no web view is made even briefly on a
            // start that has pictures.
            QCOMPARE(second.webViews(), 0);
            QTRY_VERIFY(second.allShowPictures());
            QTest::qWait(500);
            QCOMPARE(second.webViews(), 0);
            for (ComponentThumbnailPage *page : second.pages()) {
                QCOMPARE(page->loads(), 0);
                QVERIFY(page->imageUrl().isLocalFile());
            }
            QCOMPARE(cache.kept(), keptBefore);
        }

        // A changed token sheet makes the kept pictures unusable: each page loads once more and
        // two new files join the two kept ones.
        cache.setTokenSheet(sheet + QStringLiteral("\n:root { --color-brand-primary: rgb(200, 60, 60); }"));
        {
            Palette third;
            QVERIFY_SCENE(third.scene);
            QTRY_COMPARE(third.pages().size(), 2);
            for (ComponentThumbnailPage *page : third.pages())
                QTRY_COMPARE(page->loads(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(third.allShowPictures(), 60000);
            QCOMPARE(keptFiles().size(), 4);
            QCOMPARE(cache.kept(), keptBefore + 2);
        }
        // Restores the sheet for whatever runs after this test.
        cache.setTokenSheet(sheet);
    }
};

DZ_TEST(ComponentMiniatureCacheTest)

#include "tst_ComponentThumbnail.moc"
