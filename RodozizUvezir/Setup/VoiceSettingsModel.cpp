/*
 * Exposes the privacy card's voice switches, silence threshold, tier line and cloud voice picker.
 * Every call reads the base's profile and voice output afresh and leaves the rules to the
 * VoiceRows functions. The constructor chains signals: profile changes raise settingsChanged and
 * voice output changes raise tierChanged. Both of those then raise pickerChanged, because the
 * picker's options follow the tier flags while its mark follows the stored voice. Writes go
 * straight to the ProfileStore and are dropped when there is none. pickVoice also calls the
 * injected refresh callback after storing.
 */
#include "VoiceSettingsModel.h"

#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

VoiceSettingsModel::VoiceSettingsModel(std::function<void()> refreshVoicePick, QObject *parent)
    : VoiceStateReader(parent)
    , m_refreshVoicePick(std::move(refreshVoicePick))
{
    // Slots run in connection order, so one profile change emits settingsChanged first and then,
    // through the connection below, pickerChanged.
    connect(this, &VoiceStateReader::profileChanged, this, &VoiceSettingsModel::settingsChanged);
    connect(this, &VoiceStateReader::voiceOutputChanged, this, &VoiceSettingsModel::tierChanged);
    // The picker stands on a profile value and shows by the voice output's keys.
    connect(this, &VoiceSettingsModel::settingsChanged, this, &VoiceSettingsModel::pickerChanged);
    connect(this, &VoiceSettingsModel::tierChanged, this, &VoiceSettingsModel::pickerChanged);
}

// ---- Switches and the threshold -----------------------------------------------
// Without a profile each row shows what a new user would meet: playback and
// auto-speech on, voice mode off.

bool VoiceSettingsModel::voiceGuidance() const
{
    // A missing store or profile reads as on; only a loaded profile can turn this off.
    return !profile() || profile()->voiceGuidance;
}

bool VoiceSettingsModel::autoSpeakAgentMessages() const
{
    return !profile() || profile()->autoSpeakAgentMessages;
}

bool VoiceSettingsModel::voiceModeEnabled() const
{
    // Off unless a loaded profile sets it, and voiceModeContinuous below follows the same rule.
    return profile() && profile()->voiceModeEnabled;
}

bool VoiceSettingsModel::voiceModeContinuous() const
{
    return profile() && profile()->voiceModeContinuous;
}

double VoiceSettingsModel::voiceModeSilenceThreshold() const
{
    // A default-constructed Profile supplies the fallback, so without a profile the label and the
    // raise/lower checks use Profile's own default.
    return profile() ? profile()->voiceModeSilenceThreshold : Profile().voiceModeSilenceThreshold;
}

// Each setter stores nothing while no profile is loaded.
void VoiceSettingsModel::setVoiceGuidance(bool on)
{
    if (ProfileStore *store = profileStore())
        store->setVoiceGuidance(on);
}

void VoiceSettingsModel::setAutoSpeakAgentMessages(bool on)
{
    if (ProfileStore *store = profileStore())
        store->setAutoSpeakAgentMessages(on);
}

void VoiceSettingsModel::setVoiceModeEnabled(bool on)
{
    if (ProfileStore *store = profileStore())
        store->setVoiceModeEnabled(on);
}

void VoiceSettingsModel::setVoiceModeContinuous(bool on)
{
    if (ProfileStore *store = profileStore())
        store->setVoiceModeContinuous(on);
}

void VoiceSettingsModel::stepSilenceThreshold(int direction)
{
    // Steps from the value shown, which is the Profile default when none is loaded, although the
    // store then does nothing; e.g. stored 2.0 with +1 sends about 2.1.
    if (ProfileStore *store = profileStore())
        store->setVoiceModeSilenceThreshold(VoiceRows::steppedThreshold(voiceModeSilenceThreshold(), direction));
}

// ---- The tier line and the picker ---------------------------------------------

VoiceSettingsModel::Flags VoiceSettingsModel::flags() const
{
    // No voice output gives all three flags false, which maps to the info.circle look, the full
    // hint and an empty picker.
    const VoiceOutputService *voice = voiceOutput();
    if (!voice)
        return {};
    return {voice->hasElevenLabsVoice(), voice->hasFrontierVoice(), voice->hasPremiumVoice()};
}

VoiceRows::TierLook VoiceSettingsModel::look() const
{
    const Flags now = flags();
    return VoiceRows::tierLook(now.elevenLabs, now.openAI, now.premium);
}

QString VoiceSettingsModel::tierLine() const
{
    // As in the quality section, a missing voice output leaves only the prefix.
    return QStringLiteral("Voice: ") + (voiceOutput() ? voiceOutput()->activeTierLabel() : QString());
}

QString VoiceSettingsModel::hintLine() const
{
    const Flags now = flags();
    // The elevenLabs tier has no hint, and its nullopt becomes an empty string for QML.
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
    // Only the texts reach QML; pickVoice rebuilds the ids from the picker as it is then, so a
    // returned index lines up only if the flags have not changed in between.
    for (const VoiceRows::VoiceOption &option : VoiceRows::options(picker()))
        texts.append(option.text);
    return texts;
}

int VoiceSettingsModel::pickerMarkedIndex() const
{
    const VoiceRows::Picker shown = picker();
    // The same picker feeds both calls, so the default voice resolves against its own list; with
    // no cloud key both are empty and the mark is -1.
    return VoiceRows::markedIndex(shown, VoiceRows::selectedVoice(shown, profile()));
}

void VoiceSettingsModel::pickVoice(int index)
{
    const VoiceRows::Picker shown = picker();
    const QList<VoiceRows::VoiceOption> offered = VoiceRows::options(shown);
    // Any out-of-range index, including every index when the picker is none and the list is empty,
    // returns before anything is stored or refreshed.
    if (index < 0 || index >= offered.size())
        return;
    if (ProfileStore *store = profileStore()) {
        // A non-elevenLabs picker here can only be openAI, since none was already turned away by
        // the empty list.
        if (shown == VoiceRows::Picker::elevenLabs)
            store->setElevenLabsVoiceId(offered.at(index).id);
        else
            store->setOpenAIVoiceId(offered.at(index).id);
    }
    // The refresh runs even without a store; an empty std::function is skipped.
    if (m_refreshVoicePick)
        m_refreshVoicePick();
    // Without a profile nothing changed, and the menu goes back to the stored voice.
    emit pickerChanged();
}
