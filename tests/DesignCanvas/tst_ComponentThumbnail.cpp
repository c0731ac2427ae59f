#include "support/FakeHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "BlockFixture.h"

#include "Core/ComponentCatalog.h"
#include "DesignCanvas/ComponentThumbnailPage.h"

#include <QTest>

namespace {

const QString block = QStringLiteral("<section class=\"hero\"><h2>Hero</h2><p>Ready.</p></section>");

// One miniature in a harness window, with a way to ask its page.
class ThumbnailRig
{
public:
    ThumbnailRig()
        : scene("Item { id: root; width: 140; height: 100\n"
                "  property var result; property int answered: 0\n"
                "  function evaluate(source, id) { thumb.view.runJavaScript(source, function (r) {"
                " if (id > root.answered) { root.result = r; root.answered = id } }) }\n"
                "  ComponentThumbnail { id: thumb; objectName: 'thumb'; x: 10; y: 10; width: 120; height: 80 } }",
                {140, 100})
    {
        thumbnail = scene.find<QQuickItem>(QStringLiteral("thumb"));
        page = thumbnail ? thumbnail->property("page").value<ComponentThumbnailPage *>() : nullptr;
    }

    bool ready() const { return scene.ready() && page; }

    // Each question has its own number, so a late answer to an earlier one
    // is never taken for this one's.
    QVariant evaluate(const QString &source, int timeoutMs = 10000)
    {
        const int id = ++m_asked;
        QMetaObject::invokeMethod(scene.root(), "evaluate", Q_ARG(QVariant, source), Q_ARG(QVariant, id));
        if (!QTest::qWaitFor([&] { return scene.root()->property("answered").toInt() == id; }, timeoutMs))
            return {};
        return scene.root()->property("result");
    }
    bool waitFor(const QString &condition, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return evaluate(condition, 2000).toBool(); }, timeoutMs);
    }
    // Shows `html` and waits until its page is the one loaded.
    bool show(const QString &html)
    {
        thumbnail->setProperty("html", html);
        return waitFor(QStringLiteral("document.readyState === 'complete' && location.href === '")
                       + page->pageUrl().toString() + QStringLiteral("'"));
    }
    // The page as the engine holds it.
    QString loadedText()
    {
        return evaluate(QStringLiteral("'<!' + 'doctype ' + document.doctype.name + '>' +"
                                       " document.documentElement.outerHTML"))
            .toString();
    }

    QmlScene scene;
    QQuickItem *thumbnail = nullptr;
    ComponentThumbnailPage *page = nullptr;

private:
    int m_asked = 0;
};

#define QVERIFY_RIG(rig) QVERIFY2((rig).ready(), qPrintable((rig).scene.errors()))

} // namespace

// Miniatures over the shipped base style sheet, in Qt WebEngine.
class ComponentThumbnailTest : public QObject
{
    Q_OBJECT
private slots:
    void loadsTheThumbnailPageOncePerHtml()
    {
        const QString expected = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n<style>")
                                 + QString::fromUtf8(readFile(ResourceBundle::path(QStringLiteral("DesignSystem/base.css"))))
                                 + golden(QStringLiteral("thumbnail-rule.css"))
                                 + QStringLiteral("\n</style>\n</head><body>") + block
                                 + QStringLiteral("</body></html>");
        QVERIFY(expected.contains(QStringLiteral("--color-brand-primary")));
        QCOMPARE(ComponentThumbnailPage::page(block), expected);

        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QCOMPARE(rig.page->loads(), 0);
        QVERIFY(rig.page->pageUrl().isEmpty());
        QVERIFY(rig.show(block));
        QCOMPARE(rig.loadedText(), expected);
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.body).transform")).toString(),
                 QStringLiteral("matrix(0.32, 0, 0, 0.32, 0, 0)"));
        QCOMPARE(rig.page->loads(), 1);

        const QUrl loaded = rig.page->pageUrl();
        rig.page->setHtml(block);
        rig.thumbnail->setProperty("html", block);
        QTest::qWait(300);
        QCOMPARE(rig.page->loads(), 1);
        QCOMPARE(rig.page->pageUrl(), loaded);

        QVERIFY(rig.show(QStringLiteral("<p id='next'>Next</p>")));
        QCOMPARE(rig.page->loads(), 2);
        QVERIFY(rig.waitFor(QStringLiteral("document.getElementById('next') !== null")));
    }

    // A block is model-chosen text with scripts on: it reaches nothing local
    // and cannot take the miniature elsewhere.
    void blocksReachNoLoopbackAddressAndStayOnTheirPage()
    {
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
        QVERIFY(rig.waitFor(QStringLiteral("window.settled === 2")));
        const QString page = rig.page->pageUrl().toString();
        rig.evaluate(QStringLiteral("location.href = 'http://127.0.0.1:%1/probe?away'; true").arg(port));
        rig.evaluate(QStringLiteral("window.open('http://127.0.0.1:%1/probe?window'); true").arg(port));
        QTest::qWait(800);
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
        QCOMPARE(ComponentThumbnailPage::bundledTokensCSS(), ComponentThumbnailPage::fallbackTokensCSS());
        QCOMPARE(ComponentThumbnailPage::page(block), expected);

        ThumbnailRig rig;
        QVERIFY_RIG(rig);
        QVERIFY(rig.show(block));
        QCOMPARE(rig.loadedText(), expected);
        // The sheet paints in this engine: the text is the light primary, not black.
        QCOMPARE(rig.evaluate(QStringLiteral("getComputedStyle(document.querySelector('h2')).color")).toString(),
                 QStringLiteral("rgb(237, 238, 245)"));
    }

    void anUnreadableBlockLoadsNothing()
    {
        QCOMPARE(ComponentCatalog::snippet(QStringLiteral("Buttons"), QStringLiteral("broken")), std::nullopt);
        QmlScene scene("ComponentPalette { objectName: 'palette'; width: 600 }", {600, 200});
        QVERIFY_SCENE(scene);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = scene.find<QQuickItem>(QStringLiteral("tile_Buttons/broken"))));
        QCOMPARE(tile->property("dragData").toMap(), (QVariantMap{{"text/plain", QString()}}));
        auto *page = QmlScene::itemBelow(tile, QStringLiteral("thumbnail"))
                         ->property("page")
                         .value<ComponentThumbnailPage *>();
        QVERIFY(page);
        QTest::qWait(300);
        QCOMPARE(page->loads(), 0);
        QVERIFY(QmlScene::itemBelow(tile, QStringLiteral("thumbnailWebView"))->property("url").toUrl().isEmpty());
    }
};

DZ_TEST(ComponentThumbnailFallbackTest)

#include "tst_ComponentThumbnail.moc"
