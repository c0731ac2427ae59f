/*
 * Holds guarded pointers to the profile store and the voice output and forwards their change
 * signals as profileChanged and voiceOutputChanged. Each setter drops the old object's connections
 * to this reader, wires the new one and always emits once, so subclasses re-read.
 */
#include "VoiceStateReader.h"

#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

void VoiceStateReader::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    // disconnect(this) removes every connection from the old store to this reader, not only the
    // one made here.
    if (m_profileStore)
        m_profileStore->disconnect(this);
    m_profileStore = store;
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &VoiceStateReader::profileChanged);
    emit profileChanged();
}

void VoiceStateReader::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    if (m_voiceOutput)
        m_voiceOutput->disconnect(this);
    m_voiceOutput = voiceOutput;
    if (voiceOutput) {
        // Five service signals collapse into one voiceOutputChanged, so a subclass cannot tell
        // which one fired.
        for (auto changed : {&VoiceOutputService::hasElevenLabsVoiceChanged, &VoiceOutputService::hasFrontierVoiceChanged,
                             &VoiceOutputService::hasPremiumVoiceChanged, &VoiceOutputService::activeTierLabelChanged,
                             &VoiceOutputService::personalVoiceDisplayNameChanged})
            connect(voiceOutput, changed, this, &VoiceStateReader::voiceOutputChanged);
    }
    emit voiceOutputChanged();
}

ProfileStore *VoiceStateReader::profileStore() const { return m_profileStore; }

VoiceOutputService *VoiceStateReader::voiceOutput() const { return m_voiceOutput; }

const std::optional<Profile> &VoiceStateReader::profile() const
{
    // A function-local static empty optional gives a stable reference to return when no store is
    // set.
    static const std::optional<Profile> none;
    return m_profileStore ? m_profileStore->profile() : none;
}
