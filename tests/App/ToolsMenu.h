#pragma once

#include "support/QuickItems.h"

#include "Core/QmlScene.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Chooses an entry of the window's Tools menu with the mouse, as a user does.
// Failures are recorded by the Qt Test macros; callers return when
// QTest::currentTestFailed() says so.
inline void chooseFromToolsMenu(QQuickWindow *window, const QString &entry)
{
    QObject *menuBar = window->findChild<QObject *>(QStringLiteral("menuBar"));
    QVERIFY(menuBar);
    QQuickItem *toolsItem = nullptr;
    QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem *, toolsItem), Q_ARG(int, 1));
    QVERIFY(toolsItem);
    QCOMPARE(toolsItem->property("text").toString(), QStringLiteral("Tools"));
    QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(toolsItem));
    QQuickItem *menuItem = nullptr;
    QTRY_VERIFY((menuItem = visibleButtonWithText(window->contentItem(), entry)));
    QTRY_VERIFY(QmlScene::centreOf(menuItem).y() > 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(menuItem));
}
