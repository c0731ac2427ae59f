/*
 * Turns the two notifications into opening their flags, and emits a change signal only when a flag
 * actually flips.
 */
#include "ContentViewState.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

ContentViewState::ContentViewState(QObject *parent) : QObject(parent)
{
    auto &centre = NotificationCenter::shared();
    centre.addObserver(NotificationNames::dazerorReopenSetup, this,
                       [this](const QVariantMap &) { setSetupDrawerOpen(true); });
    centre.addObserver(NotificationNames::dazerorOpenOBrain, this,
                       [this](const QVariantMap &) { setBrainOverlayOpen(true); });
}

void ContentViewState::setSetupDrawerOpen(bool open)
{
    // Returning early means that repeated reopen notifications, or writing the current value, emit
    // nothing, so bindings see a single change.
    if (m_setupDrawerOpen == open)
        return;
    m_setupDrawerOpen = open;
    emit setupDrawerOpenChanged();
}

void ContentViewState::setBrainOverlayOpen(bool open)
{
    if (m_brainOverlayOpen == open)
        return;
    m_brainOverlayOpen = open;
    emit brainOverlayOpenChanged();
}
