#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "device/device_description.h"

namespace zanli {

// The mixer and the firmware's volume tools run on the run loop (dictation start, volume keys,
// start-up). One action waits at most this long for all of its tools together: a tool that
// hangs is killed then and the tools after it are skipped, so the app goes on taking commands.
inline constexpr std::chrono::milliseconds MIXER_TIME_LIMIT{2000};

// The moment an action that starts now must be done with its tools.
inline std::chrono::steady_clock::time_point mixer_deadline() {
  return std::chrono::steady_clock::now() + MIXER_TIME_LIMIT;
}

// tinymix's arguments that set one numbered control of the card: -D 0 set 3 19.
std::vector<std::string> tinymix_args(const std::string& card, const MixerSetting& setting);
// The same as one shell command: "tinymix -D 0 set 3 19". Control numbers and values are
// plain numbers, so no word needs quoting.
std::string tinymix_command(const std::string& card, const MixerSetting& setting);
// amixer's arguments that set one named control: sset "ADC volume" 200.
std::vector<std::string> amixer_args(const NamedMixerSetting& setting);

}  // namespace zanli
