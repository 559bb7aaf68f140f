#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A, B and Menu reload the settings and return to the chat; nothing else acts.
void apply_settings_button(AppState& state, ButtonCode code);

}  // namespace zanli
