#pragma once

#include "VoiceInput/VoiceModeService.h"

class ChatViewModel;
class VoiceOutputService;

// The voice loop's view of its partners above the voice-input folder.
namespace VoiceModeLinks {

VoiceLoopOutput output(VoiceOutputService *voiceOutput);
VoiceLoopChat chat(ChatViewModel *chat);
// The routing daemon's classify answer, as the loop asks for it.
VoiceModeService::Classify routerClassify();

} // namespace VoiceModeLinks
