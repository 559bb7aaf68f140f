#pragma once

#include <string_view>

#include "device/device_description.h"

namespace zanli {

// A TrimUI console of the given name and screen size: the buttons, the audio codec and the
// firmware are the same on both consoles. A console that differs replaces that part of the
// returned description in its own file.
DeviceDescription trimui_console(std::string_view name, int width, int height);

}  // namespace zanli
