#include "support/TestMain.h"
#include "support/WebEngineReport.h"
#include "CanvasStudio.h"
#include "OpenRecorder.h"
#include "RetypeInPage.h"

#include "Capture/CaptureService.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/ColorPanelBridge.h"
#include "DesignCanvas/DesignPageBridge.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "DesignProjects/VariantsService.h"

#include <algorithm>

#include <QColorDialog>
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

// An item found outside the part of the message list that shows, for a failure's message.
QString outsideTheList(const QQuickItem *item, const QRectF &shown)
{
    const QRectF rect = inWindow(item);
    return QStringLiteral("%1 at %2,%3 %4×%5 outside the list %6,%7 %8×%9")
        .arg(item->objectName())
        .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
        .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height());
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

    // Quit and start again on the same home. The process's project store
    // stays, as the files on disk do; everything else is made anew.
    bool restart()
    {
        probe.reset();
        app.reset();
        window = nullptr;
        app = std::make_unique<RodozizUvezirApp>();
        if (!app->showMainWindow())
            return false;
        window = app->mainWindow();
        if (!WindowFocus::activate(window)
            || !QTest::qWaitFor([&] { return app->startup() && app->startup()->hasFinished(); }, 30000))
            return false;
        probe = std::make_unique<PageProbe>(app->engine());
        return true;
    }

    // The markers the canvas draws now.
    QList<QQuickItem *> markers() const
    {
        QList<QQuickItem *> shown = itemsNamed(plane(), QStringLiteral("commentMarker"));
        shown.removeIf([](QQuickItem *marker) { return !marker->isVisible(); });
        return shown;
    }

    QString reviseLabel() const
    {
        return find(QStringLiteral("reviseButtonLabel"))->property("text").toString();
    }

    QStringList chatBodies() const
    {
        QStringList bodies;
        for (const ChatMessage &message : app->chat().messages())
            bodies << message.body();
        return bodies;
    }

    void retypeTitle(const QString &text)
    {
        useTool(QStringLiteral("type"));
        QVERIFY(retypeInPage(*probe, window,
                             [this] { return plane() ? qobject_cast<QQuickItem *>(pageView()) : nullptr; },
                             QStringLiteral("title"), text));
    }
};


