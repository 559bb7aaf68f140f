#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// Applies one button to the current screen. The volume keys act on every screen; every other
// button goes to the current screen's table, and a button a screen does not list does nothing.
void apply_button(AppState& state, ButtonCode code);

}  // namespace zanli
