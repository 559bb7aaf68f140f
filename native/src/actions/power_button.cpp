#include "actions/power_button.h"

#include <unistd.h>

#include <cstdio>

#include "conversation/network_check.h"
#include "device/firmware_manners.h"
#include "state/app_state.h"

namespace zanli {

void press_power(AppState& state) {
  const FirmwareManners& manners = chosen_manners();
  if (!manners.power_by_app) return;
  const std::string& program = manners.suspend_program;
  if (!program.empty() && ::access(program.c_str(), X_OK) == 0 && state.system.suspend) {
    std::puts("[Native] POWER pressed. Sleeping through the firmware.");
    std::fflush(stdout);
    state.system.suspend(program);
    // Awake again: the console may have left its network, or joined another, while it slept.
    check_network(state);
    return;
  }
  state.screen_blanked = true;
}

bool wake_screen(AppState& state) {
  if (!state.screen_blanked) return false;
  state.screen_blanked = false;
  check_network(state);
  return true;
}

}  // namespace zanli
