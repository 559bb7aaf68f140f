#include "device/device_profile.h"

#include <cstdlib>

#include "config/overrides.h"
#include "device/consoles.h"
#include "files/files.h"
#include "text/utf8.h"

namespace zanli {

namespace {

bool names_a_brick(std::string_view text) {
  return contains(to_lower(text), "brick");
}

}  // namespace

const DeviceDescription& device_profile_from(const std::optional<std::string>& device_file,
                                             const char* device_env) {
  if (device_file) {
    return names_a_brick(*device_file) ? brick_description() : smart_pro_description();
  }
  if (device_env && is_valid_utf8(device_env) && names_a_brick(device_env)) {
    return brick_description();
  }
  return smart_pro_description();
}

const DeviceDescription& detect_device_profile() {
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
