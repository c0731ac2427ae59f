#include "VoiceSettingsModel.h"

#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

VoiceSettingsModel::VoiceSettingsModel(std::function<void()> refreshVoicePick, QObject *parent)
    : QObject(parent)
    , m_refreshVoicePick(std::move(refreshVoicePick))
{
    // The picker stands on a profile value and shows by the voice output's keys.
    connect(this, &VoiceSettingsModel::settingsChanged, this, &VoiceSettingsModel::pickerChanged);
    connect(this, &VoiceSettingsModel::tierChanged, this, &VoiceSettingsModel::pickerChanged);
}

void VoiceSettingsModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    if (m_profileStore)
        m_profileStore->disconnect(this);
    m_profileStore = store;
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &VoiceSettingsModel::settingsChanged);
    emit settingsChanged();
}

void VoiceSettingsModel::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    if (m_voiceOutput)
        m_voiceOutput->disconnect(this);
    m_voiceOutput = voiceOutput;
    if (voiceOutput) {
        for (auto changed : {&VoiceOutputService::hasElevenLabsVoiceChanged, &VoiceOutputService::hasFrontierVoiceChanged,
                             &VoiceOutputService::hasPremiumVoiceChanged, &VoiceOutputService::activeTierLabelChanged})
            connect(voiceOutput, changed, this, &VoiceSettingsModel::tierChanged);
    }
    emit tierChanged();
}

// ---- Switches and the threshold -----------------------------------------------
// Without a profile each row shows what a new user would meet: playback and
// auto-speech on, voice mode off.

bool VoiceSettingsModel::voiceGuidance() const
{
    return !m_profileStore || !m_profileStore->profile() || m_profileStore->profile()->voiceGuidance;
}

bool VoiceSettingsModel::autoSpeakAgentMessages() const
{
    return !m_profileStore || !m_profileStore->profile() || m_profileStore->profile()->autoSpeakAgentMessages;
}

bool VoiceSettingsModel::voiceModeEnabled() const
{
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->voiceModeEnabled;
}

bool VoiceSettingsModel::voiceModeContinuous() const
{
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->voiceModeContinuous;
}

double VoiceSettingsModel::voiceModeSilenceThreshold() const
{
    return m_profileStore && m_profileStore->profile() ? m_profileStore->profile()->voiceModeSilenceThreshold
                                                       : Profile().voiceModeSilenceThreshold;
}

void VoiceSettingsModel::setVoiceGuidance(bool on)
{
    if (m_profileStore)
        m_profileStore->setVoiceGuidance(on);
}

void VoiceSettingsModel::setAutoSpeakAgentMessages(bool on)
{
    if (m_profileStore)
        m_profileStore->setAutoSpeakAgentMessages(on);
}

void VoiceSettingsModel::setVoiceModeEnabled(bool on)
{
    if (m_profileStore)
        m_profileStore->setVoiceModeEnabled(on);
}

void VoiceSettingsModel::setVoiceModeContinuous(bool on)
{
    if (m_profileStore)
        m_profileStore->setVoiceModeContinuous(on);
}

void VoiceSettingsModel::stepSilenceThreshold(int direction)
{
    if (m_profileStore)
        m_profileStore->setVoiceModeSilenceThreshold(
            VoiceRows::steppedThreshold(voiceModeSilenceThreshold(), direction));
}

// ---- The tier line and the picker ---------------------------------------------

VoiceSettingsModel::Flags VoiceSettingsModel::flags() const
{
    if (!m_voiceOutput)
        return {};
    return {m_voiceOutput->hasElevenLabsVoice(), m_voiceOutput->hasFrontierVoice(), m_voiceOutput->hasPremiumVoice()};
}

VoiceRows::TierLook VoiceSettingsModel::look() const
{
    const Flags now = flags();
    return VoiceRows::tierLook(now.elevenLabs, now.openAI, now.premium);
}

QString VoiceSettingsModel::tierLine() const
{
    return QStringLiteral("Voice: ") + (m_voiceOutput ? m_voiceOutput->activeTierLabel() : QString());
}

QString VoiceSettingsModel::hintLine() const
{
    const Flags now = flags();
    return VoiceRows::hintLine(now.elevenLabs, now.openAI, now.premium).value_or(QString());
}

VoiceRows::Picker VoiceSettingsModel::picker() const
{
    const Flags now = flags();
    return VoiceRows::pickerFor(now.elevenLabs, now.openAI);
}

QStringList VoiceSettingsModel::pickerOptions() const
{
    QStringList texts;
    for (const VoiceRows::VoiceOption &option : VoiceRows::options(picker()))
        texts.append(option.text);
    return texts;
}

int VoiceSettingsModel::pickerMarkedIndex() const
{
    const VoiceRows::Picker shown = picker();
    static const std::optional<Profile> noProfile;
    return VoiceRows::markedIndex(
        shown, VoiceRows::selectedVoice(shown, m_profileStore ? m_profileStore->profile() : noProfile));
}

void VoiceSettingsModel::pickVoice(int index)
{
    const VoiceRows::Picker shown = picker();
    const QList<VoiceRows::VoiceOption> offered = VoiceRows::options(shown);
    if (index < 0 || index >= offered.size())
        return;
    if (m_profileStore) {
        if (shown == VoiceRows::Picker::elevenLabs)
            m_profileStore->setElevenLabsVoiceId(offered.at(index).id);
        else
            m_profileStore->setOpenAIVoiceId(offered.at(index).id);
    }
    if (m_refreshVoicePick)
        m_refreshVoicePick();
    // Without a profile nothing changed, and the menu goes back to the stored voice.
    emit pickerChanged();
}
