/*
 * Drives the whole app in a real window against a fake router daemon whose /route reply carries
 * one ```html block. Each test waits for the chat turn to end and the design plane to appear. It
 * then reads the web page itself through PageProbe and saves window grabs to the artifacts
 * directory. The first test follows the canvas from fluid width to the tablet viewport. The second
 * drops a comment, retypes the heading with the Type tool, presses Revise, and checks the prompt
 * the daemon received.
 */
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"
#include "CanvasRig.h"
#include "support/PageProbe.h"
#include "RetypeInPage.h"

#include "App/RodozizUvezirApp.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Platform/Endpoints.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

// The studio as a user meets it: a reply with a design shows on the chat
// pane's canvas, at the width the toolbar state asks for.
class DesignCanvasInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void aRepliedDesignShowsInTheChatPanesCard()
    {
        FakeHttpServer daemon;
        // The reply text holds one fenced html block with a heading whose id the page checks look
        // for.
        daemon.on("POST", "/route").respond(200, R"({"text": "Here it is\n```html\n<h1 id='hi'>Hi there</h1>\n```"})");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        window->requestActivate();
        QVERIFY(WindowFocus::activate(window));
        app.chat().send(QStringLiteral("make me a greeting card"));
        // Waits for both a design and the end of sending, so the plane is looked up only after the
        // turn has settled.
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *plane = nullptr;
        // The assignment inside the wait keeps the plane once it is found.
        QTRY_VERIFY_WITH_TIMEOUT((plane = visibleItem(window->contentItem(), QStringLiteral("designPlane"))), 20000);
        QObject *host = plane->property("webHost").value<QObject *>();
        QVERIFY(host);
        // What the page itself shows, read in the page.
        PageProbe probe(app.engine());
        QVERIFY2(probe.object(), qPrintable(probe.error()));
        // Checks the heading inside the web page, not only on the Qt side.
        QVERIFY(probe.waitFor(host, QStringLiteral("document.getElementById('hi') !== null && "
                                                   "document.getElementById('hi').innerText === 'Hi there'")));
        QVERIFY(window->grabWindow().save(CanvasRig::artifactsDir() + QStringLiteral("/DesignCanvas-window-fluid.png")));

        // In the tablet viewport the canvas narrows to 768 while the plane stays wider than 800.
        // The viewport limits the canvas, not the window.
        app.toolbar().setViewport(DesignToolbarState::Viewport::tablet);
        QQuickItem *badge = nullptr;
        QTRY_VERIFY((badge = visibleItem(plane, QStringLiteral("viewportBadge"))));
        QQuickItem *canvas = visibleItem(plane, QStringLiteral("designCanvas"));
        QVERIFY(canvas && plane->width() > 800);
        QTRY_COMPARE(canvas->width(), 768.0);
        QVERIFY(window->grabWindow().save(CanvasRig::artifactsDir() + QStringLiteral("/DesignCanvas-window-tablet.png")));
    }

    // A new user's way to a revision: a comment on the design (which makes
    // the first project), a heading retyped with the Type tool, then Revise.
    void theToolbarAboveTheChatSendsARevision()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, R"({"text": "Here it is\n```html\n<h1 id='hi'>Hi there</h1>\n```"})");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        window->requestActivate();
        QVERIFY(WindowFocus::activate(window));
        // Design mode is set before sending, so the reply is handled as a design turn.
        app.chat().setMode(ChatMode::design);
        app.chat().send(QStringLiteral("make me a greeting card"));
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *bar = nullptr;
        QQuickItem *pane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((bar = visibleItem(window->contentItem(), QStringLiteral("designToolbar")))
                                     && (pane = visibleItem(window->contentItem(), QStringLiteral("chatPane"))),
                                 20000);
        // Layout must settle before positions are compared. The one-pixel slack allows for
        // rounding when mapping to the scene.
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(bar->height() > 20);
        QVERIFY2(bar->mapToScene(QPointF(0, bar->height())).y() <= pane->mapToScene(QPointF(0, 0)).y() + 1,
                 "the toolbar stands above the chat pane");
        QQuickItem *plane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((plane = visibleItem(window->contentItem(), QStringLiteral("designPlane"))), 20000);
        QObject *host = plane->property("webHost").value<QObject *>();
        PageProbe probe(app.engine());
        QVERIFY2(probe.object(), qPrintable(probe.error()));
        QVERIFY(probe.waitFor(host, QStringLiteral("document.getElementById('hi') !== null")));

        // A QVERIFY failure here returns only from the lambda. The test goes on, but the failure
        // is still recorded.
        const auto tap = [&](const QString &name) {
            QQuickItem *item = visibleItem(bar, name);
            QVERIFY2(item, qPrintable(name));
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2,
                                                                                      item->height() / 2)).toPoint());
        };
        tap(QStringLiteral("tool_comment"));
        QTRY_COMPARE(app.toolbar().activeTool(), DesignToolbarState::Tool::comment);
        QVERIFY(probe.waitFor(host, QStringLiteral("document.body.getAttribute('data-tool') === 'comment'")));
        // The click is dispatched inside the page because the comment tool listens to page clicks
        // there.
        probe.run(host, QStringLiteral("document.getElementById('hi').dispatchEvent(new MouseEvent('click', "
                                       "{bubbles: true, cancelable: true, view: window, clientX: 20, clientY: 20})); true"));
        QQuickItem *save = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((save = visibleItem(window->contentItem(), QStringLiteral("commentSave"))), 20000);
        // The first comment is what creates the project.
        QVERIFY(app.project().current());
        QQuickItem *editor = visibleItem(window->contentItem(), QStringLiteral("commentEditor"));
        QTRY_VERIFY(editor->hasActiveFocus());
        // Each byte is typed as a separate key click into the editor that holds focus.
        for (const char key : QByteArrayLiteral("warmer colours"))
            QTest::keyClick(window, key);
        QTRY_VERIFY(save->isEnabled());
        QTest::mouseClick(window, Qt::LeftButton, {}, save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
        QTRY_COMPARE(app.toolbar().noteCount(), 1);

        tap(QStringLiteral("tool_type"));
        QTRY_COMPARE(app.toolbar().activeTool(), DesignToolbarState::Tool::type);
        QVERIFY(probe.waitFor(host, QStringLiteral("document.body.getAttribute('data-tool') === 'type'")));
        // The view is passed as a getter, so a view remade meanwhile is fetched again.
        QVERIFY(retypeInPage(probe, window, [host] { return host->property("view").value<QQuickItem *>(); },
                             QStringLiteral("hi"), QStringLiteral("Hello there")));
        QTRY_COMPARE_WITH_TIMEOUT(app.toolbar().changingEditCount(), 1, 20000);

        QQuickItem *revise = visibleItem(bar, QStringLiteral("reviseButton"));
        QTRY_VERIFY(revise->isEnabled());
        // "Revise (2)" counts the one saved comment plus the one retyped edit.
        QTRY_COMPARE(visibleItem(bar, QStringLiteral("reviseButtonLabel"))->property("text").toString(),
                     QStringLiteral("Revise (2)"));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(bar->window()->grabWindow().copy(bar->mapRectToScene(bar->boundingRect()).toAlignedRect())
                    .save(CanvasRig::artifactsDir() + QStringLiteral("/DesignToolbar-in-window.png")));
        tap(QStringLiteral("reviseButton"));
        // Two requests in all: the first design, then the revision.
        QVERIFY(daemon.waitForRequests(2, std::chrono::seconds(20)));
        // The last /route request carries the revision prompt in its "text" field.
        const QString prompt = daemon.requestsTo(QStringLiteral("/route")).constLast().json().value("text").toString();
        // The prompt must quote the edit before and after, and list the comment as C1 with its
        // position.
        QVERIFY2(prompt.contains(QStringLiteral("— before: \"Hi there\" → after: \"Hello there\"")), qPrintable(prompt));
        QVERIFY2(prompt.contains(QStringLiteral("Inline comments to resolve:\nC1. at (")), qPrintable(prompt));
        QVERIFY(prompt.contains(QStringLiteral("%): warmer colours\n")));
        // The edit log empties once the revision has gone through.
        QTRY_VERIFY_WITH_TIMEOUT(app.toolbar().editLog().isEmpty(), 20000);
    }
};

DZ_TEST(DesignCanvasInWindowTest)
#include "tst_DesignCanvasInWindow.moc"
