/*
 * Gathers the brain overlay's inputs from the profile store, the chat and the scan service. relink
 * connects their change signals to recompute, which rebuilds the fleet JSON, the thinking flag and
 * the thoughts JSON and then emits changed. Services assigned from QML take precedence;
 * componentComplete looks up only those still unset. rescan runs the scan service's coroutine and
 * records the resulting snapshot in the profile store.
 */
#include "OpenBrainModel.h"

#include "BrainViews/ThoughtFragmentBridge.h"
#include "Chat/ChatViewModel.h"
#include "Core/FleetSnapshot.h"
#include "Core/Profile.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Fleet/FleetScanService.h"

#include <QCoro/QCoroTask>

OpenBrainModel::OpenBrainModel(QObject *parent)
    : QObject(parent)
{
}

void OpenBrainModel::componentComplete()
{
    // This runs after QML has assigned properties, so only services still unset are looked up.
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_fleetScan)
        setFleetScan(QmlEnvironment::lookup<FleetScanService>(this, "FleetScanService"));
}

void OpenBrainModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    m_profileStore = store;
    relink();
}

void OpenBrainModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    relink();
}

void OpenBrainModel::setFleetScan(FleetScanService *scan)
{
    if (m_fleetScan == scan)
        return;
    m_fleetScan = scan;
    relink();
    // canRescan depends on m_fleetScan, so it is re-announced here as well.
    emit rescanningChanged();
}

void OpenBrainModel::relink()
{
    // Every link is dropped and rebuilt on each service change, so a replaced service no longer
    // triggers recompute.
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (m_profileStore)
        m_links << connect(m_profileStore, &ProfileStore::profileChanged, this, &OpenBrainModel::recompute);
    if (m_chat) {
        m_links << connect(m_chat, &ChatViewModel::messagesChanged, this, &OpenBrainModel::recompute)
                << connect(m_chat, &ChatViewModel::isSendingChanged, this, &OpenBrainModel::recompute);
    }
    if (m_fleetScan)
        m_links << connect(m_fleetScan, &FleetScanService::lastSnapshotChanged, this, &OpenBrainModel::recompute);
    emit servicesChanged();
    recompute();
}

QString OpenBrainModel::fleetJSON(const ProfileStore *store, const FleetScanService *scan)
{
    // The profile's snapshot is preferred, then the scan service's last snapshot, then the empty
    // snapshot.
    if (store && store->profile() && store->profile()->fleetSnapshot)
        return store->profile()->fleetSnapshot->bridgeJSON();
    if (scan && scan->lastSnapshot())
        return scan->lastSnapshot()->bridgeJSON();
    return FleetSnapshot::empty().bridgeJSON();
}

void OpenBrainModel::recompute()
{
    m_fleetJSON = fleetJSON(m_profileStore, m_fleetScan);
    // Without a chat the model reports not thinking and "[]" thoughts.
    m_thinking = m_chat && m_chat->isSending();
    m_thoughtsJSON = m_chat ? ThoughtFragmentBridge::json(m_chat->messages()) : QStringLiteral("[]");
    emit changed();
}

void OpenBrainModel::setBrainLoadError(const QString &error)
{
    if (m_brainLoadError == error)
        return;
    m_brainLoadError = error;
    emit brainLoadErrorChanged();
}

void OpenBrainModel::setRescanning(bool rescanning)
{
    if (m_rescanning == rescanning)
        return;
    m_rescanning = rescanning;
    emit rescanningChanged();
}

void OpenBrainModel::rescan()
{
    // Refused when there is no scan service or a scan is already running.
    if (!canRescan())
        return;
    setRescanning(true);
    // rescanning stays true until the snapshot arrives. The profile store is held in a QPointer
    // and may be gone by then, hence the check.
    QCoro::connect(m_fleetScan->scan(), this, [this](const FleetSnapshot &snapshot) {
        if (m_profileStore)
            m_profileStore->recordFleetScan(snapshot);
        setRescanning(false);
    });
}
