/*
 * Turns the voice output's state and the profile's Personal Voice flag into the strings and
 * palette roles the voice quality section binds to. Every getter reads live through the base's
 * profile() and voiceOutput(), so nothing is cached. The constructor only maps the base's two
 * change signals onto tierChanged and personalVoiceChanged so that bindings re-read. Each Personal
 * Voice field getter rebuilds the whole row through currentPersonalVoiceRow and the static
 * personalVoiceRow. disablePersonalVoice writes back only through the profile store.
 */
#include "VoiceQualityModel.h"

#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

VoiceQualityModel::VoiceQualityModel(QObject *parent) : VoiceStateReader(parent)
{
    // Every tier-bound property, personalVoiceBlurb included, notifies on tierChanged, so swapping
    // the voice output or any change it forwards refreshes them all.
    connect(this, &VoiceStateReader::voiceOutputChanged, this, &VoiceQualityModel::tierChanged);
    // The row stands on the published name and the profile's flag.
    connect(this, &VoiceStateReader::profileChanged, this, &VoiceQualityModel::personalVoiceChanged);
    connect(this, &VoiceStateReader::voiceOutputChanged, this, &VoiceQualityModel::personalVoiceChanged);
}

QString VoiceQualityModel::currentTierLine() const
{
    // With no voice output attached, the prefix still shows and is followed by an empty label.
    return QStringLiteral("Currently: ") + (voiceOutput() ? voiceOutput()->activeTierLabel() : QString());
}

bool VoiceQualityModel::openAIKeyOnFile() const
{
    // False both when no voice output is attached and when it reports no frontier voice; the six
    // openAI* getters in the header all branch on this one value.
    return voiceOutput() && voiceOutput()->hasFrontierVoice();
}

QString VoiceQualityModel::personalVoiceBlurb() const
{
    // The unsupported text shows only when a voice output exists and says no; with none attached,
    // the trained-voice text is shown.
    if (voiceOutput() && !voiceOutput()->personalVoiceSupported())
        return QStringLiteral("Personal Voice is not available on Linux.");
    return QStringLiteral("Use the voice you trained in System Settings → Accessibility → Personal Voice — free, "
                          "on-device, your actual voice.");
}

VoiceQualityModel::PersonalVoiceRow VoiceQualityModel::personalVoiceRow(const std::optional<QString> &displayName,
                                                                        bool enabled)
{
    // The none row would lead to the system's Personal Voice settings, which
    // this platform does not have: it offers no button.
    if (!displayName)
        return {PersonalVoiceState::none, QStringLiteral("red"), QStringLiteral("No trained Personal Voice detected"),
                QStringLiteral("textSecondary"), QString()};
    // With a name present, the profile flag picks the row; e.g. name "Home" with enabled false
    // gives the orange "Available · Home" row with an "Enable" button.
    if (enabled)
        return {PersonalVoiceState::active, QStringLiteral("green"), QStringLiteral("Active · ") + *displayName,
                QStringLiteral("success"), QStringLiteral("Disable")};
    return {PersonalVoiceState::available, QStringLiteral("orange"), QStringLiteral("Available · ") + *displayName,
            QStringLiteral("warning"), QStringLiteral("Enable")};
}

VoiceQualityModel::PersonalVoiceRow VoiceQualityModel::currentPersonalVoiceRow() const
{
    // A missing store or an unloaded profile counts as not enabled.
    const bool enabled = profile() && profile()->personalVoiceEnabled;
    // An absent voice output passes an empty optional, which makes the row none whatever the flag
    // says.
    return personalVoiceRow(voiceOutput() ? voiceOutput()->personalVoiceDisplayName() : std::optional<QString>(), enabled);
}

QString VoiceQualityModel::personalVoiceState() const
{
    // There is no default case: none breaks out to the shared return, which also covers any value
    // outside the three.
    switch (currentPersonalVoiceRow().state) {
    case PersonalVoiceState::active:
        return QStringLiteral("active");
    case PersonalVoiceState::available:
        return QStringLiteral("available");
    case PersonalVoiceState::none:
        break;
    }
    return QStringLiteral("none");
}

void VoiceQualityModel::disablePersonalVoice()
{
    // Without a store the call does nothing.
    if (ProfileStore *store = profileStore())
        store->setPersonalVoiceEnabled(false);
}
