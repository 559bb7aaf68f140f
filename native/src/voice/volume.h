#pragma once

#include <string>

namespace zanli {

// The firmware's volume is a step from 0 to 20.
inline constexpr int MAX_SYSTEM_VOLUME = 20;
// Used when neither the firmware's settings nor its tool tell the volume.
inline constexpr int DEFAULT_SYSTEM_VOLUME = 10;

// The firmware's "vol" (capped at 20), else what systemval prints, else 10.
int read_system_volume();
// The codec's output attenuation for a volume of 1..20: lower is louder.
int speaker_level(int volume);
// The shell scripts apply_speaker_volume runs: unmute and set the level, or mute at volume 0.
std::string speaker_volume_script(int volume);
// Sets the speaker's mixer controls from the current system volume. Both do nothing where the
// firmware keeps the volume (volume_left_to_firmware).
void apply_speaker_volume();
// VolumeUp (+1) and VolumeDown (-1): store the new value in the firmware's settings, show its
// indicator and apply it.
void change_volume(int step);

// Removes what a volume change cut off mid-write left beside the firmware's settings file
// (temporary copies older than a minute; a younger one may be a change under way).
void remove_system_json_leftovers();

}  // namespace zanli
