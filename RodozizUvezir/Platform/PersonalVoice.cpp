/*
 * Linux's Personal Voice provider: it reports the feature as unsupported, answers authorization
 * with Unsupported without prompting, and finds no voice.
 */
#include "PersonalVoice.h"

namespace {

class UnsupportedPersonalVoice : public PersonalVoiceProvider
{
public:
    QCoro::Task<Authorization> requestAuthorization() override { co_return Authorization::Unsupported; }
    std::optional<SystemVoice> personalVoice() override { return std::nullopt; }
    bool isSupported() const override { return false; }
};

} // namespace

std::shared_ptr<PersonalVoiceProvider> PersonalVoiceProvider::platformDefault()
{
    return std::make_shared<UnsupportedPersonalVoice>();
}
