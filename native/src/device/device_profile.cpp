/*
 * Decides which console description the app starts with. startup_device_profile honours
 * ZANLI_CONSOLE only in simulator mode; otherwise detect_device_profile gathers clues from files
 * under the sysroot and from TRIMUI_DEVICE. device_profile_from ranks those clues: the TrimUI
 * device file first, then muOS's board name, then the device tree, then the environment. A clue
 * that cannot be read stays empty and is skipped, and a console that nothing names becomes the
 * Smart Pro.
 */
#include "device/device_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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

// The H700 consoles' names as muOS's board file ("rg35xx-plus", "rgcubexx-h") and the device
// tree's model ("Anbernic RG35XX Plus", "Anbernic RG CubeXX") write them.
bool names_an_h700(std::string_view text) {
  // Dropping spaces, dashes and underscores makes "Anbernic RG CubeXX" become "anbernicrgcubexx",
  // which contains "rgcubexx".
  std::string squeezed;
  for (char c : to_lower(text)) {
    if (c != ' ' && c != '-' && c != '_') squeezed += c;
  }
  for (std::string_view model : {"rg35xx", "rg40xx", "rgcubexx", "rg34xx", "rg28xx"}) {
    if (contains(squeezed, model)) return true;
  }
  return false;
}

// muOS names the TrimUI consoles "tui-brick" and "tui-spoon" (the Smart Pro).
const DeviceDescription* from_muos_board(std::string_view board) {
  if (names_a_brick(board)) return &brick_description();
  // This runs after the Brick test, so "tui-brick" stays a Brick and any other board starting with
  // "tui" is a Smart Pro.
  if (to_lower(trim(board)).starts_with("tui")) return &smart_pro_description();
  if (names_an_h700(board)) return &h700_description();
  return nullptr;
}

// The frame surface's own test for simulator mode: the device cannot be opened for writing.
bool frame_buffer_opens() {
  // The device is opened for reading and writing, so a frame buffer that only opens read-only
  // still means simulator mode.
  const int fd = ::open(sysroot_path("/dev/fb0").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> read_clue(std::string_view path) {
  auto text = read_file(sysroot_path(path));
  if (text && !is_valid_utf8(*text)) {
    // The device tree separates its strings with NUL bytes; anything else is not a name.
    for (char& c : *text) {
      // Bytes of 0x80 and above become '?' while NUL separators stay, so the substring tests still
      // find names like "sun50i-h700".
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
  }
  return text;
}

}  // namespace

const DeviceDescription& device_profile_from(const std::optional<std::string>& device_file,
                                             const char* device_env) {
  if (device_file) {
    // Once the device file can be read, its text alone decides and TRIMUI_DEVICE is not looked at.
    return names_a_brick(*device_file) ? brick_description() : smart_pro_description();
  }
  // A TRIMUI_DEVICE value that is not valid UTF-8 is ignored.
  if (device_env && is_valid_utf8(device_env) && names_a_brick(device_env)) {
    return brick_description();
  }
  return smart_pro_description();
}

const DeviceDescription& device_profile_from(const DeviceClues& clues) {
  if (clues.trimui_device_file) {
    return device_profile_from(clues.trimui_device_file, clues.trimui_device_env);
  }
  if (clues.muos_board) {
    if (const DeviceDescription* device = from_muos_board(*clues.muos_board)) return *device;
  }
  const bool h700_tree =
      (clues.device_tree_compatible && contains(*clues.device_tree_compatible, "sun50i-h700")) ||
      (clues.device_tree_model && names_an_h700(*clues.device_tree_model));
  if (h700_tree) return h700_description();
  // Without a file, TRIMUI_DEVICE naming a Brick is the last clue; anything else is a Smart Pro.
  return device_profile_from(std::nullopt, clues.trimui_device_env);
}

const DeviceDescription& detect_device_profile() {
  DeviceClues clues;
  clues.trimui_device_file = read_file(sysroot_path("/etc/trimui_device.txt"));
  clues.muos_board = read_clue("/opt/muos/device/config/board/name");
  clues.device_tree_model = read_clue("/proc/device-tree/model");
  clues.device_tree_compatible = read_clue("/proc/device-tree/compatible");
  clues.trimui_device_env = std::getenv("TRIMUI_DEVICE");
  return device_profile_from(clues);
}

const DeviceDescription& startup_device_profile() {
  const std::string& name = overrides().console;
  const bool simulator = simulator_forced() || !frame_buffer_opens();
  // On a real device, or with no name given, the override is not used.
  if (!simulator || name.empty()) return detect_device_profile();
  if (const DeviceDescription* device = description_by_name(name)) return *device;
  std::printf("[Native] ZANLI_CONSOLE=%s names no console (brick, smartpro, h700); detecting it.\n",
              is_valid_utf8(name) ? name.c_str() : "?");
  std::fflush(stdout);
  return detect_device_profile();
}

bool simulator_forced(const char* simulator_env) {
  if (!simulator_env) return false;
  const std::string_view value = simulator_env;
  // "1" must match exactly, while "true" may be in any letter case.
  return value == "1" || (is_valid_utf8(value) && to_lower(value) == "true");
}

bool simulator_forced() {
  return simulator_forced(std::getenv("TRIMUI_SIMULATOR"));
}

}  // namespace zanli
