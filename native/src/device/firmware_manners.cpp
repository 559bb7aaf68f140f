#include "device/firmware_manners.h"

#include <cstdlib>

#include "device/consoles.h"

namespace zanli {

namespace {

FirmwareManners& current() {
  // Never destroyed: job threads may still read it while the app exits.
  static FirmwareManners& manners = *new FirmwareManners;
  return manners;
}

}  // namespace

FirmwareManners manners_from(const char* platform, const char* system_path) {
  FirmwareManners manners;
  if (!platform || !*platform) return manners;
  manners.volume_by_firmware = true;
  manners.menu_on_release = true;
  manners.power_by_app = true;
  manners.watch_wifi = true;
  // NextUI ships one; MinUI has none and the screen is blanked instead.
  if (system_path && *system_path)
    manners.suspend_program = std::string(system_path) + "/bin/suspend";
  return manners;
}

FirmwareManners detect_firmware_manners() {
  return manners_from(std::getenv("PLATFORM"), std::getenv("SYSTEM_PATH"));
}

const FirmwareManners& chosen_manners() {
  return current();
}

void choose_manners(const FirmwareManners& manners) {
  current() = manners;
}

bool volume_left_to_firmware() {
  return chosen_manners().volume_by_firmware || chosen_device().volume_by_firmware;
}

}  // namespace zanli
