#pragma once

#include <QString>

// The desktop's sound settings, where the user picks and unmutes a microphone.
namespace SoundSettings {

// Opens the sound panel with the settings program of the endpoint table
// (found on PATH unless the entry is a path). The program is a window the
// user works in, so it runs on its own and is never waited for or ended.
// False, with nothing started, when the program is not installed.
bool openInputSettings();

} // namespace SoundSettings
