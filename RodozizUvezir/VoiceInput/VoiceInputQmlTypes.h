#pragma once

// The voice-input folder's view types, for the studio's QML module.
void registerVoiceInputQmlTypes();
