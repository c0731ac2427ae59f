#include "VoiceQualityModel.h"

#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

VoiceQualityModel::VoiceQualityModel(QObject *parent) : QObject(parent)
{
    connect(this, &VoiceQualityModel::voiceOutputChanged, this, &VoiceQualityModel::personalVoiceChanged);
}

void VoiceQualityModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    if (m_profileStore)
        m_profileStore->disconnect(this);
    m_profileStore = store;
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &VoiceQualityModel::personalVoiceChanged);
    emit personalVoiceChanged();
}

void VoiceQualityModel::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    if (m_voiceOutput)
        m_voiceOutput->disconnect(this);
    m_voiceOutput = voiceOutput;
    if (voiceOutput) {
        for (auto changed : {&VoiceOutputService::activeTierLabelChanged, &VoiceOutputService::hasFrontierVoiceChanged,
                             &VoiceOutputService::personalVoiceDisplayNameChanged})
            connect(voiceOutput, changed, this, &VoiceQualityModel::voiceOutputChanged);
    }
    emit voiceOutputChanged();
}

QString VoiceQualityModel::currentTierLine() const
{
    return QStringLiteral("Currently: ") + (m_voiceOutput ? m_voiceOutput->activeTierLabel() : QString());
}

bool VoiceQualityModel::openAIKeyOnFile() const
{
    return m_voiceOutput && m_voiceOutput->hasFrontierVoice();
}

QString VoiceQualityModel::personalVoiceBlurb() const
{
    if (m_voiceOutput && !m_voiceOutput->personalVoiceSupported())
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
    if (enabled)
        return {PersonalVoiceState::active, QStringLiteral("green"), QStringLiteral("Active · ") + *displayName,
                QStringLiteral("success"), QStringLiteral("Disable")};
    return {PersonalVoiceState::available, QStringLiteral("orange"), QStringLiteral("Available · ") + *displayName,
            QStringLiteral("warning"), QStringLiteral("Enable")};
}

VoiceQualityModel::PersonalVoiceRow VoiceQualityModel::currentPersonalVoiceRow() const
{
    const bool enabled = m_profileStore && m_profileStore->profile() && m_profileStore->profile()->personalVoiceEnabled;
    return personalVoiceRow(m_voiceOutput ? m_voiceOutput->personalVoiceDisplayName() : std::optional<QString>(), enabled);
}

QString VoiceQualityModel::personalVoiceState() const
{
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
    if (m_profileStore)
        m_profileStore->setPersonalVoiceEnabled(false);
}
