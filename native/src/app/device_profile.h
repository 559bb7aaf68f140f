#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanli {

// Which handheld the app runs on, decided once at start-up. The size is what the frame surface
// starts from; the device's own resolution replaces it when it reports one.
struct DeviceProfile {
  bool is_brick = false;
  int width = 1280;
  int height = 720;

  bool operator==(const DeviceProfile&) const = default;
};

// The device file's text decides; only when it cannot be read does TRIMUI_DEVICE.
DeviceProfile device_profile_from(const std::optional<std::string>& device_file,
                                  const char* device_env);
// Reads "/etc/trimui_device.txt" (under the sysroot) and TRIMUI_DEVICE.
DeviceProfile detect_device_profile();

// TRIMUI_SIMULATOR "1" or "true" in any letter case forces simulator mode.
bool simulator_forced(const char* simulator_env);
bool simulator_forced();

}  // namespace zanli
