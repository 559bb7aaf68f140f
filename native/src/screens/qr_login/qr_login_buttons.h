#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A, B and Menu reload the settings (a phone may have linked a key) and return to the chat;
// nothing else acts.
void apply_qr_login_button(AppState& state, ButtonCode code);

}  // namespace zanli
