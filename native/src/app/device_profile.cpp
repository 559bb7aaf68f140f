/*
 * Decides the device profile and simulator mode from a device file and environment variables,
 * lowercasing both before matching.
 */
#include "app/device_profile.h"

#include <cstdlib>

#include "config/overrides.h"
#include "files/files.h"
#include "text/utf8.h"

namespace zanli {

namespace {

// Anything that does not name a brick gets the 1280x720 profile.
constexpr DeviceProfile BRICK{true, 1024, 768};
constexpr DeviceProfile SMART_PRO{false, 1280, 720};

bool names_a_brick(std::string_view text) {
  return contains(to_lower(text), "brick");
}

}  // namespace

DeviceProfile device_profile_from(const std::optional<std::string>& device_file,
                                  const char* device_env) {
  if (device_file) return names_a_brick(*device_file) ? BRICK : SMART_PRO;
  // An environment value that is not valid UTF-8 is ignored and falls to the default; a readable
  // file without "brick" never consults the variable.
  if (device_env && is_valid_utf8(device_env) && names_a_brick(device_env)) return BRICK;
  return SMART_PRO;
}

DeviceProfile detect_device_profile() {
  return device_profile_from(read_file(sysroot_path("/etc/trimui_device.txt")),
                             std::getenv("TRIMUI_DEVICE"));
}

bool simulator_forced(const char* simulator_env) {
  if (!simulator_env) return false;
  const std::string_view value = simulator_env;
  return value == "1" || (is_valid_utf8(value) && to_lower(value) == "true");
}

bool simulator_forced() {
  return simulator_forced(std::getenv("TRIMUI_SIMULATOR"));
}

}  // namespace zanli
