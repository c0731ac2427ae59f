/*
 * Exercises the variants row and its thumbnails in a live QML scene. The row is checked while
 * variants are awaited, arrive and are cleared. The thumbnails are checked to load their page only
 * when the markup changes, to recover a lost load, to be kept from the network, files, new windows
 * and the application's objects, and to promote a variant into the chat on a click. RowRig builds
 * the real variants service and chat view model over faked model servers and exposes them to QML.
 * It then builds a scene with one row and one lone thumbnail, plus a page probe that runs scripts
 * inside thumbnail pages. The tests queue fake model replies, start the service, and poll the
 * scene's visible items by object name.
 */
#include "DesignModelFakes.h"

#include "support/PageProbe.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/DazerorConversationStore.h"
#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignCanvasProfile.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignProjects/ThumbnailLoader.h"
#include "DesignProjects/ThumbnailProfile.h"
#include "DesignProjects/VariantsRowState.h"
#include "DesignProjects/VariantsService.h"

#include <QQuickWebEngineProfile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A row across the top and one lone thumbnail below it whose markup follows the root's source
// property, so tests can drive a thumbnail without the service.
const QByteArray sceneSource = R"(
Item {
    id: root
    width: 900; height: 420
    property string source
    VariantsRow { objectName: "row"; width: parent.width }
    ThumbnailWebView { objectName: "lone"; y: 260; width: 240; height: 150; html: root.source }
}
)";

// Drops hidden items, so counts reflect what the row shows rather than every item with that name
// in the tree.
QList<QQuickItem *> visibleItemsNamed(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found = itemsNamed(from, name);
    found.removeIf([](QQuickItem *item) { return !item->isVisible(); });
    return found;
}

// Wraps markup in a bare html fence with no prose, the body a model reply carries here.
QString fenced(const QString &html)
{
    return QStringLiteral("```html\n") + html + QStringLiteral("\n```");
}

// The real variants service and chat engine, exposed as the application
// exposes them, with this machine's Ollama as a loopback fake.
struct RowRig : DesignModelFakes
{
    VariantsService service;
    DazerorConversationStore conversations;
    // Built from the fakes' cluster, a base-class member and so already constructed when this
    // initializer runs.
    std::unique_ptr<ChatViewModel> chat = std::make_unique<ChatViewModel>(cluster);
    std::unique_ptr<QmlScene> scene;
    // Runs scripts in the thumbnails' pages; made after the scene, gone before it.
    std::unique_ptr<PageProbe> pages;

    // Services are attached and exposed to QML before the scene is built, so the row finds them
    // when the scene loads; the probe needs the scene's engine, so it comes last.
    RowRig()
    {
        service.attach(&cluster, &catalog, &bundled);
        // The chat writes to this conversation store, whose session file
        // clickOnTheThumbnailPromotes reads back.
        chat->attachConversationStore(&conversations);
        QmlEnvironment::expose(service, "VariantsService");
        QmlEnvironment::expose(*chat, "ChatViewModel");
        scene = std::make_unique<QmlScene>(sceneSource, QSize(900, 420));
        pages = std::make_unique<PageProbe>(&scene->engine());
    }

    QQuickItem *row() const { return scene->find("row"); }
    // Assumes the row exists, as QVERIFY_ROW has checked; the row exposes its state through
    // rowModel.
    VariantsRowState *state() const { return row()->property("rowModel").value<VariantsRowState *>(); }
    QList<QQuickItem *> visible(const QString &name) const { return visibleItemsNamed(scene->root(), name); }
    QQuickItem *lone() const { return scene->find("lone"); }

    // Each thumbnail exposes its web view through a view property; the probe runs scripts against
    // that view.
    static QObject *viewOf(QQuickItem *thumbnail) { return thumbnail->property("view").value<QObject *>(); }
    QVariant evaluate(QQuickItem *thumbnail, const QString &script) { return pages->run(viewOf(thumbnail), script); }
    bool waitFor(QQuickItem *thumbnail, const QString &condition) { return pages->waitFor(viewOf(thumbnail), condition); }

