/*
 * Runs the whole studio in a window through CanvasStudio and checks the empty canvas a new user
 * meets. It covers the brief, the animated brain and starter cards, a starter becoming an inline
 * artifact, and how many items draw through offscreen textures. It also checks that the Live
 * toggle produces a ghost preview that can be discarded or kept. Items are found by objectName and
 * awaited with long QTRY timeouts, page content is read by running JavaScript through PageProbe,
 * and requests to the fake daemon and Ollama servers are counted.
 */
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"
#include "CanvasStudio.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LiveDesignService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace std::chrono_literals;

namespace {

// Drawn through an offscreen texture of its own: a layer, an effect's source
// or a 3-D view. Each holds a texture and a renderer.
bool drawsOffscreen(QQuickItem *item)
{
    // layer is read as a grouped-property object, and an item counts only while that layer is
    // enabled. Shader effect sources and 3-D viewports always count.
    const auto *layer = item->property("layer").value<QObject *>();
    return (layer && layer->property("enabled").toBool()) || item->inherits("QQuickShaderEffectSource")
           || item->inherits("QQuick3DViewport");
}

// Walks up every ancestor: any invisible or fully transparent one means nothing of the item
// reaches the screen.
bool shownOnScreen(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    }
    return true;
}

// Depth-first over the whole tree, listing each shown offscreen item with its class, name and
// parent's name for the failure message. Children of a hidden item are still visited but are
// filtered out by shownOnScreen.
QStringList offscreenItems(QQuickItem *item)
{
    QStringList found;
    if (drawsOffscreen(item) && shownOnScreen(item))
        found << QStringLiteral("%1 \"%2\" under \"%3\"")
                     .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                          item->parentItem() ? item->parentItem()->objectName() : QString());
    for (QQuickItem *child : item->childItems())
        found << offscreenItems(child);
    return found;
}

} // namespace


