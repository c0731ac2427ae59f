#include "support/TestMain.h"
#include "support/WebEngineReport.h"
#include "CanvasStudio.h"
#include "OpenRecorder.h"
#include "RetypeInPage.h"

#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignPageBridge.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "DesignProjects/VariantsService.h"

#include <algorithm>

#include <QQmlApplicationEngine>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A design written with the design tokens, taller than any canvas, with a
// heading to retype and a paragraph far down the page.
const QString tokenDesign = QStringLiteral(
    "<!doctype html><html><head><style>"
    "body { margin: 0; padding: 24px; background: var(--color-surface-1); color: var(--color-text-primary); }"
    "#title { color: var(--color-brand-primary); }"
    "section { height: 700px; border-top: 1px solid var(--color-border); }"
    "</style></head><body><h1 id='title'>Plan your week</h1><section>Calm tools.</section>"
    "<p id='far'>The far end of the page</p></body></html>");

QByteArray routeReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"text", text}}).toJson(QJsonDocument::Compact);
}

// The designer's answer that brings the token design.
QByteArray designReply()
{
    return routeReply("Here it is\n```html\n" + tokenDesign + "\n```");
}

// Types into whatever holds the keyboard, as a user would.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The rect of an item in the window.
QRectF inWindow(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool contains(const QRectF &outer, const QRectF &inner)
{
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

// Where a list stands, for a failure's message.
QString listPlace(const QQuickItem *list)
{
    return QStringLiteral("contentY %1 originY %2 contentHeight %3 height %4 atYEnd %5")
        .arg(list->property("contentY").toReal())
        .arg(list->property("originY").toReal())
        .arg(list->property("contentHeight").toReal())
        .arg(list->height())
        .arg(list->property("atYEnd").toBool());
}

// The studio of CanvasStudio with the probes a design on the canvas needs.
struct RoadStudio : CanvasStudio
{
    std::unique_ptr<PageProbe> probe;

    bool start()
    {
        if (!launch())
            return false;
        probe = std::make_unique<PageProbe>(app->engine());
        return true;
    }

    // Sends through the composer, as the user types it.
    void say(const QString &text)
    {
        QQuickItem *editor = find(QStringLiteral("composerEditor"));
        QVERIFY(editor);
        editor->forceActiveFocus();
        QTRY_VERIFY(editor->hasActiveFocus());
        typeText(window, text);
        QTest::keyClick(window, Qt::Key_Return);
    }

    // The brief typed in the chat, as the user asks for a design; true once
    // the canvas shows the design the designer answered with.
    bool askForTheDesign()
    {
        say(QStringLiteral("a calm tea shop page"));
        return turnEnded(2) && QTest::qWaitFor([&] { return plane() != nullptr; }, 20000)
               && pageShows(QStringLiteral("document.getElementById('far') !== null"));
    }

    bool turnEnded(int messages)
    {
        if (QTest::qWaitFor([&] { return !app->chat().isSending() && app->chat().messages().size() >= messages; },
                            30000))
            return true;
        reportUnendedTurn(messages);
        return false;
    }

    // Where a turn stood when it did not end: whether it began at all (the
    // composer's text and focus), whether the daemon was asked, and the web
    // engine's state, as a stalled engine has held up a turn's test before.
    void reportUnendedTurn(int messages) const
    {
        const ChatViewModel &chat = app->chat();
        const QString last = chat.messages().isEmpty() ? QString()
                                                       : chat.messages().constLast().author() + QStringLiteral(": ")
                                                             + chat.messages().constLast().body().left(80);
        QQuickItem *editor = find(QStringLiteral("composerEditor"));
        qWarning() << "the turn did not end · sending" << chat.isSending() << "· messages" << chat.messages().size()
                   << "of" << messages << "· last" << last << "· error" << chat.lastError().value_or(QString())
                   << "· route requests" << daemon.requestsTo(QStringLiteral("/route")).size() << "· composer"
                   << (editor ? editor->property("text") : QVariant()) << "· focus" << window->activeFocusItem()
                   << "· helper processes:" << WebEngineReport::processes();
        WebEngineReport::printThreadStacksOnce();
    }

    QQuickItem *plane() const
    {
        QQuickItem *card = find(QStringLiteral("inline-artifact"));
        return card ? visibleItem(card, QStringLiteral("designPlane")) : nullptr;
    }
    DesignPlaneState *planeState() const { return plane()->property("planeState").value<DesignPlaneState *>(); }
    QObject *host() const { return plane()->property("webHost").value<QObject *>(); }
    QObject *pageView() const { return host()->property("view").value<QObject *>(); }
    DesignPageBridge *bridge() const { return host()->property("bridge").value<DesignPageBridge *>(); }

    // Asks the page the plane shows at each try: the plane and its view can be
    // made again while a loaded machine catches up, and a view asked once would
    // be waited on after it is gone.
    bool pageShows(const QString &condition)
    {
        if (probe->waitForPageOf([this] { return plane() ? pageView() : nullptr; }, condition))
            return true;
        QObject *view = plane() ? pageView() : nullptr;
        qWarning() << "the page never showed" << condition << "· view" << view
                   << (view ? view->property("url") : QVariant()) << (view ? view->property("loading") : QVariant())
                   << probe->answers() << "· helper processes:" << WebEngineReport::processes();
        WebEngineReport::printThreadStacksOnce();
        return false;
    }

    void useTool(const QString &tool)
    {
        tap(find(QStringLiteral("tool_") + tool));
        QVERIFY(pageShows(QStringLiteral("document.body.getAttribute('data-tool') === '%1'").arg(tool)));
    }

    // A click on the page's element, as the tool script sees a click.
    void clickInPage(const QString &id)
    {
        probe->run(pageView(), QStringLiteral("(function () { var r = document.getElementById('%1')"
                                              ".getBoundingClientRect(); document.getElementById('%1').dispatchEvent("
                                              "new MouseEvent('click', {bubbles: true, cancelable: true, view: window,"
                                              " clientX: r.left + 5, clientY: r.top + 5})); return true })()")
                                   .arg(id));
    }

    // Where an element of the page lies in the window.
    QPoint inWindowOf(const QString &id)
    {
        const QVariantList box =
            probe->run(pageView(), QStringLiteral("(function () { var r = document.getElementById('%1')"
                                                  ".getBoundingClientRect(); return [r.left + 5, r.top + 5] })()")
                                       .arg(id))
                .toList();
        auto *view = qobject_cast<QQuickItem *>(pageView());
        return view->mapToScene(QPointF(box.value(0).toDouble(), box.value(1).toDouble())).toPoint();
    }

    // With `byMouse`, a real click on the element, through everything the
    // canvas lays over the page.
    void dropComment(const QString &id, const QString &note, bool byMouse = false)
    {
        useTool(QStringLiteral("comment"));
        if (byMouse)
            QTest::mouseClick(window, Qt::LeftButton, {}, inWindowOf(id));
        else
            clickInPage(id);
        QQuickItem *save = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((save = find(QStringLiteral("commentSave"))), 20000);
        QQuickItem *editor = find(QStringLiteral("commentEditor"));
        QTRY_VERIFY(editor->hasActiveFocus());
        typeText(window, note);
        QTRY_VERIFY(save->isEnabled());
        tap(save);
        QTRY_VERIFY(!find(QStringLiteral("commentSave")));
    }

    void retypeTitle(const QString &text)
    {
        useTool(QStringLiteral("type"));
        QVERIFY(retypeInPage(*probe, window,
                             [this] { return plane() ? qobject_cast<QQuickItem *>(pageView()) : nullptr; },
                             QStringLiteral("title"), text));
    }
};

} // namespace

// The road from a brief to a built page as a user walks it in the studio at
// its default 1440 × 900 window. First: only agents' replies become the
// design, and a failed turn keeps what was there.
class DesignRoadFailuresInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // "Sketch this" whose designer fails: the studio's own prompt is no
    // design, so the brief block stays where it was; the "You" bubble shows
    // the prompt as it was sent.
    void aFailedSketchLeavesTheBriefBlock()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route").respond(500, "{}");
        studio.ollama.on("POST", "/api/generate").respond(500, "{}");
        QVERIFY(studio.start());
        QQuickItem *brief = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((brief = studio.find(QStringLiteral("defineBriefEditor"))), 20000);
        studio.reveal(brief);
        brief->forceActiveFocus();
        QTRY_VERIFY(brief->hasActiveFocus());
        typeText(studio.window, QStringLiteral("A calm pricing page"));
        QTest::keyClick(studio.window, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(studio.turnEnded(2));

        const ChatMessage &sent = studio.app->chat().messages().constFirst();
        QCOMPARE(sent.author(), QStringLiteral("You"));
        QVERIFY(sent.body().contains(QStringLiteral("Emit a SINGLE ```html code block")));
        QVERIFY(!studio.app->chat().latestArtifactHTML());
        QTRY_VERIFY(studio.find(QStringLiteral("empty-canvas")));
        QVERIFY(studio.find(QStringLiteral("defineBlock")));
        QVERIFY(!studio.find(QStringLiteral("inline-artifact")));
        QCOMPARE(studio.app->project().brief(), QStringLiteral("A calm pricing page"));

        // The prompt reads whole in its bubble, fence and layout kept, with no
        // design pill under it.
        QQuickItem *bubble = nullptr;
        for (QQuickItem *text : itemsNamed(studio.window->contentItem(), QStringLiteral("bubbleText"))) {
            if (text->property("text").toString().startsWith(QStringLiteral("You are an Apple-style UI designer")))
                bubble = text;
        }
        QVERIFY(bubble);
        const QString shown = bubble->property("text").toString();
        QVERIFY2(shown.contains(QStringLiteral("Emit a SINGLE ```html code block (no commentary before or after)")),
                 qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("\n\nBrief:\nA calm pricing page\n\nOutput: one ```html block, full "
                                              "document.")));
        QVERIFY(!visibleItem(bubble->parentItem(), QStringLiteral("artifactRow")));
        studio.shoot(QStringLiteral("DesignRoad-failed-sketch.png"));
    }

    // A design, a comment and a retyped heading, then a Revise whose
    // designer answers 500: the canvas keeps the design byte for byte, with
    // its comment, its Reviewer state and the edit, which a second Revise
    // sends again. The project the comment made carries the brief the user
    // typed in the chat, and so does the revision.
    void aFailedReviseKeepsTheDesign()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route")
            .respond(200, designReply())
            .respond(500, "{}");
        studio.ollama.on("POST", "/api/generate").respond(500, "{}");
        QVERIFY(studio.start());
        QVERIFY(studio.askForTheDesign());
        QVERIFY(!studio.app->project().current());

        studio.dropComment(QStringLiteral("title"), QStringLiteral("warmer"));
        QVERIFY(studio.app->project().current());
        QCOMPARE(studio.app->project().current()->brief, QStringLiteral("a calm tea shop page"));
        studio.retypeTitle(QStringLiteral("Plan your month"));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->toolbar().changingEditCount(), 1, 20000);

        const QString page = studio.planeState()->page();
        const QUrl pageUrl = studio.bridge()->pageUrl();
        const std::optional<QString> design = studio.app->chat().latestArtifactHTML();
        QTRY_VERIFY_WITH_TIMEOUT(!studio.app->designCritic().isAnalyzing()
                                     && studio.app->designCritic().lastError().has_value(),
                                 30000);
        const QVariant reviewerError = studio.app->designCritic().property("lastError");
        const QString reviewerBadge = studio.app->designCritic().badge().text;
        const QList<DesignComment> comments = studio.app->store().loadComments(studio.app->project().current()->id);

        studio.tap(studio.find(QStringLiteral("reviseButton")));
        QVERIFY(studio.daemon.waitForRequests(2, 20s));
        QVERIFY(studio.turnEnded(4));
        const QString prompt = studio.daemon.requestsTo(QStringLiteral("/route")).constLast().json().value("text").toString();
        QVERIFY2(prompt.contains(QStringLiteral("Current brief:\na calm tea shop page\n\nCurrent HTML:\n```html\n")),
                 qPrintable(prompt));
        QTest::qWait(1000);

        QCOMPARE(studio.app->chat().latestArtifactHTML(), design);
        QCOMPARE(studio.planeState()->page(), page);
        QCOMPARE(studio.bridge()->pageUrl(), pageUrl);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText === 'Plan your month'")));
        QCOMPARE(studio.app->store().loadComments(studio.app->project().current()->id), comments);
        QCOMPARE(studio.app->designCritic().property("lastError"), reviewerError);
        QCOMPARE(studio.app->designCritic().badge().text, reviewerBadge);
        QCOMPARE(studio.app->toolbar().changingEditCount(), 1);
        QVERIFY(studio.find(QStringLiteral("reviseButton"))->isEnabled());
        studio.shoot(QStringLiteral("DesignRoad-failed-revise.png"));
    }

};

