#pragma once

#include "support/QuickItems.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "Core/ProfileStore.h"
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

// Shows a returning user's main window straight on the chat pane, active and
// focused, as the menu tests need it before they open a menu. Null (with the
// failure recorded) when the window could not be shown.
inline QQuickWindow *showReturningUsersWindow(RodozizUvezirApp &app)
{
    app.profileStore().markChatLandingSeen();
    if (!app.showMainWindow()) {
        QTest::qFail("the main window did not show", __FILE__, __LINE__);
        return nullptr;
    }
    QQuickWindow *window = app.mainWindow();
    window->requestActivate();
    if (!WindowFocus::activate(window)) {
        QTest::qFail("the main window did not become active", __FILE__, __LINE__);
        return nullptr;
    }
    return window;
}
