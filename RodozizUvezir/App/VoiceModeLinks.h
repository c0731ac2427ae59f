#pragma once

#include "VoiceInput/VoiceModeService.h"

class ChatViewModel;
class ProfileStore;
class VoiceOutputService;

// The voice loop's view of its partners above the voice-input folder.
namespace VoiceModeLinks {

VoiceLoopOutput output(VoiceOutputService *voiceOutput);
VoiceLoopChat chat(ChatViewModel *chat);
// The routing daemon's classify answer, as the loop asks for it.
VoiceModeService::Classify routerClassify();

// Hands the loop the profile's continuous mode and silence threshold now and
// whenever either of them changes in the profile, wherever it was changed.
// Other profile changes leave the loop alone, so a mode picked in the chat
// header holds until the profile's own setting changes.
void followVoiceSettings(VoiceModeService *voiceMode, ProfileStore *profileStore);

} // namespace VoiceModeLinks
