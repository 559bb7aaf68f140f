#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button on the chat view: scrolling or moving the starter focus, the dock, and the shortcuts
// to every other screen.
void apply_chat_button(AppState& state, ButtonCode code);

}  // namespace zanli