// The empty canvas as a new user meets it in the running studio.
class EmptyCanvasInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void atLaunchTheBriefTheBrainAndTheStarters()
    {
        CanvasStudio studio;
        QVERIFY(studio.launch());
        QCOMPARE(studio.app->chat().targetAgent(), QStringLiteral("designer"));
        QCOMPARE(studio.app->chat().mode(), ChatMode::design);
        QQuickItem *emptyCanvas = nullptr;
        // The 20-second timeout allows for the studio's startup before the empty canvas exists.
        QTRY_VERIFY_WITH_TIMEOUT((emptyCanvas = studio.find(QStringLiteral("empty-canvas"))), 20000);
        QVERIFY(!studio.find(QStringLiteral("chatLanding")));
        QVERIFY(visibleItem(emptyCanvas, QStringLiteral("defineBlock")));
        QVERIFY(visibleItem(emptyCanvas, QStringLiteral("thinkingBrainPlaceholder")));
        QQuickItem *brain = visibleItem(emptyCanvas, QStringLiteral("thinkingBrain"));
        QVERIFY(brain);
        // A frame count that grows by more than 3 shows the brain is animating, not just present.
        const int frames = brain->property("frameCount").toInt();
        QTRY_VERIFY(brain->property("frameCount").toInt() > frames + 3);
        QQuickItem *website = nullptr;
        QTRY_VERIFY((website = visibleItem(emptyCanvas, QStringLiteral("starter_website"))));
        // Waits for the strip to finish fading in, so the screenshot and later checks see the
        // settled layout.
        QTRY_COMPARE(visibleItem(emptyCanvas, QStringLiteral("designerWorkflowStrip"))->opacity(), 1.0);
        // The brain's caption would show through the starter card.
        QVERIFY(!visibleItem(emptyCanvas, QStringLiteral("thinkingTitle")));
        studio.shoot(QStringLiteral("EmptyCanvas-at-launch.png"));

        // Tapping the website starter should replace the empty canvas with an inline artifact
        // card.
        studio.tap(website);

        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = studio.find(QStringLiteral("inline-artifact"))), 20000);
        QTRY_VERIFY(!studio.find(QStringLiteral("empty-canvas")));
        QQuickItem *plane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((plane = visibleItem(card, QStringLiteral("designPlane"))), 20000);
        // The design plane exposes its web view through webHost, and PageProbe evaluates
        // JavaScript in that view.
        QObject *view = plane->property("webHost").value<QObject *>()->property("view").value<QObject *>();
        QVERIFY(view);
        PageProbe probe(studio.app->engine());
        QVERIFY(probe.waitFor(view, QStringLiteral("document.title === 'a calm modern brand' && "
                                                   "document.querySelector('strong.accent').innerText === 'A'")));
        studio.shoot(QStringLiteral("EmptyCanvas-website-scaffold.png"));
        // Exactly one /meditate request reaches the fake daemon for the starter.
        QVERIFY(studio.daemon.waitForRequests(1, 10s));
        QCOMPARE(studio.daemon.requestsTo(QStringLiteral("/meditate")).size(), 1);
    }

    // Typing the brief with Live on sends one preview request after the
    // quiet time; the ghost then stands on the plane with Keep and Discard.
    // The brain is drawn afresh every frame: no offscreen copy above it is
    // drawn again with it. The window at rest keeps few such copies.
    void atRestFewItemsDrawOffscreen()
    {
        CanvasStudio studio;
        QVERIFY(studio.launch());
        QQuickItem *brain = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((brain = visibleItem(studio.window->contentItem(), QStringLiteral("thinkingBrain"))),
                                 20000);
        // Checks the brain itself and every ancestor, naming the offending item on failure.
        for (QQuickItem *above = brain; above; above = above->parentItem())
            QVERIFY2(!drawsOffscreen(above), qPrintable(above->objectName()));
        // Waits for the strip's fade-in so transient effects do not inflate the count.
        QTRY_COMPARE(visibleItem(studio.window->contentItem(), QStringLiteral("designerWorkflowStrip"))->opacity(), 1.0);
        const QStringList offscreen = offscreenItems(studio.window->contentItem());
        // Allows at most 8 shown offscreen items and prints the whole list on failure.
        QVERIFY2(offscreen.size() <= 8, qPrintable(offscreen.join(QLatin1Char('\n'))));
    }

    void theLiveToggleAndTheGhost()
    {
        CanvasStudio studio;
        // The reply's script tries to post a text-edit message through a WebKit message handler.
        // If that call throws, it marks the ghost paragraph blocked, which the probe reads later.
        studio.ollama.on("POST", "/api/generate")
            .respond(200, generateReply("```html\n<p id='ghost'>Ghost</p>\n<script>"
                                        "try { window.webkit.messageHandlers.dazeror.postMessage({type: 'text-edit', "
                                        "selector: 'p', breadcrumb: 'p', before: 'a', after: 'b'}) } "
                                        "catch (e) { document.getElementById('ghost').dataset.blocked = 'yes' }"
                                        "</script>\n```"));
        QVERIFY(studio.launch());
        // Waits until the catalog has discovered models before typing the brief.
        QTRY_VERIFY_WITH_TIMEOUT(!studio.app->ollamaCatalog().discoveredLLMs().isEmpty(), 20000);
        QQuickItem *editor = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((editor = studio.find(QStringLiteral("defineBriefEditor"))), 20000);

        // Live off: typing sends nothing.
        editor->forceActiveFocus();
        for (const QChar c : QStringLiteral("tea"))
            QTest::keyClick(studio.window, c.toLatin1());
        QTRY_COMPARE(studio.app->project().brief(), QStringLiteral("tea"));
        // Waits past the quiet time, so any preview request that Live-off typing would send has
        // had time to appear.
        QTest::qWait(1500);
        QVERIFY(studio.ollama.requestsTo(QStringLiteral("/api/generate")).isEmpty());

        QQuickItem *live = studio.find(QStringLiteral("liveToggle"));
        QVERIFY(live);
        studio.tap(live);
        QTRY_VERIFY(studio.app->toolbar().liveMode());
        editor->forceActiveFocus();
        for (const QChar c : QStringLiteral(" shop"))
            QTest::keyClick(studio.window, c.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT(!studio.ollama.requestsTo(QStringLiteral("/api/generate")).isEmpty(), 20000);
        QTRY_VERIFY(!studio.app->liveDesign().isGenerating());
        // Five keystrokes produce a single request, sent for the whole brief "tea shop".
        QCOMPARE(studio.ollama.requestsTo(QStringLiteral("/api/generate")).size(), 1);
        QCOMPARE(studio.ollama.requestsTo(QStringLiteral("/api/generate")).first().json().value("prompt").toString(),
                 LiveDesignService::prompt(QStringLiteral("tea shop")));

        QQuickItem *ghost = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ghost = studio.find(QStringLiteral("ghostPreview"))), 20000);
        QObject *ghostView = ghost->property("view").value<QObject *>();
        PageProbe probe(studio.app->engine());
        // blocked === 'yes' shows the message-handler call threw inside the ghost. The next checks
        // show no qt object, no edit log entry and no chat message came from it.
        QVERIFY(probe.waitFor(ghostView, QStringLiteral("document.getElementById('ghost') !== null && "
                                                        "document.getElementById('ghost').dataset.blocked === 'yes'")));
        QVERIFY(probe.run(ghostView, QStringLiteral("typeof qt === 'undefined'")).toBool());
        QVERIFY(studio.app->toolbar().editLog().isEmpty());
        QVERIFY(studio.app->chat().messages().isEmpty());
        studio.shoot(QStringLiteral("EmptyCanvas-ghost.png"));

        // Discard: the plane is empty again.
        studio.tap(studio.find(QStringLiteral("ghostDiscard")));
        QTRY_VERIFY(!studio.find(QStringLiteral("ghostPreview")));
        QVERIFY(!studio.app->liveDesign().ghostHTML());
        // After discarding, the brain placeholder returns to the empty plane.
        QVERIFY(studio.find(QStringLiteral("thinkingBrainPlaceholder")));
        QVERIFY(studio.app->chat().messages().isEmpty());

        // Keep: the ghost becomes the design, in the card.
        editor = studio.find(QStringLiteral("defineBriefEditor"));
        editor->forceActiveFocus();
        // Typing one more letter with Live still on triggers a second preview request for "tea
        // shops".
        for (const QChar c : QStringLiteral("s"))
            QTest::keyClick(studio.window, c.toLatin1());
        QTRY_VERIFY_WITH_TIMEOUT((ghost = studio.find(QStringLiteral("ghostPreview"))), 20000);
        QCOMPARE(studio.ollama.requestsTo(QStringLiteral("/api/generate")).size(), 2);
        studio.tap(studio.find(QStringLiteral("ghostKeep")));
        QTRY_VERIFY_WITH_TIMEOUT(studio.find(QStringLiteral("inline-artifact")), 20000);
        QVERIFY(!studio.app->liveDesign().ghostHTML());
        // Keeping adds exactly one chat message, authored "Live preview", and clears the ghost
        // HTML.
        QCOMPARE(studio.app->chat().messages().size(), 1);
        QCOMPARE(studio.app->chat().messages().first().author(), QStringLiteral("Live preview"));
        QQuickItem *plane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((plane = visibleItem(studio.find(QStringLiteral("inline-artifact")),
                                                      QStringLiteral("designPlane"))),
                                 20000);
        QObject *view = plane->property("webHost").value<QObject *>()->property("view").value<QObject *>();
        QVERIFY(probe.waitFor(view, QStringLiteral("document.getElementById('ghost') !== null")));
    }
};

DZ_TEST(EmptyCanvasInWindowTest)
#include "tst_EmptyCanvasInWindow.moc"
