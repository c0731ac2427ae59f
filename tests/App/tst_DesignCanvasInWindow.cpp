#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "CanvasRig.h"

#include "App/RodozizUvezirApp.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignToolbarState.h"
#include "Platform/Endpoints.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

QQuickItem *visibleItem(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The studio as a user meets it: a reply with a design shows on the chat
// pane's canvas, at the width the toolbar state asks for.
class DesignCanvasInWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void aRepliedDesignShowsInTheChatPanesCard()
    {
        FakeHttpServer daemon;
        daemon.on("POST", "/route").respond(200, R"({"text": "Here it is\n```html\n<h1 id='hi'>Hi there</h1>\n```"})");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window, 20000));
        app.chat().send(QStringLiteral("make me a greeting card"));
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *plane = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((plane = visibleItem(window->contentItem(), QStringLiteral("designPlane"))), 20000);
        QObject *host = plane->property("webHost").value<QObject *>();
        QVERIFY(host);
        // What the page itself shows, read in the page.
        QQmlComponent component(app.engine());
        component.setData("import QtQuick\nQtObject { property var seen\n"
                          "  function probe(host) { host.runScript(\"document.getElementById('hi') ?"
                          " document.getElementById('hi').innerText : ''\", function (r) { seen = r }) } }",
                          QUrl(QStringLiteral("file:///tests/App/Probe.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT((QMetaObject::invokeMethod(probe.get(), "probe", Q_ARG(QVariant, QVariant::fromValue(host))),
                                  probe->property("seen").toString() == QStringLiteral("Hi there")),
                                 30000);
        QVERIFY(window->grabWindow().save(CanvasRig::artifactsDir() + QStringLiteral("/DesignCanvas-window-fluid.png")));

        app.toolbar().setViewport(DesignToolbarState::Viewport::tablet);
        QQuickItem *badge = nullptr;
        QTRY_VERIFY((badge = visibleItem(plane, QStringLiteral("viewportBadge"))));
        QQuickItem *canvas = visibleItem(plane, QStringLiteral("designCanvas"));
        QVERIFY(canvas && plane->width() > 800);
        QTRY_COMPARE(canvas->width(), 768.0);
        QVERIFY(window->grabWindow().save(CanvasRig::artifactsDir() + QStringLiteral("/DesignCanvas-window-tablet.png")));
    }
};

DZ_TEST(DesignCanvasInWindowTest)
#include "tst_DesignCanvasInWindow.moc"
