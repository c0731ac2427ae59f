#pragma once

#include "support/FakeHttpServer.h"
#include "support/PageProbe.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/ComponentPaletteModel.h"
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

// The studio with the routing daemon and this machine's Ollama as loopback fakes.
struct CanvasStudio
{
    FakeHttpServer daemon;
    FakeHttpServer ollama;
    std::unique_ptr<RodozizUvezirApp> app;
    QQuickWindow *window = nullptr;

    // A returning user has dismissed the palette's coach mark, whose arrival
    // otherwise moves the chat pane up while a test clicks in it.
    bool paletteCoachSeen = false;
    // The models this machine's server lists, as a wire fixture; one small
    // model without it.
    QString ollamaTagsFile;

    bool launch()
    {
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        daemon.on("POST", "/route").respond(200, R"({"text": "noted"})");
        if (!ollamaTagsFile.isEmpty())
            ollama.on("GET", "/api/tags").respondFile(ollamaTagsFile);
        else
            ollama.on("GET", "/api/tags").respondJson(
                {{"models", QJsonArray{QJsonObject{{"name", "gemma3:4b"},
                                                   {"modified_at", "2026-12-01T12:00:00Z"},
                                                   {"size", 4000000000LL}}}}});
        TempHome::writeFinishedProfile(true);
        // The process's one store outlives each studio: a new user has no project.
        for (const DesignProject &project : ProjectStore::shared().projects())
            ProjectStore::shared().deleteProject(project.id);
        app = std::make_unique<RodozizUvezirApp>();
        if (paletteCoachSeen)
            app->profileStore().markCoachMarkSeen(ComponentPaletteModel::coachMarkID);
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
        const auto centre = [item] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };
        // A row still laying itself out for the window's width may hold the
        // item beyond the window's edge for a moment.
        if (!QTest::qWaitFor([&] { return QRect(QPoint(0, 0), window->size()).contains(centre()); }, 10000))
            qWarning("tapping %s at (%d, %d), outside the window", qPrintable(item->objectName()), centre().x(),
                     centre().y());
        QTest::mouseClick(window, Qt::LeftButton, {}, centre());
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

