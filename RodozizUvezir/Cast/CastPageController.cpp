/*
 * Backs the cast page. The cast list comes from the static table, and the tier comes from the
 * profile store's current profile. The store and the drift bridge are resolved in
 * componentComplete when QML has not supplied a store. The store's profileChanged is relayed as
 * brainTierChanged, so the cards change tier when the profile changes.
 */
#include "CastPageController.h"

#include "Core/QmlEnvironment.h"

CastPageController::CastPageController(QObject *parent)
    : QObject(parent)
{
}

void CastPageController::componentComplete()
{
    m_driftBridge = QmlEnvironment::lookupObject(this, "DriftBridgeService");
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    else
        emit profileStoreChanged();
}

void CastPageController::setProfileStore(ProfileStore *store)
{
    if (m_store == store)
        return;
    // Only one store's changes are relayed at a time.
    disconnect(m_storeConnection);
    m_store = store;
    if (m_store)
        m_storeConnection = connect(m_store, &ProfileStore::profileChanged, this, &CastPageController::brainTierChanged);
    emit profileStoreChanged();
    emit brainTierChanged();
}

QVariantList CastPageController::casts() const
{
    QVariantList casts;
    for (const CastPage::CastDef &cast : CastPage::freeCasts())
        casts << QVariant::fromValue(cast);
    return casts;
}

QStringList CastPageController::castIDs() const
{
    QStringList ids;
    for (const CastPage::CastDef &cast : CastPage::freeCasts())
        ids << cast.id;
    return ids;
}

int CastPageController::brainTier() const
{
    // Without a store the tier is the default, 1.
    if (!m_store)
        return CastPage::castBrainTier(std::optional<Profile>());
    return CastPage::castBrainTier(m_store->profile());
}

void CastPageController::setSoulSheetOpen(bool open)
{
    if (m_soulSheetOpen == open)
        return;
    m_soulSheetOpen = open;
    emit soulSheetOpenChanged();
}

void CastPageController::continueIntro()
{
    if (!m_store)
        return;
    // The store's mark is the one in-place change that publishes once and saves.
    if (m_store->hasProfile())
        m_store->markCastIntroSeen();
    else
        m_store->save();
}
