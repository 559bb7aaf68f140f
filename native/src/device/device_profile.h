#pragma once

#include <optional>
#include <string>

#include "device/device_description.h"

namespace zanli {

// Which console the app runs on, decided once at start-up: the device file's text decides; only
// when it cannot be read does TRIMUI_DEVICE. Anything that does not name a Brick is a Smart Pro.
const DeviceDescription& device_profile_from(const std::optional<std::string>& device_file,
                                             const char* device_env);

// What a device says about itself; each file's text, or nothing when it cannot be read.
struct DeviceClues {
  std::optional<std::string> trimui_device_file;      // /etc/trimui_device.txt
  std::optional<std::string> muos_board;              // muOS's device file: its board's name
  std::optional<std::string> device_tree_model;       // the kernel's device tree: model
  std::optional<std::string> device_tree_compatible;  // ...and its compatible list
  const char* trimui_device_env = nullptr;            // TRIMUI_DEVICE
};

// The TrimUI device file decides as above; without it, muOS's board name, then the device tree
// name an H700 console (or a TrimUI one); last, TRIMUI_DEVICE as above.
const DeviceDescription& device_profile_from(const DeviceClues& clues);
// Reads the clues' files (under the sysroot) and TRIMUI_DEVICE.
const DeviceDescription& detect_device_profile();

// The console the app starts as. In simulator mode (TRIMUI_SIMULATOR set, or no frame buffer to
// open) ZANLI_CONSOLE names it ("brick", "smartpro", "h700"); a name that is none of these is
// reported in one line and the console is detected as on a device.
const DeviceDescription& startup_device_profile();

// TRIMUI_SIMULATOR "1" or "true" in any letter case forces simulator mode.
bool simulator_forced(const char* simulator_env);
bool simulator_forced();

}  // namespace zanli
