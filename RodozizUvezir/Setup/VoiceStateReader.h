#pragma once

#include "Core/Profile.h"
#include "Core/ProfileStore.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QObject>
#include <QPointer>

#include <optional>

// What the page's voice models read: the profile and the voice output, both
// owned by the application. It says when either changes, so a model only
// maps those two signals onto its own.
class VoiceStateReader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setProfileStore(ProfileStore *store);
    void setVoiceOutput(VoiceOutputService *voiceOutput);

signals:
    void profileChanged();
    // A key on file, the premium voice, the tier label or the Personal Voice changed.
    void voiceOutputChanged();

protected:
    // None without a store or a loaded profile.
    const std::optional<Profile> &profile() const;
    ProfileStore *profileStore() const;
    VoiceOutputService *voiceOutput() const;

private:
    QPointer<ProfileStore> m_profileStore;
    QPointer<VoiceOutputService> m_voiceOutput;
};