    // Three model variants with these bodies, answered in this order of arrival.
    void generateThree(const QStringList &htmls)
    {
        list({QStringLiteral("qwen2.5:7b q4")});
        for (const QString &html : htmls)
            generate().respond(200, generateReply(fenced(html)));
        // Blocks until the service's generation has finished.
        QCoro::waitFor(service.generate(QStringLiteral("a plant shop")));
    }
};

// Fails with the scene's load errors when the QML did not load or no row was found.
#define QVERIFY_ROW(rig) QVERIFY2((rig).scene->ready() && (rig).row(), qPrintable((rig).scene->errors()))

} // namespace

class VariantsRowTest : public QObject
{
    Q_OBJECT
private slots:
    // Follows the row through idle, waiting, partly arrived, done and cleared, checking its
    // height, visibility and which parts show.
    void looksFollowTheService()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        // Idle with no variants: no space at all.
        QVERIFY(rig.scene->waitForLayout());
        // Exactly zero, so an empty row takes no space in its layout.
        QCOMPARE(rig.row()->height(), 0.0);
        QVERIFY(!rig.row()->isVisible());

        // Waiting: one answer comes late, the others never; the row's service
        // gives up on them and, with no responder, adds nothing for them.
        rig.list({QStringLiteral("m1")});
        // Reattached with no third argument given, the no-responder case the comment above
        // describes.
        rig.service.attach(&rig.cluster, &rig.catalog, nullptr);
        // With a six-second limit, the reply delayed 2.5 s arrives in time and the never-answered
        // requests run out.
        rig.service.setRequestTimeout(6s);
        rig.generate().respond(200, generateReply(fenced("<div>late</div>"))).after(2500ms);
        rig.generate().neverAnswer();
        rig.service.start(QStringLiteral("brief"));
        // Three placeholders while nothing has arrived, one per awaited variant.
        QTRY_COMPARE(rig.visible("variantPlaceholder").size(), 3);
        QVERIFY(rig.visible("variantsSpinner").size() == 1);
        QVERIFY(rig.visible("variantTile").isEmpty());
        QVERIFY(rig.visible("variantsClear").isEmpty());
        // Polled, because the row grows to its waiting height after the service starts rather than
        // at once.
        QTRY_VERIFY(rig.row()->height() > 150);
        // Saves a picture of the waiting state to the artifacts folder; the test fails if it
        // cannot be written.
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + "/variants-row-waiting.png"));

        // One arrived while in flight: its tile and the spinner, no placeholders.
        QTRY_COMPARE_WITH_TIMEOUT(rig.visible("variantTile").size(), 1, 15000);
        QVERIFY(rig.service.inFlight());
        QVERIFY(rig.visible("variantPlaceholder").isEmpty());
        QCOMPARE(rig.visible("variantsSpinner").size(), 1);
        QCOMPARE(rig.visible("variantsClear").size(), 1);

        // Done: the tile stays, the spinner goes; "clear" empties the row.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service.inFlight(), 20000);
        QTRY_VERIFY(rig.visible("variantsSpinner").isEmpty());
        QCOMPARE(rig.visible("variantTile").size(), 1);
        QQuickItem *clear = rig.visible("variantsClear").first();
        // Clicks the middle of the clear button through the scene, as a user would.
        rig.scene->click(QmlScene::centreOf(clear));
        QTRY_VERIFY(!rig.row()->isVisible());
        QVERIFY(rig.service.variants().isEmpty());
        // Clearing the row is not reported as an error.
        QVERIFY(!rig.service.lastError().has_value());
        QVERIFY(rig.scene->waitForLayout());
        QCOMPARE(rig.row()->height(), 0.0);
    }

    // Tiles show what each variant is; their pages load once, and a redraw
    // of the row (a later variant, a resize) loads nothing again.
    void tilesAndTheirThumbnails()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        rig.list({QStringLiteral("qwen2.5:7b q4")});
        // Replies at 100 ms, 4 s and 6 s, so the later tiles arrive after the first thumbnail has
        // loaded; that is what gives the no-reload check its meaning.
        rig.generate().respond(200, generateReply(fenced("<div id='t'>one</div>"))).after(100ms);
        rig.generate().respond(200, generateReply(fenced("<div id='t'>two</div>"))).after(4000ms);
        rig.generate().respond(200, generateReply(fenced("<div id='t'>three</div>"))).after(6000ms);
        rig.service.start(QStringLiteral("brief"));
        // The loader counts every load its thumbnail ever made, whenever the
        // later tiles come in.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.visible("variantTile").isEmpty(), 15000);
        QQuickItem *first = rig.visible("variantThumbnail").first();
        QObject *firstView = first->property("view").value<QObject *>();
        // Waits until the page's element exists inside the first thumbnail.
        QVERIFY(rig.waitFor(first, "document.getElementById('t') !== null"));
        // The element can exist before the load reports its end.
        QTRY_VERIFY_WITH_TIMEOUT(!firstView->property("loading").toBool(), 20000);
        // Spying starts only after that load has ended, so any signal caught belongs to a new
        // load.
        QSignalSpy loads(firstView, SIGNAL(loadingChanged(QWebEngineLoadingInfo)));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service.inFlight(), 20000);
        QTRY_COMPARE(rig.visible("variantTile").size(), 3);
        // A window resize forces a relayout; with the later tiles already added, neither may
        // reload the first page.
        rig.scene->window().resize(1000, 440);
        QVERIFY(rig.scene->waitForLayout());
        // Leaves time for a late reload to start before the count is checked.
        QTest::qWait(300);
        QCOMPARE(loads.size(), 0);

        const QList<QQuickItem *> tiles = rig.visible("variantTile");
        // Visible tiles follow the service's order, so tile i shows variant i.
        for (int i = 0; i < 3; ++i) {
            const DesignVariant &variant = rig.service.variants().at(i);
            QQuickItem *tile = tiles.at(i);
            QCOMPARE(tile->property("styleHint").toString(), variant.styleHint);
            QCOMPARE(QmlScene::itemBelow(tile, "variantStyle")->property("text").toString(), variant.styleHint);
            QCOMPARE(QmlScene::itemBelow(tile, "variantModel")->property("text").toString(),
                     QStringLiteral("qwen2.5:7b q4"));
            QCOMPARE(tile->property("helpText").toString(),
                     QStringLiteral("Click to promote this variant to the design plane"));
            auto *loader = QmlScene::itemBelow(tile, "variantThumbnail")->property("loader").value<ThumbnailLoader *>();
            QVERIFY(loader);
            // One load per thumbnail, even for the first, which lived through two later arrivals
            // and a resize.
            QCOMPARE(loader->loadCount(), 1);
            QCOMPARE(loader->lastHTML(), variant.html);
        }
        // The page re-serialises attributes with double quotes, so the check looks for that form.
        QVERIFY(rig.evaluate(first, "document.body.innerHTML").toString().contains(QStringLiteral("<div id=\"t\">one</div>")));
        // Drawn as the canvas draws it: the design tokens, the canvas's page colours, at 45 %.
        QVERIFY(!rig.evaluate(first, "getComputedStyle(document.documentElement).getPropertyValue('--color-brand-primary')")
                     .toString().trimmed().isEmpty());
        QCOMPARE(rig.evaluate(first, "getComputedStyle(document.body).backgroundColor").toString(),
                 QStringLiteral("rgb(255, 255, 255)"));
        QCOMPARE(rig.evaluate(first, "getComputedStyle(document.documentElement).zoom").toString(), QStringLiteral("0.45"));
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + "/variants-row-three.png"));
    }

    // A thumbnail loads when its markup changes and not when the same markup is set again or the
    // item repaints.
    void thumbnailPageLoadsOnlyOnChange()
    {
        // The canvas's page for the markup, with only the zoom added.
        const QString zoom = QStringLiteral("<style>html{zoom:0.45;overflow:hidden}</style>\n");
        // A fragment and a full document: for both, removing the zoom style leaves exactly the
        // canvas's wrapped page.
        for (const QString &html : {QStringLiteral("<div>v</div>"),
                                    QStringLiteral("<!doctype html><html><head></head><body>v</body></html>")})
            QCOMPARE(QString(ThumbnailLoader::page(html)).remove(zoom), DesignPlanePage::wrapHTML(html));
        RowRig rig;
        QVERIFY_ROW(rig);
        QQuickItem *lone = rig.lone();
        auto *loader = lone->property("loader").value<ThumbnailLoader *>();
        QObject *view = lone->property("view").value<QObject *>();
        // Counts loaded signals, whose first argument is the full page given to the web view.
        QSignalSpy loaded(loader, &ThumbnailLoader::loaded);
        // Empty markup equals the start: nothing is loaded.
        QTest::qWait(200);
        QCOMPARE(loader->loadCount(), 0);

        rig.scene->root()->setProperty("source", QStringLiteral("<div id='v'>v</div>"));
        QVERIFY(rig.waitFor(lone, "document.getElementById('v') !== null"));
        QCOMPARE(loaded.size(), 1);
        // The signal carries the page built from the markup, not the markup itself.
        QCOMPARE(loaded.first().first().toString(), ThumbnailLoader::page(QStringLiteral("<div id='v'>v</div>")));
        // The element can exist before the load reports its end; only what
        // comes after that end counts as a new load.
        QTRY_VERIFY_WITH_TIMEOUT(!view->property("loading").toBool(), 20000);
        QSignalSpy loads(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)));
        // The same markup again, then a repaint: neither may start a load.
        rig.scene->root()->setProperty("source", QStringLiteral("<div id='v'>v</div>"));
        lone->update();
        QTest::qWait(300);
        QCOMPARE(loads.size(), 0);
        QCOMPARE(loader->loadCount(), 1);

        // Different markup makes the second load.
        rig.scene->root()->setProperty("source", QStringLiteral("<div id='w'>w</div>"));
        QVERIFY(rig.waitFor(lone, "document.getElementById('w') !== null"));
        QCOMPARE(loader->loadCount(), 2);
        QCOMPARE(loaded.size(), 2);
    }

    // A load the web engine lost is started again, and the thumbnail still
    // shows the markup it gets after that.
    void aLostLoadIsLoadedAgain()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        QQuickItem *lone = rig.lone();
        rig.scene->root()->setProperty("source", QStringLiteral("<div id='v'>v</div>"));
        QVERIFY(rig.waitFor(lone, "document.getElementById('v') !== null"));
        // Marks the window so a fresh load can be told apart: a reload clears the mark.
        QVERIFY(rig.evaluate(lone, "window.before = true").toBool());
        // The watch is a child of the view, found by name, and points back at that view.
        auto *watch = RowRig::viewOf(lone)->findChild<QObject *>(QStringLiteral("stalledLoadWatch"));
        QVERIFY(watch);
        QCOMPARE(watch->property("view").value<QObject *>(), RowRig::viewOf(lone));
        // Calls its stalled handler directly with an empty URL, as if the engine had lost the
        // load.
        QVERIFY(QMetaObject::invokeMethod(watch, "stalled", Q_ARG(QUrl, QUrl())));
        // The mark is gone and the element is back, so the same markup was loaded again.
        QVERIFY(rig.waitFor(lone, "window.before === undefined && document.getElementById('v') !== null"));
        // Markup set after the reload still reaches the page.
        rig.scene->root()->setProperty("source", QStringLiteral("<div id='w'>w</div>"));
        QVERIFY(rig.waitFor(lone, "document.getElementById('w') !== null"));
    }

    // What a variant's scripts can reach from inside its thumbnail.
    void thumbnailsAreIsolated()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        // A local HTTP server that records every request, catching navigation or fetches that
        // leave the thumbnail.
        FakeHttpServer probe;
        QQuickItem *lone = rig.lone();
        rig.scene->root()->setProperty("source", QStringLiteral("<div id='v'>v</div>"));
        QVERIFY(rig.waitFor(lone, "document.getElementById('v') !== null"));

        // No qt object reaches the page's scripts.
        QCOMPARE(rig.evaluate(lone, "typeof qt").toString(), QStringLiteral("undefined"));
        // Pop-ups are refused: window.open gives null.
        QCOMPARE(rig.evaluate(lone, "window.open('https://example.org/') === null").toBool(), true);
        // Dialogs do not hold the script; it runs on to its last value.
        QCOMPARE(rig.evaluate(lone, "alert('x'); confirm('y'); 'went on'").toString(), QStringLiteral("went on"));
        // The page's address uses the canvas's own scheme.
        const QString here = rig.evaluate(lone, "location.href").toString();
        QVERIFY(here.startsWith(QLatin1String("dazeror-canvas:")));
        // Tries to leave both for an outside address and for the local probe; a second later the
        // address and the content must be unchanged.
        rig.evaluate(lone, "location.href = 'https://example.org/'; true");
        rig.evaluate(lone, "location.href = '" + probe.url("/away").toString() + "'; true");
        QTest::qWait(1000);
        QCOMPARE(rig.evaluate(lone, "location.href").toString(), here);
        QCOMPARE(rig.evaluate(lone, "document.getElementById('v') !== null").toBool(), true);

        // A file read and a request to the local probe must both fail, and the probe must log no
        // request at all.
        rig.evaluate(lone, "window.fileRead = 'pending'; fetch('file:///etc/hostname').then("
                           "function () { window.fileRead = 'read' }, function () { window.fileRead = 'failed' }); true");
        rig.evaluate(lone, "window.probed = 'pending'; fetch('" + probe.url("/probe").toString()
                               + "').then(function () { window.probed = 'reached' },"
                                 " function () { window.probed = 'failed' }); true");
        QVERIFY(rig.waitFor(lone, "window.fileRead === 'failed' && window.probed === 'failed'"));
        QVERIFY(probe.requests().isEmpty());

        // The view's profile is off the record, the one all thumbnails share, and distinct from
        // both the canvas's profile and the default one.
        auto *profile = qobject_cast<QQuickWebEngineProfile *>(
            lone->property("view").value<QObject *>()->property("profile").value<QObject *>());
        QVERIFY(profile);
        QVERIFY(profile->isOffTheRecord());
        QCOMPARE(profile, ThumbnailProfile::shared().profile());
        QVERIFY(profile != DesignCanvasProfile::shared().profile());
        QVERIFY(profile != QQuickWebEngineProfile::defaultProfile());
    }

    // A click anywhere on the miniature posts the design to the chat, where
    // the canvas takes it from, and to the conversation log, and empties the
    // row; no model is asked.
    void clickOnTheThumbnailPromotes()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        // Three identical variants, so the expected chat body is known whichever tile is clicked.
        rig.generateThree({"<div>v</div>", "<div>v</div>", "<div>v</div>"});
        QTRY_COMPARE(rig.visible("variantTile").size(), 3);
        const QString promotedId = rig.service.variants().first().idText();
        // The conversation log before the click, to check the click appends exactly one line.
        const QByteArray logBefore = readFile(rig.conversations.sessionURL().toLocalFile());
        // The number of model requests so far, to check promotion asks for none.
        const qsizetype asked = rig.generated().size();

        QQuickItem *area = QmlScene::itemBelow(rig.visible("variantTile").first(), "thumbnailClickArea");
        // Clicks off centre, 30 % across and 60 % down, to show the whole miniature takes the
        // click.
        rig.scene->click(QmlScene::at(area, area->width() * 0.3, area->height() * 0.6));

        QTRY_COMPARE(rig.chat->messages().size(), 1);
        const ChatViewModel::Message &message = rig.chat->messages().first();
        QCOMPARE(message.author(), QStringLiteral("Variants"));
        QCOMPARE(message.accent(), ChatColors::purple());
        QCOMPARE(message.body(), QStringLiteral("```html\n<div>v</div>\n```"));
        // The body is only the fence, so the message has no prose.
        QCOMPARE(message.prose(), QString());
        QCOMPARE(message.artifactCount(), 1);
        QVERIFY(!message.isError());
        QVERIFY(!message.multiModelBreakdown() && !message.qualityLoop() && message.skillArtifacts().isEmpty());
        QVERIFY(rig.service.variants().isEmpty());
        QTRY_VERIFY(!rig.row()->isVisible());
        QCOMPARE(rig.chat->latestArtifactHTML(), std::optional<QString>("<div>v</div>"));
        const QByteArray logged = readFile(rig.conversations.sessionURL().toLocalFile());
        // The log grows only by appending one newline-ended record.
        QVERIFY(logged.startsWith(logBefore));
        QCOMPARE(logged.mid(logBefore.size()).count('\n'), 1);
        QVERIFY(logged.contains("\"author\":\"Variants\""));
        QCOMPARE(rig.generated().size(), asked);

        // The same tile again: the row is empty, so nothing is added.
        QVERIFY(!rig.state()->promote(promotedId));
        // Gives a late message time to show.
        QTest::qWait(100);
        QCOMPARE(rig.chat->messages().size(), 1);
    }

    // Hostile variants stay inside their thumbnails: the studio keeps
    // responding and a click still promotes the looping one.
    void hostileVariantsStayInside()
    {
        RowRig rig;
        QVERIFY_ROW(rig);
        // One variant loops forever after loading, one tries a pop-up and navigation, one fetches
        // a local file.
        rig.generateThree({"<p id='loop'>loop</p><script>setTimeout(function () { for (;;) {} }, 0)</script>",
                           "<script>window.open('https://example.org/'); location.href = 'https://example.org/'"
                           "</script><p>away</p>",
                           "<script>fetch('file:///etc/hostname')</script><p>files</p>"});
        // Counted before, so a pop-up would show as an extra top-level window.
        const qsizetype windows = QGuiApplication::topLevelWindows().size();
        QTRY_COMPARE(rig.visible("variantTile").size(), 3);
        // Gives the loop a second to start before checking the event loop still runs.
        QTest::qWait(1000);
        bool timerRan = false;
        // A 10 ms timer must still fire, showing the looping page leaves the application's own
        // event loop running.
        QTimer::singleShot(10, this, [&] { timerRan = true; });
        QTRY_VERIFY(timerRan);
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windows);

        // Variants may arrive in any order, so the looping one is found by its markup.
        int loopRow = -1;
        for (int i = 0; i < 3; ++i) {
            if (rig.service.variants().at(i).html.contains(QLatin1String("id='loop'")))
                loopRow = i;
        }
        QVERIFY(loopRow >= 0);
        QQuickItem *area = QmlScene::itemBelow(rig.visible("variantTile").at(loopRow), "thumbnailClickArea");
        // Promotion works even on the tile whose page is stuck in its loop.
        rig.scene->click(QmlScene::centreOf(area));
        QTRY_COMPARE(rig.chat->messages().size(), 1);
        QVERIFY(rig.chat->messages().first().body().contains(QLatin1String("id='loop'")));
        QTRY_VERIFY(!rig.row()->isVisible());
    }
};
// Registers the test class with the test main; the moc include supplies its meta-object, since it
// declares Q_OBJECT in this source.
DZ_TEST(VariantsRowTest)

#include "tst_VariantsRow.moc"
