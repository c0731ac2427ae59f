/*
 * Builds a QML scene with one CastCard, 300 wide, inside a 300 × 560 rectangle on the dark
 * surface, and gives tests lookups into it by object name. The constructor sets the card's cast
 * and brain tier only once the scene reports ready. Every accessor goes through the scene's name
 * lookups, and the text and speak helpers use the found item without a null check.
 */
#pragma once

#include "CastRoots.h"

#include "support/Contrast.h"
#include "support/QuickItems.h"

#include "Cast/CastCardModel.h"
#include "Cast/CastHello.h"
#include "Cast/CastPage.h"
#include "Core/QmlScene.h"

#include <QQuickItem>

// One cast card, 300 wide, on the cast page's dark surface.
struct CastCardScene
{
    explicit CastCardScene(const CastPage::CastDef &cast = CastPage::freeCasts().first(), int tier = 1)
        : scene("Rectangle {\n width: 300; height: 560\n Surface.tone: Surface.Dark\n"
                " color: Surface.colours.surface\n"
                " CastCard { objectName: 'card'; width: 300 }\n}\n",
                {300, 560})
    {
        // When the scene failed to build, card() would have nothing to return, so the cast and
        // tier are left unset and the test's own scene check reports the failure.
        if (!scene.ready())
            return;
        card()->setProperty("cast", QVariant::fromValue(cast));
        card()->setProperty("brainTier", tier);
    }

    QmlScene scene;

    QQuickItem *card() const { return scene.find("card"); }
    CastCardModel *model() const { return scene.find<CastCardModel>("castCardModel"); }
    CastHello *hello() const { return scene.find<CastHello>("castHello"); }
    QQuickItem *item(const QString &name) const { return QmlScene::itemBelow(scene.root(), name); }
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    QString speakIcon() const { return item("castSpeakIcon")->property("name").toString(); }
    bool speakEnabled() const { return item("castSpeakButton")->isEnabled(); }
};
