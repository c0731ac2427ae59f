#pragma once

#include "support/PageProbe.h"
#include "Core/QmlScene.h"

#include "Platform/ResourceBundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>

#include <memory>

// A brain view in a window, with the recording pages of this folder as the
// resource bundle (each records every call into `window.__calls`).
struct BrainPageRig
{
    std::unique_ptr<QmlScene> scene;
    std::unique_ptr<PageProbe> probe;

    explicit BrainPageRig(const QByteArray &view, const QString &bundle = QStringLiteral(DZ_TEST_SOURCE_DIR "/pages"),
                          const QSize &size = {480, 360})
    {
        ResourceBundle::setRoot(bundle);
        scene = std::make_unique<QmlScene>(view, size);
        probe = std::make_unique<PageProbe>(&scene->engine());
    }
    ~BrainPageRig() { ResourceBundle::setRoot({}); }

    QObject *view() const { return scene->root(); }
    QObject *page() const { return view()->property("page").value<QObject *>(); }
    QObject *bridge() const { return view()->property("bridge").value<QObject *>(); }

    QVariant evaluate(const QString &source) { return probe->run(page(), source); }
    bool waitFor(const QString &condition, int timeoutMs = PageProbe::pageTimeoutMs)
    {
        return page() && probe->waitFor(page(), condition, timeoutMs);
    }

    // The calls the page recorded, as JSON.
    QJsonArray calls()
    {
        const QString json = evaluate(QStringLiteral("JSON.stringify(window.__calls || [])")).toString();
        return QJsonDocument::fromJson(json.toUtf8()).array();
    }
    // Waits until the page recorded `count` calls or more.
    bool waitForCalls(int count)
    {
        return waitFor(QStringLiteral("(window.__calls || []).length >= %1").arg(count));
    }
};
