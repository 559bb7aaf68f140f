#pragma once

#include <optional>
#include <string>

#include "device/device_description.h"

namespace zanli {

// Which console the app runs on, decided once at start-up: the device file's text decides; only
// when it cannot be read does TRIMUI_DEVICE. Anything that does not name a Brick is a Smart Pro.
const DeviceDescription& device_profile_from(const std::optional<std::string>& device_file,
                                             const char* device_env);
// Reads "/etc/trimui_device.txt" (under the sysroot) and TRIMUI_DEVICE.
const DeviceDescription& detect_device_profile();

// TRIMUI_SIMULATOR "1" or "true" in any letter case forces simulator mode.
bool simulator_forced(const char* simulator_env);
bool simulator_forced();

}  // namespace zanli
