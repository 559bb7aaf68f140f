#pragma once

#include <string>
#include <vector>

#include "device/device_description.h"

namespace zanli {

// tinymix's arguments that set one numbered control of the card: -D 0 set 3 19.
std::vector<std::string> tinymix_args(const std::string& card, const MixerSetting& setting);
// The same as one shell command: "tinymix -D 0 set 3 19". Control numbers and values are
// plain numbers, so no word needs quoting.
std::string tinymix_command(const std::string& card, const MixerSetting& setting);
// amixer's arguments that set one named control: sset "ADC volume" 200.
std::vector<std::string> amixer_args(const NamedMixerSetting& setting);

}  // namespace zanli
