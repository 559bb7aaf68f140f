#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button on the on-screen keyboard: moving the cursor, pressing a key, editing the text.
void apply_keyboard_button(AppState& state, ButtonCode code);

}  // namespace zanli
