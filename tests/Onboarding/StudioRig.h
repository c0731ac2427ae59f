/*
 * Wraps the whole app for end-to-end onboarding tests. show() opens the main window and waits
 * until it is active; the other helpers then find the shell, its stage slots and named items
 * through that window, click at an item's centre and save screenshots. Each helper dereferences
 * window, so show() must have succeeded first.
 */
#pragma once

#include "OnboardingFixture.h"

#include "App/RodozizUvezirApp.h"

#include <QQuickWindow>
#include <QTest>

#include <utility>

namespace Onboarding {

// The studio's window with its shell, active for keys.
struct Studio
{
    Studio() = default;
    explicit Studio(RodozizUvezirApp::Options options) : app(std::move(options)) {}

    RodozizUvezirApp app;
    QQuickWindow *window = nullptr;

    // False when the app does not open its window, or when the window is not active within 20 s.
    bool show()
    {
        if (!app.showMainWindow())
            return false;
        window = app.mainWindow();
        window->requestActivate();
        return QTest::qWaitForWindowActive(window, 20000);
    }
    QQuickItem *shell() const { return window->findChild<QQuickItem *>(QStringLiteral("onboardingShell")); }
    QList<QQuickItem *> stageSlots() const
    {
        return window->findChild<QQuickItem *>(QStringLiteral("stageLayer"))->childItems();
    }
    QQuickItem *item(const QString &name) const { return QmlScene::itemBelow(window->contentItem(), name); }
    // Unlike ShellRig::settledOn, this does not also check the shell's shownStage.
    bool settledOn(const QString &stage) const
    {
        const QList<QQuickItem *> shown = stageSlots();
        return shown.size() == 1 && shown.first()->property("stage").toString() == stage
               && qFuzzyCompare(shown.first()->opacity(), 1.0);
    }
    void click(const QString &name)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(item(name)));
    }
    bool shoot(const QString &name) const { return window->grabWindow().save(artifactPath(name)); }
};

} // namespace Onboarding
