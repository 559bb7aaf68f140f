#pragma once

#include <string>
#include <vector>

#include "device/device_description.h"

namespace zanli {

// The facts both TrimUI consoles share: the same buttons, the same audio codec and the same
// firmware. A console that differs puts its own part in its description instead.
std::vector<KeyMapping> trimui_keys();
std::string trimui_mixer_card();
SpeakerMixer trimui_speaker_mixer();
MicrophoneMixer trimui_microphone_mixer();
FirmwarePaths trimui_firmware_paths();

}  // namespace zanli
