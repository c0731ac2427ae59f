#pragma once

#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "DesignProjects/ProjectStore.h"
#include "Platform/Endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

// An Ollama generate answer holding `text`.
inline QByteArray generateReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "m"}, {"response", text}, {"done", true}}).toJson(QJsonDocument::Compact);
}

// Runs a script in a web view (a design host's page, the ghost's or any
// other) and keeps the answer. Each question has its own number, so a late
// answer to an earlier one is never taken for this one's.
class ViewProbe
{
public:
    explicit ViewProbe(QQmlEngine *engine)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nQtObject { property var seen; property int answered: 0\n"
                          "  function run(view, source, id) { view.runJavaScript(source, function (r) {"
                          " if (id > answered) { seen = r; answered = id } }) } }",
                          QUrl(QStringLiteral("file:///tests/App/ViewProbe.qml")));
        m_object.reset(component.create());
    }
    QVariant run(QObject *view, const QString &source, int timeoutMs = 10000)
    {
        const int id = ++m_asked;
        QMetaObject::invokeMethod(m_object.get(), "run", Q_ARG(QVariant, QVariant::fromValue(view)),
                                  Q_ARG(QVariant, source), Q_ARG(QVariant, id));
        if (!QTest::qWaitFor([&] { return m_object->property("answered").toInt() == id; }, timeoutMs))
            return {};
        return m_object->property("seen");
    }
    // Each question gets its full time: on a loaded machine a page answers
    // seconds late, and a short wait would drop every answer as stale.
    bool waitFor(QObject *view, const QString &condition, int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return run(view, condition).toBool(); }, timeoutMs);
    }

private:
    std::unique_ptr<QObject> m_object;
    int m_asked = 0;
};

// The studio with the routing daemon and this machine's Ollama as loopback fakes.
struct CanvasStudio
{
    FakeHttpServer daemon;
    FakeHttpServer ollama;
    std::unique_ptr<RodozizUvezirApp> app;
    QQuickWindow *window = nullptr;

    bool launch()
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        daemon.on("POST", "/route").respond(200, R"({"text": "noted"})");
        ollama.on("GET", "/api/tags").respondJson(
            {{"models", QJsonArray{QJsonObject{{"name", "gemma3:4b"},
                                               {"modified_at", "2026-12-01T12:00:00Z"},
                                               {"size", 4000000000LL}}}}});
        TempHome::writeFinishedProfile(true);
        // The process's one store outlives each studio: a new user has no project.
        for (const DesignProject &project : ProjectStore::shared().projects())
            ProjectStore::shared().deleteProject(project.id);
        app = std::make_unique<RodozizUvezirApp>();
        if (!app->showMainWindow())
            return false;
        window = app->mainWindow();
        return WindowFocus::activate(window)
               && QTest::qWaitFor([&] { return app->startup() && app->startup()->hasFinished(); }, 30000);
    }

    QQuickItem *find(const QString &name) const { return visibleItem(window->contentItem(), name); }

    // As a user would: the list holding the item is scrolled until the item is
    // in view (the build bar under the pane leaves the list less height than
    // the empty canvas needs), then the item is clicked at its centre.
    void tap(QQuickItem *item)
    {
        reveal(item);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void reveal(QQuickItem *item)
    {
        QQuickItem *list = item->parentItem();
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        if (!list)
            return;
        const qreal top = item->mapToItem(list, QPointF(0, 0)).y();
        const qreal bottom = top + item->height();
        qreal contentY = list->property("contentY").toReal();
        if (bottom > list->height())
            contentY += bottom - list->height();
        else if (top < 0)
            contentY += top;
        list->setProperty("contentY", contentY);
        QQuickTest::qWaitForPolish(window);
    }

    void shoot(const QString &name)
    {
        QQuickTest::qWaitForPolish(window);
        window->grabWindow().save(artifactsDir() + QStringLiteral("/") + name);
    }
};

