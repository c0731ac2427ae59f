#pragma once

#include "Core/CoreQmlTypes.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <memory>

// One QML snippet shown in its own window, with the studio's QML module and
// Core types available, for driving shared controls with real pointer events.
//     QmlScene scene("DazerorBrainMark { objectName: 'mark'; size: 60 }");
//     auto *mark = scene.find("mark");
class QmlScene
{
public:
    explicit QmlScene(const QByteArray &body, const QSize &size = {240, 240},
                      const QColor &background = QColor(128, 128, 128))
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Before the window: it may choose the renderer.
        registerCoreQmlTypes(m_engine);
        m_window = std::make_unique<QQuickWindow>();
        const QByteArray source = "import QtQuick\nimport QtQuick.Controls\nimport RodozizUvezir\n" + body;
        QQmlComponent component(&m_engine);
        component.setData(source, QUrl(QStringLiteral("file:///tests/Core/Scene.qml")));
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_root) {
            m_errors = component.errorString();
            return;
        }
        m_window->setColor(background);
        m_window->resize(size);
        m_root->setParentItem(m_window->contentItem());
        m_window->show();
        m_exposed = QTest::qWaitForWindowExposed(m_window.get());
    }

    ~QmlScene()
    {
        m_window->hide();
        m_root.reset();
    }

    bool ready() const { return m_root && m_exposed; }
    QString errors() const { return m_errors; }
    QQuickWindow &window() { return *m_window; }
    QQuickItem *root() const { return m_root.get(); }
    QQmlEngine &engine() { return m_engine; }

    // By object name, through QObject children and the visual item tree
    // (a Repeater's delegates are only in the latter).
    template<typename T = QQuickItem>
    T *find(const QString &name) const
    {
        return qobject_cast<T *>(findIn(m_root.get(), name));
    }

    // By object name in the visual item tree below `from` (itself included):
    // what a popup or a sheet shows sits below the window's content item, not
    // below the scene's root.
    static QQuickItem *itemBelow(QQuickItem *from, const QString &name)
    {
        if (!from)
            return nullptr;
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = itemBelow(child, name))
                return found;
        }
        return nullptr;
    }

    // The window position of a point given in an item's own coordinates,
    // read once the item's window has laid out everything that asked for it
    // (a column placing a popup's rows, a list refining its delegates).
    static QPoint at(const QQuickItem *item, qreal x, qreal y)
    {
        waitForLayoutOf(item);
        return item->mapToScene(QPointF(x, y)).toPoint();
    }
    static QPoint centreOf(const QQuickItem *item)
    {
        waitForLayoutOf(item);
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Scrolls `flickable` until the item stands in its middle, as near as its
    // content allows.
    static void centreIn(QQuickItem *flickable, QQuickItem *item)
    {
        auto *content = flickable->property("contentItem").value<QQuickItem *>();
        const qreal middle = item->mapToItem(content, QPointF(0, item->height() / 2)).y();
        const qreal highest = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", qBound(0.0, middle - flickable->height() / 2, qMax(0.0, highest)));
    }
    // As a user would: the nearest list or page holding the item is scrolled
    // until the item stands in its middle, and then the item's centre is read.
    static QPoint scrolledToCentreOf(QQuickItem *item)
    {
        QQuickItem *flickable = item ? item->parentItem() : nullptr;
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (flickable) {
            waitForLayoutOf(item);
            centreIn(flickable, item);
        }
        return centreOf(item);
    }
    // A window that never settles (a running animation keeps asking) is
    // read as it stands after the wait; one not on screen lays nothing out.
    static void waitForLayoutOf(const QQuickItem *item)
    {
        if (item && item->window() && item->window()->isExposed())
            QQuickTest::qWaitForPolish(item->window(), 5000);
    }

    // Waits until every item of the window that asked to be laid out has
    // been: positions read afterwards are where the items are drawn. Read
    // positions after this (or by condition), never right after a change.
    bool waitForLayout(int timeoutMs = 10000) { return QQuickTest::qWaitForPolish(m_window.get(), timeoutMs); }

    void click(const QPoint &point) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, point); }
    void hover(const QPoint &point) { QTest::mouseMove(m_window.get(), point); }

private:
    static QObject *findIn(QObject *object, const QString &name)
    {
        if (!object)
            return nullptr;
        if (object->objectName() == name)
            return object;
        if (QObject *child = object->findChild<QObject *>(name))
            return child;
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems()) {
                if (QObject *found = findIn(child, name))
                    return found;
            }
        }
        return nullptr;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_errors;
    bool m_exposed = false;
};

#define QVERIFY_SCENE(scene) QVERIFY2((scene).ready(), qPrintable((scene).errors()))
