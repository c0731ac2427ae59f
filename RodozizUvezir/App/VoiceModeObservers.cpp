/*
 * Listens to every posted notification and turns the toggle and interrupt names into calls on the
 * voice service. Each call runs in a coroutine that is not awaited and holds a guarded pointer, so
 * a service removed meanwhile is skipped.
 */
#include "VoiceModeObservers.h"

#include "Core/QmlEnvironment.h"
#include "App/VoiceModeCommands.h"
#include "Platform/NotificationCenter.h"

namespace {

QCoro::Task<> toggleVoiceLoop(QPointer<VoiceModeService> voiceMode)
{
    // Checked once, before the call is made.
    if (!voiceMode)
        co_return;
    auto toggle = voiceMode->toggle();
    co_await toggle;
}

QCoro::Task<> interruptVoiceLoop(QPointer<VoiceModeService> voiceMode)
{
    if (!voiceMode)
        co_return;
    auto interrupt = voiceMode->interrupt();
    co_await interrupt;
}

} // namespace

VoiceModeObservers::VoiceModeObservers(QObject *parent)
    : QObject(parent)
{
    // Connected to the shared center for this object's whole life, so every posted name reaches
    // onPosted.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, &VoiceModeObservers::onPosted);
}

void VoiceModeObservers::setVoiceMode(VoiceModeService *voiceMode)
{
    if (voiceMode == m_voiceMode)
        return;
    m_voiceMode = voiceMode;
    emit voiceModeChanged();
}

void VoiceModeObservers::componentComplete()
{
    if (!m_voiceMode)
        setVoiceMode(QmlEnvironment::lookup<VoiceModeService>(this, "VoiceModeService"));
}

// Names other than the two voice commands are ignored, and so is any user info.
void VoiceModeObservers::onPosted(const QString &name, const QVariantMap &)
{
    // Started and left to run: the observer never waits for the loop.
    if (name == VoiceModeCommands::dazerorVoiceModeToggle) {
        auto task = toggleVoiceLoop(m_voiceMode);
        Q_UNUSED(task);
    } else if (name == VoiceModeCommands::dazerorVoiceModeInterrupt) {
        auto task = interruptVoiceLoop(m_voiceMode);
        Q_UNUSED(task);
    }
}
