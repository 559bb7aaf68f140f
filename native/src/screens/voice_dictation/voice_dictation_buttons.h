#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button while dictating: A, Y and L2 send what was said, B and Menu cancel.
void apply_dictation_button(AppState& state, ButtonCode code);

}  // namespace zanli
