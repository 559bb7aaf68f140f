#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/button_code.h"

namespace zanli {

// A key code the console's input devices send and the button it is.
struct KeyMapping {
  std::uint16_t key;
  ButtonCode button;
};

// One codec control set by number with tinymix, and the values it gets.
struct MixerSetting {
  std::string control;
  std::vector<std::string> values;
};

// One codec control set by name with amixer.
struct NamedMixerSetting {
  std::string name;
  std::string value;
};

// The codec controls of the speaker path.
struct SpeakerMixer {
  // The output attenuation: 0 is loudest. Volumes 1..20 spread over 0..level_span.
  std::string level_control;
  int level_span = 0;
  // What the attenuation is set to at volume 0, beside the mute switch.
  std::string muted_level;
  // The rest of the path, set after the level whenever the speaker is on.
  std::vector<MixerSetting> path_on;
  // Set when a Bluetooth headset took the sound, so the speaker stays quiet.
  std::vector<MixerSetting> path_off;
};

// The microphone controls: the settings by number for tinymix, then the same settings by name
// for amixer; whichever tool and names the firmware has will take.
struct MicrophoneMixer {
  std::vector<MixerSetting> by_number;
  std::vector<NamedMixerSetting> by_name;
};

// Where the firmware keeps things. Absolute paths are read under the sysroot; the names "in the
// temporary folder" are placed there by tmp_path.
struct FirmwarePaths {
  std::string settings_file;      // JSON with the system volume as "vol"
  std::string volume_tool;        // prints the system volume when asked for "vol"
  std::string volume_indicator;   // shows the volume overlay for a value 0..20
  std::string speaker_mute;       // "1" mutes the speaker amplifier, "0" unmutes it
  std::string muted_marker;       // in the temporary folder: left by the firmware's own mute
  std::string bluetooth_address;  // in the temporary folder: the connected headset's address
};

// Everything the app knows about one console, chosen once at start-up.
struct DeviceDescription {
  std::string_view name;
  // The screen size the frame surface starts from; the frame buffer's own resolution replaces
  // it when the device reports one.
  int width = 0;
  int height = 0;
  // Degrees (0, 90, 180 or 270) the picture is turned clockwise on its way to a panel that is
  // mounted sideways or upside down; the app lays itself out for the panel as it is seen.
  int rotation = 0;
  std::vector<KeyMapping> keys;
  // The sound card the mixer tools address.
  std::string mixer_card;
  SpeakerMixer speaker;
  MicrophoneMixer microphone;
  FirmwarePaths firmware;
  // The firmware's own key daemon sets the volume and the speaker level: the app's volume keys
  // and mixer tools are left out. Its firmware paths are then empty.
  bool volume_by_firmware = false;
};

}  // namespace zanli
