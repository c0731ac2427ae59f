#pragma once

#include "CastRoots.h"

#include "support/QuickItems.h"
#include "support/TestFiles.h"

#include "Cast/CastPageController.h"
#include "Core/AppPaths.h"
#include "Platform/Json.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Core/QmlScene.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/SoulsQmlTypes.h"
#include "VoiceInput/VoiceInputQmlTypes.h"
#include "VoiceInput/VoiceModeService.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>

// A voice loop that only counts the mic button's toggles.
class CountingVoiceMode : public VoiceModeService
{
public:
    int toggles = 0;
    QCoro::Task<> toggle() override
    {
        ++toggles;
        co_return;
    }
};

// "profile.json" of a user who has come through sign-up, the persona, the
// brain chooser and the fleet scan, but not yet the cast introduction.
inline void writeProfileBeforeCastIntro(std::optional<qint64> chosenBrainTier)
{
    Profile profile(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QDateTime::currentDateTimeUtc());
    profile.didPickPersona = true;
    profile.didChooseBrain = true;
    profile.didSeeFleetScan = true;
    profile.didSeeCastIntro = false;
    profile.chosenBrainTier = chosenBrainTier;
    AppPaths::ensureAppSupport();
    Json::writeFileAtomically(ProfileStore::profilePath(), profile.toJson());
}

inline QJsonObject storedProfile()
{
    return QJsonDocument::fromJson(readFile(ProfileStore::profilePath())).object();
}

// The cast page as the onboarding shell builds it, filling a window, with the
// real profile store and drift service and a counting voice loop behind it.
struct CastPageRig
{
    explicit CastPageRig(const QSize &size = {1280, 800})
    {
        // The mic button's and the soul dashboard's types, as the studio
        // registers them; the services follow.
        registerVoiceInputQmlTypes();
        registerSoulsQmlTypes();
        QmlEnvironment::expose(store, "ProfileStore");
        QmlEnvironment::expose(voiceMode, "VoiceModeService");
        registerDriftBridgeSingleton(drift);
        scene = std::make_unique<QmlScene>(
            "Item { anchors.fill: parent\n"
            " CastPage { objectName: 'page'; anchors.fill: parent } }",
            size, QColor(0, 0, 0));
        if (scene->ready())
            scene->root()->setSize(QSizeF(size));
    }

    CastRoots roots;
    ProfileStore store;
    CountingVoiceMode voiceMode;
    DriftBridgeService drift;
    std::unique_ptr<QmlScene> scene;

    QQuickItem *page() const { return scene->find("page"); }
    CastPageController *controller() const { return scene->find<CastPageController>("castPageController"); }
    QQuickItem *item(const QString &name) const { return QmlScene::itemBelow(scene->window().contentItem(), name); }
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    QList<QQuickItem *> cards() const { return itemsNamed(page(), "castCard"); }
    QObject *sheet() const { return page()->property("soulSheet").value<QObject *>(); }
    bool sheetOpen() const { return sheet()->property("opened").toBool(); }
    // The page scrolls: what sits below the growth board is scrolled to first.
    void click(const QString &name) { scene->click(QmlScene::scrolledToCentreOf(item(name))); }
};
