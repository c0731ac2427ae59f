#pragma once

#include "Core/QmlScene.h"

#include "DesignCanvas/DesignPageBridge.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// One design web host in a harness window, with a way to run a script in
// its page and wait for the answer.
class WebHostRig
{
public:
    explicit WebHostRig(const QSize &size = {800, 600})
        : scene("Item { id: root; width: " + QByteArray::number(size.width()) + "; height: "
                    + QByteArray::number(size.height())
                    + "\n  property var result; property int answered: 0\n"
                      "  function evaluate(source, id) { host.runScript(source, function (r) {"
                      " if (id > root.answered) { root.result = r; root.answered = id } }) }\n"
                      "  DesignWebHost { id: host; objectName: 'host'; anchors.fill: parent } }",
                size)
    {
        host = scene.find<QQuickItem>(QStringLiteral("host"));
        bridge = host ? host->property("bridge").value<DesignPageBridge *>() : nullptr;
        // The type tool's focus and blur need a focused page.
        if (ready()) {
            scene.window().requestActivate();
            m_active = QTest::qWaitForWindowActive(&scene.window(), 25000);
            if (auto *view = host->property("view").value<QQuickItem *>())
                view->forceActiveFocus();
        }
    }

    bool ready() const { return scene.ready() && host && bridge; }
    bool active() const { return m_active; }

    // The script's value, or an invalid variant when no answer came. Each
    // question has its own number, so a late answer to an earlier one (one
    // that timed out) is never taken for this one's.
    QVariant evaluate(const QString &source, int timeoutMs = 10000)
    {
        const int id = ++m_asked;
        QMetaObject::invokeMethod(scene.root(), "evaluate", Q_ARG(QVariant, source), Q_ARG(QVariant, id));
        if (!QTest::qWaitFor([&] { return scene.root()->property("answered").toInt() == id; }, timeoutMs))
            return {};
        return scene.root()->property("result");
    }

    // Shows `html` and waits until its own tool script runs in it.
    bool load(const QString &html)
    {
        host->setProperty("html", html);
        const bool loaded = waitFor(QStringLiteral("typeof window.__dazerorSetTool === 'function' && location.href === '")
                                    + bridge->pageUrl().toString() + QStringLiteral("'"));
        if (!loaded)
            qWarning() << "not loaded:" << bridge->pageUrl() << evaluate(QStringLiteral("location.href + ' ' + document.readyState + ' ' + typeof window.__dazerorSetTool"))
                       << host->property("view").value<QObject *>()->property("url") << host->property("view").value<QObject *>()->property("loading");
        return loaded;
    }

    bool waitFor(const QString &condition, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return evaluate(condition, 2000).toBool(); }, timeoutMs);
    }

    void setTool(const QString &tool) { host->setProperty("activeTool", tool); }

    // Posts through the page's own handler, as the tool script does.
    void post(const QString &bodyExpression)
    {
        evaluate(QStringLiteral("window.webkit.messageHandlers.dazeror.postMessage(") + bodyExpression
                 + QStringLiteral("); true"));
    }

    // The centre of an element, in window coordinates.
    QPoint centreOf(const QString &selector)
    {
        const QVariantList box = evaluate(QStringLiteral("(function () { var r = document.querySelector('%1')"
                                                         ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                         " r.top + r.height / 2]; })()")
                                              .arg(selector))
                                     .toList();
        if (box.size() != 2)
            return {};
        return host->mapToScene(QPointF(box.at(0).toDouble(), box.at(1).toDouble())).toPoint();
    }

    // A click the page sees as the user's own, dispatched in the page.
    void clickElement(const QString &selector)
    {
        evaluate(QStringLiteral("document.querySelector('%1').dispatchEvent(new MouseEvent('click',"
                                " {bubbles: true, cancelable: true, view: window})); true")
                     .arg(selector));
    }

    QmlScene scene;
    QQuickItem *host = nullptr;
    DesignPageBridge *bridge = nullptr;

private:
    bool m_active = false;
    int m_asked = 0;
};

#define QVERIFY_RIG(rig) QVERIFY2((rig).ready(), qPrintable((rig).scene.errors()))