// This machine's model playing every agent by what each request asks: the
// designer's first cut and its Revise answer (flagged by the Reviewer, so the
// automatic loop revises it once), the loop's revision, the Reviewer's audits
// and the three variants.
namespace LocalModel {

const QString flagged = QStringLiteral("needs-focus");

QString designPage(const QString &title, const QString &extra = QString())
{
    return QStringLiteral("<!doctype html><html><head><style>"
                          "body { margin: 0; padding: 24px; background: var(--color-surface-1); color: var(--color-text-primary); }"
                          "#title { color: var(--color-brand-primary); }"
                          "section { height: 300px; border-top: 1px solid var(--color-border); }"
                          "</style></head><body><h1 id='title'>%1</h1><section>Calm tools.%2</section>"
                          "<p id='far'>The far end of the page</p></body></html>")
        .arg(title, extra);
}

QString variantPage(const QString &style)
{
    return QStringLiteral("<section style='padding:24px'><h1 id='title' style='color:var(--color-brand-primary)'>%1 "
                          "tea</h1><p>Calm teas.</p><button style='background:var(--color-brand-primary);"
                          "color:var(--color-text-on-brand);border:0;border-radius:8px;padding:8px 14px'>Shop</button>"
                          "</section>")
        .arg(style);
}

FakeHttpServer::Behaviour answer(const QString &text)
{
    FakeHttpServer::Behaviour behaviour;
    behaviour.body = generateReply(text);
    return behaviour;
}

FakeHttpServer::Behaviour generate(const FakeHttpServer::Request &request)
{
    const QString prompt = request.json().value("prompt").toString();
    if (prompt.startsWith(QStringLiteral("You are Reviewer"))) {
        if (!prompt.contains(flagged))
            return answer(QStringLiteral("{\"issues\": [], \"tokenViolations\": []}"));
        return answer(QStringLiteral("{\"issues\": [{\"selector\": \"h1\", \"severity\": \"warning\", \"category\": "
                                     "\"accessibility\", \"message\": \"The heading needs a focus ring\", "
                                     "\"suggestion\": \"Add an outline\"}], \"tokenViolations\": []}"));
    }
    if (prompt.startsWith(QStringLiteral("You are a design generator"))) {
        for (const QString &style : {QStringLiteral("Minimal"), QStringLiteral("Dense"), QStringLiteral("Experimental")})
            if (prompt.contains(QStringLiteral("Style direction: ") + style.toUpper()))
                return answer(QStringLiteral("```html\n") + variantPage(style) + QStringLiteral("\n```"));
    }
    if (prompt.contains(QStringLiteral("You are revising an HTML/SVG artifact")))
        return answer(QStringLiteral("Warmer now.\n```html\n") + designPage(QStringLiteral("Leaf and Kettle"), flagged)
                      + QStringLiteral("\n```"));
    if (prompt.contains(QStringLiteral("a bakery page")))
        return answer(QStringLiteral("A bakery.\n```html\n") + designPage(QStringLiteral("Crumb")) + QStringLiteral("\n```"));
    return answer(QStringLiteral("Here it is\n```html\n") + designPage(QStringLiteral("Plan your week"))
                  + QStringLiteral("\n```"));
}

// The loop's Designer, through the on-device model: the flag gone.
FakeHttpServer::Behaviour chat(const FakeHttpServer::Request &)
{
    FakeHttpServer::Behaviour behaviour;
    behaviour.body = QJsonDocument(QJsonObject{{"model", "m"},
                                               {"message", QJsonObject{{"role", "assistant"},
                                                                       {"content", QStringLiteral("```html\n")
                                                                                       + designPage(QStringLiteral("Leaf and Kettle"))
                                                                                       + QStringLiteral("\n```")}}},
                                               {"done", true}})
                         .toJson(QJsonDocument::Compact);
    return behaviour;
}

} // namespace LocalModel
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
    // With no design yet, after one short turn, the user's message, the
    // reply, the starters under them and the composer all lie in view.
    void theFirstExchangeShowsWholeWithTheStarters()
    {
        RoadStudio studio;
        QVERIFY(studio.start());
        QCOMPARE(studio.window->size(), QSize(1440, 900));
        studio.say(QStringLiteral("hello there"));
        QVERIFY(studio.turnEnded(2));
        QQuickItem *emptyCanvas = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((emptyCanvas = studio.find(QStringLiteral("empty-canvas"))), 20000);
        QTRY_VERIFY(visibleItem(emptyCanvas, QStringLiteral("starter_website")));
        QTest::qWait(500);
        QVERIFY(QQuickTest::qWaitForPolish(studio.window));
        QQuickItem *list = studio.find(QStringLiteral("messagesList"));
        const QRectF shown = inWindow(list).intersected(QRectF(QPointF(0, 0), QSizeF(studio.window->size())));
        QList<QQuickItem *> needed;
        for (QQuickItem *bubble : itemsNamed(list, QStringLiteral("bubbleText"))) {
            const QString text = bubble->property("text").toString();
            if (bubble->isVisible() && (text == QStringLiteral("hello there") || text == QStringLiteral("noted")))
                needed << bubble;
        }
        QCOMPARE(needed.size(), 2);
        needed << visibleItem(emptyCanvas, QStringLiteral("starter_website"));
        studio.shoot(QStringLiteral("DesignRoad-first-exchange.png"));
        for (QQuickItem *item : std::as_const(needed)) {
            QVERIFY2(contains(shown, inWindow(item)), qPrintable(outsideTheList(item, shown)));
        }
        QQuickItem *composer = studio.find(QStringLiteral("composerBox"));
        QVERIFY(contains(QRectF(QPointF(0, 0), QSizeF(studio.window->size())), inWindow(composer)));
        QVERIFY(inWindow(composer).top() >= shown.bottom() - 1);
    }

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
        // The design comes first: the message above it may scroll away, the
        // card with its controls stays whole in view.
        for (QQuickItem *item : {studio.find(QStringLiteral("artifactCriticBadge")),
                                 studio.find(QStringLiteral("ghostKeep")), studio.find(QStringLiteral("ghostDiscard")),
                                 studio.find(QStringLiteral("designPlane"))}) {
            QVERIFY(item);
            QVERIFY2(contains(shown, inWindow(item)), qPrintable(outsideTheList(item, shown)));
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
        // The design is seen whole: at least half the chat column's height.
        QQuickItem *column = studio.find(QStringLiteral("chatColumn"));
        QVERIFY2(studio.plane()->height() >= column->height() / 2,
                 qPrintable(QStringLiteral("canvas %1 of a column of %2").arg(studio.plane()->height()).arg(column->height())));
        studio.shoot(QStringLiteral("DesignRoad-default-window-no-variants.png"));
    }

    // The palette's coach mark floats over the window, and the stage banner
    // over the caption row: neither the toolbar nor the composer moves while
    // the hint comes and goes or while a turn puts agents on stage.
    void nothingMovesThroughATurnOrAHint()
    {
        RoadStudio studio;
        studio.daemon.on("POST", "/route")
            .clear()
            .respond(200, QJsonDocument(QJsonObject{{"text", "Here it is\n```html\n" + tokenDesign + "\n```"},
                                                    {"agent", "designer"}})
                              .toJson(QJsonDocument::Compact))
            .after(1500ms);
        QVERIFY(studio.start());
        QQuickItem *toolbar = studio.find(QStringLiteral("designToolbar"));
        QQuickItem *composer = studio.find(QStringLiteral("composerBox"));
        QQuickItem *editor = studio.find(QStringLiteral("composerEditor"));
        QVERIFY(toolbar && composer && editor);
        QRectF toolbarAt;
        QRectF composerAt;
        const auto measure = [&] {
            editor->forceActiveFocus();
            QTRY_VERIFY(editor->hasActiveFocus());
            QVERIFY(QQuickTest::qWaitForPolish(studio.window));
            toolbarAt = inWindow(toolbar);
            composerAt = inWindow(composer);
        };
        const auto unmoved = [&](const char *when) {
            QQuickTest::qWaitForPolish(studio.window);
            if (inWindow(toolbar) == toolbarAt && inWindow(composer) == composerAt)
                return true;
            qWarning("%s: toolbar %g (was %g), composer %g (was %g)", when, inWindow(toolbar).top(), toolbarAt.top(),
                     inWindow(composer).top(), composerAt.top());
            return false;
        };
        measure();

        // The coach mark comes by itself a moment after the palette shows.
        QQuickItem *coach = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((coach = studio.find(QStringLiteral("coachMark"))) && coach->opacity() == 1.0, 20000);
        QVERIFY(unmoved("with the coach mark"));
        studio.shoot(QStringLiteral("DesignRoad-coach-mark-floats.png"));

        // The first turn folds the palette once the chat has begun; from then
        // on a turn moves nothing.
        typeText(studio.window, QStringLiteral("a calm tea shop page"));
        QTest::keyClick(studio.window, Qt::Key_Return);
        QVERIFY(studio.turnEnded(2));
        QTRY_VERIFY_WITH_TIMEOUT(studio.plane(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!studio.find(QStringLiteral("stageBanner")), 30000);
        measure();

        // A turn, routed: the banner comes over the caption row and stays a while.
        typeText(studio.window, QStringLiteral("a warmer tea shop page"));
        QTest::keyClick(studio.window, Qt::Key_Return);
        QTRY_VERIFY(studio.app->chat().isSending());
        QVERIFY(unmoved("while sending"));
        QQuickItem *banner = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((banner = studio.find(QStringLiteral("stageBanner")))
                                     && banner->height() == banner->implicitHeight()
                                     && banner->height() > 10,
                                 20000);
        QVERIFY(unmoved("with the banner"));
        studio.shoot(QStringLiteral("DesignRoad-stage-banner-over-caption.png"));
        QVERIFY(studio.turnEnded(4));
        QVERIFY(unmoved("with the new design"));
        QTRY_VERIFY_WITH_TIMEOUT(!studio.find(QStringLiteral("stageBanner")), 30000);
        QVERIFY(unmoved("after the banner"));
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


// The whole road in one go against this machine's model alone (the routing
// daemon down): brief, design, Reviewer, comment, colour, Revise, Variants,
// pick, Build, a restart that brings it all back, and a second project
// opened from Recent. Each step leaves a screenshot at the default window.
class DesignRoadWholeInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void theRoadFromABriefToARestart()
    {
        RoadStudio studio;
        studio.paletteCoachSeen = true;
        // With a small chat model on the device, for the loop's revisions.
        studio.ollamaTagsFile = QStringLiteral(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json");
        studio.ollama.on("POST", "/api/generate").respondBy(LocalModel::generate);
        studio.ollama.on("POST", "/api/chat").respondBy(LocalModel::chat);
        QVERIFY(studio.start());
        // Down for good, after the start set its usual answer.
        studio.daemon.on("POST", "/route").clear().respond(500, "{}");
        QCOMPARE(studio.window->size(), QSize(1440, 900));
        QTRY_VERIFY_WITH_TIMEOUT(studio.app->appleAI().isAvailable(), 20000);
        const auto step = [&](int number, const QString &name) {
            studio.shoot(QStringLiteral("DesignRoad-whole-%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name));
        };

        // Brief and first design; the Reviewer passes it.
        QVERIFY(studio.askForTheDesign());
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText === 'Plan your week'")));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->designCritic().badge().text, QStringLiteral("0 issues"), 30000);
        step(1, "design");

        // A comment makes the project; the user is its author.
        studio.dropComment(QStringLiteral("title"), QStringLiteral("warmer"));
        QVERIFY(studio.app->project().current());
        const QUuid first = studio.app->project().current()->id;
        const QList<DesignComment> pinned = studio.app->store().loadComments(first);
        QCOMPARE(pinned.size(), 1);
        QCOMPARE(pinned.constFirst().author, QStringLiteral("finished"));
        QTRY_COMPARE(studio.markers().size(), 1);
        step(2, "comment");

        // A colour picked for the heading.
        studio.useTool(QStringLiteral("color"));
        studio.clickInPage(QStringLiteral("title"));
        QTRY_VERIFY_WITH_TIMEOUT(ColorPanelBridge::shared().dialog() && ColorPanelBridge::shared().dialog()->isVisible(),
                                 20000);
        ColorPanelBridge::shared().dialog()->setCurrentColor(QColor(200, 40, 40));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->toolbar().changingEditCount(), 1, 20000);
        ColorPanelBridge::shared().close();
        QTRY_COMPARE(studio.reviseLabel(), QStringLiteral("Revise (2)"));
        step(3, "colour");

        // Revise: the answer is flagged, the loop revises it once, and the
        // comment it answered leaves the page and the count.
        studio.tap(studio.find(QStringLiteral("reviseButton")));
        QTRY_VERIFY_WITH_TIMEOUT(studio.app->chat().messages().size() >= 4 && !studio.app->chat().isSending(), 30000);
        const auto roadSoFar = [&] {
            QStringList lines;
            for (const ChatMessage &message : studio.app->chat().messages())
                lines << message.author() + QStringLiteral(": ") + message.body().left(120).simplified();
            for (const FakeHttpServer::Request &request : studio.ollama.requests())
                lines << request.path + QStringLiteral(" ") + QString::fromUtf8(request.body.left(160)).simplified();
            return lines.join(QLatin1Char('\n'));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(studio.app->chat().messages().constLast().qualityLoop().has_value(),
                                  qPrintable(roadSoFar()), 60000);
        QCOMPARE(studio.app->chat().messages().constLast().qualityLoop()->iterations, 2);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText === 'Leaf and Kettle'")));
        // The canvas shows the loop's revision, the flag gone.
        QVERIFY(studio.pageShows(QStringLiteral("!document.body.innerText.includes('needs-focus')")));
        QTRY_COMPARE(studio.reviseLabel(), QStringLiteral("Revise"));
        QTRY_COMPARE(studio.markers().size(), 0);
        QVERIFY(studio.app->store().loadComments(first).constFirst().isResolved());
        // The "You" bubble of the Revise says what it asked, its prompt folded.
        QQuickItem *asked = nullptr;
        for (QQuickItem *text : itemsNamed(studio.window->contentItem(), QStringLiteral("bubbleText"))) {
            if (text->property("text").toString() == QStringLiteral("Revise: 1 comment, 1 edit"))
                asked = text;
        }
        QVERIFY(asked);
        step(4, "revised");
        studio.tap(studio.find(QStringLiteral("tool_notes")));
        QQuickItem *notes = nullptr;
        QTRY_VERIFY((notes = visibleItem(studio.plane(), QStringLiteral("notesPanel"))));
        QCOMPARE(visibleItem(notes, QStringLiteral("noteByline"))->property("text").toString(),
                 QStringLiteral("finished · resolved"));
        step(5, "notes");
        studio.tap(studio.find(QStringLiteral("tool_select")));

        // A second comment on this design, then Variants and a pick: the
        // comment stays open, its marker stays with the design it was on.
        studio.dropComment(QStringLiteral("far"), QStringLiteral("smaller footer"));
        QTRY_COMPARE(studio.markers().size(), 1);
        studio.tap(studio.find(QStringLiteral("variantsButton")));
        QTRY_COMPARE_WITH_TIMEOUT(studio.app->variantsService().variants().size(), 3, 30000);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(itemsNamed(studio.window->contentItem(), QStringLiteral("variantTile")).size() == 3,
                                 20000);
        QTest::qWait(1500);
        step(6, "variants");
        tile = itemsNamed(studio.window->contentItem(), QStringLiteral("variantTile")).at(1);
        studio.tap(tile);
        QTRY_COMPARE(studio.app->chat().messages().constLast().author(), QStringLiteral("Variants"));
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText.endsWith('tea')")));
        QTRY_COMPARE(studio.markers().size(), 0);
        QCOMPARE(studio.reviseLabel(), QStringLiteral("Revise (1)"));
        // One more comment, on the picked variant (the Comment tool taken up afresh).
        studio.tap(studio.find(QStringLiteral("tool_select")));
        studio.dropComment(QStringLiteral("title"), QStringLiteral("bigger"));
        QTRY_COMPARE(studio.markers().size(), 1);
        step(7, "picked");

        // Build: the session's record holds what happened in it.
        OpenRecorder files;
        studio.tap(studio.find(QStringLiteral("buildButton")));
        QTRY_COMPARE(files.opened.size(), 1);
        const QByteArray built = readFile(files.opened.constFirst().toLocalFile());
        QVERIFY(built.contains("tea</h1>"));
        const QList<QByteArray> sessions =
            readFile(CaptureService::designSessionLocalPath(QDateTime::currentDateTimeUtc())).trimmed().split('\n');
        const QJsonObject session = QJsonDocument::fromJson(sessions.constLast()).object();
        QCOMPARE(session.value("accepted").toBool(), true);
        QCOMPARE(session.value("criticIssuesRaised").toInt(), 1);
        QCOMPARE(session.value("comments").toArray().size(), 3);
        QCOMPARE(session.value("visualEdits").toArray().size(), 1);
        QCOMPARE(session.value("visualEdits").toArray().at(0).toObject().value("kind").toString(), QStringLiteral("color"));
        QCOMPARE(session.value("variants").toArray().size(), 3);
        step(8, "built");

        // Quit and start again: the chat, the picked variant and the open
        // comments are back, and Build writes the same page.
        const QStringList said = studio.chatBodies();
        const std::optional<QString> design = studio.app->chat().latestArtifactHTML();
        QVERIFY(studio.restart());
        QCOMPARE(studio.app->project().current()->id, first);
        QCOMPARE(studio.chatBodies(), said);
        QCOMPARE(studio.app->chat().latestArtifactHTML(), design);
        QTRY_VERIFY_WITH_TIMEOUT(studio.plane(), 20000);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText.endsWith('tea')")));
        QTRY_COMPARE(studio.markers().size(), 1);
        QTRY_COMPARE(studio.reviseLabel(), QStringLiteral("Revise (2)"));
        QVERIFY(studio.find(QStringLiteral("reviseButton"))->isEnabled());
        QVERIFY(studio.find(QStringLiteral("buildButton"))->isEnabled());
        step(9, "restarted");
        OpenRecorder again;
        QTest::qWait(1100); // a build of another second
        studio.tap(studio.find(QStringLiteral("buildButton")));
        QTRY_COMPARE(again.opened.size(), 1);
        QCOMPARE(readFile(again.opened.constFirst().toLocalFile()), built);

        // A second project with its own chat; Recent brings back each one's.
        studio.app->project().createNewProject();
        QTRY_VERIFY(studio.app->chat().messages().isEmpty());
        QTRY_VERIFY(studio.find(QStringLiteral("empty-canvas")));
        const QUuid second = studio.app->project().current()->id;
        studio.say(QStringLiteral("a bakery page"));
        QVERIFY(studio.turnEnded(2));
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText === 'Crumb'")));
        const auto openFromRecent = [&](const QUuid &id) {
            studio.tap(studio.find(QStringLiteral("recentHandleTab")));
            QQuickItem *card = nullptr;
            QTRY_VERIFY([&] {
                for (int index = 0; index < 10 && !card; ++index) {
                    QQuickItem *row = studio.find(QStringLiteral("recentCard%1").arg(index));
                    if (row && QUuid(row->property("projectId").toString()) == id)
                        card = row;
                }
                return card != nullptr;
            }());
            QTest::qWait(400);
            studio.tap(card);
            QTRY_COMPARE(studio.app->project().current()->id, id);
        };
        openFromRecent(first);
        QCOMPARE(studio.chatBodies(), said);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText.endsWith('tea')")));
        step(10, "recent-first");
        openFromRecent(second);
        QCOMPARE(studio.chatBodies().size(), 2);
        QVERIFY(studio.pageShows(QStringLiteral("document.getElementById('title').innerText === 'Crumb'")));
        step(11, "recent-second");
    }
};

DZ_TEST(DesignRoadFailuresInWindowTest)
DZ_TEST(DesignRoadBriefAndBuildInWindowTest)
DZ_TEST(DesignRoadLayoutInWindowTest)
DZ_TEST(DesignRoadWholeInWindowTest)
#include "tst_DesignRoadInWindow.moc"