// The brief stays with the design, and the build looks like the canvas.
class DesignRoadBriefAndBuildInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The brief typed in the chat: a comment gives it to the project, the
    // brief row shows it and takes edits from the keyboard, and Variants
    // sends three requests with it.
    void theBriefGivenInTheChatReachesVariants()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route").respond(200, designReply());
        studio.ollama.on("POST", "/api/generate")
            .respond(200, generateReply(QStringLiteral("```html\n<p>variant</p>\n```\n{\"issues\":[]}")));
        QVERIFY(studio.start());
        QQuickItem *variants = studio.find(QStringLiteral("variantsButton"));
        QVERIFY(!variants->isEnabled());
        QVERIFY(studio.askForTheDesign());
        QQuickItem *row = studio.find(QStringLiteral("briefFieldEditor"));
        QVERIFY(row);
        QCOMPARE(row->property("placeholderText").toString(), QStringLiteral("a calm tea shop page"));

        studio.dropComment(QStringLiteral("title"), QStringLiteral("warmer"));
        QCOMPARE(studio.app->project().brief(), QStringLiteral("a calm tea shop page"));
        QTRY_COMPARE(row->property("text").toString(), QStringLiteral("a calm tea shop page"));
        QTRY_VERIFY(variants->isEnabled());
        studio.tap(variants);
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->variantsService().variants().size(), 3, 30000);
        QStringList briefs;
        for (const FakeHttpServer::Request &request : studio.ollama.requestsTo(QStringLiteral("/api/generate"))) {
            const QString sent = request.json().value("prompt").toString();
            if (!sent.startsWith(QStringLiteral("You are Reviewer")))
                briefs << sent;
        }
        QCOMPARE(briefs.size(), 3);
        for (const QString &sent : std::as_const(briefs))
            QVERIFY2(sent.contains(QStringLiteral("a calm tea shop page")), qPrintable(sent));

        // The brief field, by the keyboard: all of it selected, then retyped.
        row->forceActiveFocus();
        QTRY_VERIFY(row->hasActiveFocus());
        QTest::keyClick(studio.window, Qt::Key_A, Qt::ControlModifier);
        typeText(studio.window, QStringLiteral("a bright tea shop page"));
        QTRY_COMPARE(studio.app->project().brief(), QStringLiteral("a bright tea shop page"));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->project().current()->brief, QStringLiteral("a bright tea shop page"), 5000);
        studio.shoot(QStringLiteral("DesignRoad-brief-row.png"));
    }

    // The build is the canvas: the token sheet in its head, the heading in
    // the brand colour the canvas shows, and the user's retyped text.
    void theBuildLooksLikeTheCanvas()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route").respond(200, designReply());
        QVERIFY(studio.start());
        OpenRecorder files;
        QVERIFY(studio.askForTheDesign());
        studio.retypeTitle(QStringLiteral("Plan your month"));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->toolbar().changingEditCount(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(studio.app->toolbar().canvasPageFor(*studio.app->chat().latestArtifactHTML()), 20000);
        const QString canvasColour =
            studio.probe->run(studio.pageView(), QStringLiteral("getComputedStyle(document.getElementById('title'))"
                                                                ".color")).toString();
        QVERIFY(canvasColour.startsWith(QStringLiteral("rgb")));
        const QString canvasBackground =
            studio.probe->run(studio.pageView(), QStringLiteral("getComputedStyle(document.body).backgroundColor"))
                .toString();

        studio.tap(studio.find(QStringLiteral("buildButton")));
        QTRY_COMPARE(files.opened.size(), 1);
        const QString path = files.opened.constFirst().toLocalFile();
        const QString written = QString::fromUtf8(readFile(path));
        QCOMPARE(written.count(QStringLiteral("--color-brand-primary:")), 1);
        QVERIFY(written.contains(QStringLiteral("Plan your month")));
        QVERIFY(!written.contains(QStringLiteral("contenteditable")));
        QVERIFY(!written.contains(QRegularExpression(QStringLiteral("<body[^>]*data-tool"))));
        QCOMPARE(studio.app->project().current()->brief, QStringLiteral("a calm tea shop page"));

        // Opened in a plain web view, as a browser would.
        QQmlComponent component(studio.app->engine());
        component.setData("import QtQuick\nimport QtQuick.Window\nimport QtWebEngine\n"
                          "Window { width: 800; height: 600; visible: true\n"
                          "  property alias view: web\n  WebEngineView { id: web; anchors.fill: parent } }",
                          QUrl(QStringLiteral("file:///tests/App/BuiltPage.qml")));
        std::unique_ptr<QObject> browser(component.create());
        QVERIFY2(browser, qPrintable(component.errorString()));
        QObject *web = browser->property("view").value<QObject *>();
        web->setProperty("url", QUrl::fromLocalFile(path));
        QVERIFY(studio.probe->waitFor(web, QStringLiteral("document.getElementById('title') !== null")));
        QCOMPARE(studio.probe->run(web, QStringLiteral("document.getElementById('title').innerText")).toString(),
                 QStringLiteral("Plan your month"));
        QCOMPARE(studio.probe->run(web, QStringLiteral("getComputedStyle(document.getElementById('title')).color"))
                     .toString(),
                 canvasColour);
        QCOMPARE(studio.probe->run(web, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
                 canvasBackground);
        QVERIFY(qobject_cast<QQuickWindow *>(browser.get())->grabWindow().save(artifactsDir()
                                                                               + QStringLiteral("/DesignRoad-built-page.png")));
    }

};

