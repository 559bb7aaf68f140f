#pragma once

#include <string>

namespace zanli {

// How a guest of the firmware the app was started from behaves. MinUI and NextUI (the pak
// launcher exports PLATFORM) keep their key daemon reading the buttons while a pak runs: it
// sets the volume (and, with MENU held, the brightness), and it leaves sleep to the pak.
struct FirmwareManners {
  // The volume keys are the firmware's: the app changes no volume and writes no firmware file.
  bool volume_by_firmware = false;
  // MENU acts when it is let go, and not at all when a volume key was pressed while it was held
  // (that was the firmware's brightness chord).
  bool menu_on_release = false;
  // POWER is the app's to handle: sleep through the firmware's program, or a blank screen.
  bool power_by_app = false;
  // The firmware's sleep program; empty or missing means none (the screen is blanked instead).
  std::string suspend_program;
  // Wi-Fi may be off or blocked (MinUI blocks it at boot): the chat says so instead of failing.
  bool watch_wifi = false;
};

// PLATFORM and SYSTEM_PATH as the firmware's launcher exported them (null when unset).
FirmwareManners manners_from(const char* platform, const char* system_path);
FirmwareManners detect_firmware_manners();

// Chosen once at start-up, before other threads start; until then (tests, tools) the stock
// firmware's, which asks for none of the above.
const FirmwareManners& chosen_manners();
void choose_manners(const FirmwareManners& manners);

// The firmware or the console keeps the volume: the app's volume keys and mixer tools are out.
bool volume_left_to_firmware();

}  // namespace zanli
