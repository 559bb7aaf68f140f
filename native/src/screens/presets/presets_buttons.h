#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button on the presets panel: choosing a row, taking its prompt to the keyboard.
void apply_presets_button(AppState& state, ButtonCode code);

}  // namespace zanli
