#pragma once

#include "SetupRig.h"
#include "support/Contrast.h"

#include "Core/QmlScene.h"
#include "Models/ModelsQmlTypes.h"
#include "Setup/SetupViewModel.h"
#include "Souls/SoulsQmlTypes.h"

#include <QQuickItem>
#include <QTest>

namespace SetupTesting {

// The services under their type names, for the pages a test builds, with
// the QML types the page's sections use.
inline std::unique_ptr<SetupServices> exposedPageServices()
{
    registerSoulsQmlTypes();
    registerModelsQmlTypes();
    auto services = std::make_unique<SetupServices>();
    services->expose();
    return services;
}

// Every text shown below `item`, for reading each against what is behind it.
inline void collectShownTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    if (!item->isVisible() || item->opacity() == 0)
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty() && item->width() > 0)
        texts.append(item);
    for (QQuickItem *child : item->childItems())
        collectShownTexts(child, texts);
}

// One page as a host shows it, over the real services.
class PageScene
{
public:
    explicit PageScene(const QSize &size = {480, 800})
        : scene(QByteArray("SetupView { objectName: 'page'; width: ") + QByteArray::number(size.width())
                    + "; height: " + QByteArray::number(size.height()) + " }",
                size)
    {
    }

    bool ready() const { return scene.ready(); }
    QQuickItem *page() const { return scene.root(); }
    SetupViewModel *model() const { return page()->property("viewModel").value<SetupViewModel *>(); }
    QQuickItem *find(const QString &name) const { return scene.find(name); }
    QQuickItem *flickable() const { return find("setupScroll"); }
    bool appeared() const
    {
        return QTest::qWaitFor([this] { return model()->onAppearFinished(); }, 30000);
    }
    bool scrollSettled() const
    {
        QObject *animation = scene.find<QObject>("setupScrollAnimation");
        return QTest::qWaitFor([animation] { return !animation->property("running").toBool(); }, 10000);
    }
    qreal ringWidth(const QString &card) const
    {
        return QmlScene::itemBelow(find(card), "flashRing")->property("border").value<QObject *>()
                   ->property("width").toReal();
    }
    // Where the card's centre is against the middle of the view, and whether
    // the content rests against one of its ends.
    qreal offCentre(const QString &card) const
    {
        QQuickItem *item = find(card);
        const qreal centre = item->mapToItem(flickable(), QPointF(0, item->height() / 2)).y();
        return centre - flickable()->height() / 2;
    }
    // Scrolls the item to the middle of the view, as near as the content allows.
    void reveal(QQuickItem *item) const { QmlScene::centreIn(flickable(), item); }
    // Each text scrolled into view and read against what is drawn behind it:
    // the ones below 4.5:1 (3:1 when large), with their ratio.
    QStringList unreadable(const QList<QQuickItem *> &texts)
    {
        QStringList found;
        for (QQuickItem *text : texts) {
            reveal(text);
            scene.waitForLayout();
            const double worst = Contrast::worstBehind(scene.window(), text);
            if (worst < Contrast::required(text))
                found << text->property("text").toString().left(40) + ": " + QString::number(worst, 'f', 2);
        }
        return found;
    }
    bool clamped() const
    {
        const qreal y = flickable()->property("contentY").toReal();
        const qreal highest = flickable()->property("contentHeight").toReal() - flickable()->height();
        return qFuzzyIsNull(y) || qAbs(y - highest) < 1;
    }

    QmlScene scene;
};

} // namespace SetupTesting
