#pragma once

#include "SystemVoices.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The user's own synthesized voice, where the platform has one. Linux has
// none, so the platform default answers "unsupported" and finds no voice;
// tests install one that plays an authorized voice.
class PersonalVoiceProvider
{
public:
    enum class Authorization { NotDetermined, Denied, Unsupported, Authorized };

    virtual ~PersonalVoiceProvider() = default;
    // May show the system's consent prompt.
    virtual QCoro::Task<Authorization> requestAuthorization() = 0;
    // The first Personal Voice in the system's listing order.
    virtual std::optional<SystemVoice> personalVoice() = 0;
    // Whether the platform has Personal Voice at all, known without asking.
    virtual bool isSupported() const { return true; }

    static std::shared_ptr<PersonalVoiceProvider> platformDefault();
};