// The design fits the default window, and the canvas passes the wheel on.
class DesignRoadLayoutInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // At the default window, with a design, the variants row and the build
    // bar: the newest message, the card's Reviewer badge, the live
    // preview's Keep and Discard and the composer all lie in view, and the
    // canvas takes the height left.
    void theDesignFitsTheDefaultWindow()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route").respond(200, designReply());
        studio.ollama.on("POST", "/api/generate")
            .respond(200, generateReply(QStringLiteral("```html\n<p id='ghost'>variant</p>\n```\n{\"issues\":[]}")));
        QVERIFY(studio.start());
        QCOMPARE(studio.window->size(), QSize(1440, 900));
        QVERIFY(studio.askForTheDesign());
        studio.app->variantsService().start(QStringLiteral("a calm tea shop page"));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->variantsService().variants().size(), 3, 30000);
        QQuickItem *variantsRow = nullptr;
        QTRY_VERIFY((variantsRow = studio.find(QStringLiteral("variantsRow"))) && variantsRow->height() > 100);
        studio.tap(studio.find(QStringLiteral("liveToggle")));
        QTRY_VERIFY(studio.app->toolbar().liveMode());
        QQuickItem *brief = studio.find(QStringLiteral("briefFieldEditor"));
        brief->forceActiveFocus();
        typeText(studio.window, QStringLiteral("tea"));
        QTRY_VERIFY_WITH_TIMEOUT(studio.find(QStringLiteral("ghostKeep")), 20000);
        QVERIFY(studio.find(QStringLiteral("bottomBar")));
        QTest::qWait(500);
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));

        QQuickItem *list = studio.find(QStringLiteral("messagesList"));
        const QRectF shown = inWindow(list).intersected(QRectF(QPointF(0, 0), QSizeF(studio.window->size())));
        QList<QQuickItem *> bubbles = itemsNamed(list, QStringLiteral("bubbleText"));
        QQuickItem *newest = nullptr;
        for (QQuickItem *bubble : bubbles) {
            if (bubble->isVisible() && (!newest || inWindow(bubble).top() > inWindow(newest).top()))
                newest = bubble;
        }
        QVERIFY(newest);
        QCOMPARE(newest->property("text").toString(), QStringLiteral("Here it is"));
        for (QQuickItem *item : {newest, studio.find(QStringLiteral("artifactCriticBadge")),
                                 studio.find(QStringLiteral("ghostKeep")), studio.find(QStringLiteral("ghostDiscard")),
                                 studio.find(QStringLiteral("designPlane"))}) {
            QVERIFY(item);
            QVERIFY2(contains(shown, inWindow(item)),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4×%5 outside the list %6,%7 %8×%9")
                                    .arg(item->objectName())
                                    .arg(inWindow(item).x()).arg(inWindow(item).y())
                                    .arg(inWindow(item).width()).arg(inWindow(item).height())
                                    .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        }
        QQuickItem *composer = studio.find(QStringLiteral("composerBox"));
        QVERIFY(contains(QRectF(QPointF(0, 0), QSizeF(studio.window->size())), inWindow(composer)));
        QVERIFY(inWindow(composer).top() >= shown.bottom() - 1);
        QVERIFY(inWindow(studio.find(QStringLiteral("bottomBar"))).top() >= inWindow(composer).bottom() - 1);
        QVERIFY(studio.plane()->height() >= 56);

        // The longest tool hint fits the toolbar, wrapping when it must.
        studio.tap(studio.find(QStringLiteral("tool_comment")));
        QQuickItem *hint = studio.find(QStringLiteral("statusHint"));
        QTRY_COMPARE(hint->property("text").toString(), QStringLiteral("click on the design to drop a comment"));
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));
        QVERIFY(!hint->property("truncated").toBool());
        QVERIFY(contains(inWindow(studio.find(QStringLiteral("designToolbar"))), inWindow(hint)));
        studio.shoot(QStringLiteral("DesignRoad-default-window.png"));

        // The card takes the height left under the newest message: it ends
        // where the list does, with the palette back in the variants' place too.
        const auto fillsTheList = [&] {
            QQuickItem *card = studio.find(QStringLiteral("inline-artifact"));
            return card && qAbs(inWindow(card).bottom() - inWindow(list).bottom()) <= 12;
        };
        QVERIFY2(fillsTheList(), qPrintable(listPlace(list) + QStringLiteral(" card bottom %1, list bottom %2")
                                                 .arg(inWindow(studio.find(QStringLiteral("inline-artifact"))).bottom())
                                                 .arg(shown.bottom())));
        studio.tap(studio.find(QStringLiteral("ghostDiscard")));
        studio.app->variantsService().clear();
        QTRY_VERIFY(studio.find(QStringLiteral("bottomBarPalette")));
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));
        QTRY_VERIFY2(fillsTheList(), qPrintable(listPlace(list) + QStringLiteral(" card bottom %1, list bottom %2")
                                                 .arg(inWindow(studio.find(QStringLiteral("inline-artifact"))).bottom())
                                                 .arg(inWindow(list).bottom())));
        QVERIFY(contains(inWindow(list), inWindow(studio.plane())));
        studio.shoot(QStringLiteral("DesignRoad-default-window-no-variants.png"));
    }

    // The wheel over the canvas scrolls the chat unless the page can still
    // scroll that way; comment markers stay on their point of the page.
    void theWheelAndTheMarkersFollowThePage()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route")
            .respond(200, routeReply("One"))
            .respond(200, routeReply("Two"))
            .respond(200, designReply());
        QVERIFY(studio.start());
        for (const QString &text : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("a tall page")}) {
            const int before = int(studio.app->chat().messages().size());
            studio.say(text);
            QVERIFY(studio.turnEnded(before + 2));
        }
        QTRY_VERIFY_WITH_TIMEOUT(studio.plane(), 20000);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('far') !== null")));
        QTRY_VERIFY_WITH_TIMEOUT(studio.bridge()->pageBox().height() > 700, 20000);
        studio.dropComment(QStringLiteral("title"), QStringLiteral("warmer"), true);

        auto *list = studio.find(QStringLiteral("messagesList"));
        QQuickItem *gate = visibleItem(studio.plane(), QStringLiteral("canvasWheelGate"));
        QVERIFY(gate);
        const QPoint overCanvas = gate->mapToScene(QPointF(gate->width() / 2, gate->height() / 2)).toPoint();
        const auto wheel = [&](int delta) {
            QWheelEvent event(overCanvas, studio.window->mapToGlobal(overCanvas), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(studio.window, &event);
        };
        const auto pageY = [&] { return studio.probe->run(studio.pageView(), QStringLiteral("window.scrollY")).toDouble(); };

        // Down: the page scrolls, the chat (at its end) stays.
        QTRY_VERIFY2(list->property("atYEnd").toBool(), qPrintable(listPlace(list)));
        const qreal chatY = list->property("contentY").toReal();
        wheel(-360);
        QTRY_VERIFY_WITH_TIMEOUT(pageY() > 50, 10000);
        QCOMPARE(list->property("contentY").toReal(), chatY);

        // The marker moved up with the heading it was dropped on.
        QQuickItem *marker = visibleItem(studio.plane(), QStringLiteral("commentMarker"));
        QTRY_VERIFY_WITH_TIMEOUT(studio.bridge()->pageBox().top() < -50, 10000);
        const double titleTop = studio.probe->run(studio.pageView(),
                                                  QStringLiteral("document.getElementById('title').getBoundingClientRect().top"))
                                    .toDouble();
        const qreal markerCentre = marker->mapToItem(gate, QPointF(0, marker->height() / 2)).y();
        QVERIFY2(qAbs(markerCentre - (titleTop + 5)) < 3,
                 qPrintable(QStringLiteral("marker %1, heading %2").arg(markerCentre).arg(titleTop)));

        // Up, past the page's top: the page goes back, then the chat moves.
        for (int i = 0; i < 10 && pageY() > 0; ++i)
            wheel(360);
        QTRY_COMPARE_WITH_TIMEOUT(pageY(), 0.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(studio.bridge()->pageBox().top() > -0.5, 10000);
        // The user turns the wheel on until the chat moves: on a loaded
        // machine the list may still be settling at its end when a turn comes.
        const auto chatMoved = [&] { return list->property("contentY").toReal() < chatY - 10; };
        const bool moved = QTest::qWaitFor([&] {
            wheel(360);
            return QTest::qWaitFor(chatMoved, 1000);
        }, 30000);
        QVERIFY2(moved, qPrintable(listPlace(list) + QStringLiteral(" page box top %1").arg(studio.bridge()->pageBox().top())));
        QCOMPARE(pageY(), 0.0);
    }
};

DZ_TEST(DesignRoadFailuresInWindowTest)
DZ_TEST(DesignRoadBriefAndBuildInWindowTest)
DZ_TEST(DesignRoadLayoutInWindowTest)
#include "tst_DesignRoadInWindow.moc"
