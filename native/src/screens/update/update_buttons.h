#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button while the Update screen is shown (the dispatcher handles the volume buttons first):
//   A      by state: Idle, UpToDate, Failed - check now; Available - install it (unless an
//          install is already running); Installed - restart exit; Checking, Installing - nothing.
//   B, Start  back to the chat, the update state kept.
//   Menu   ends the app after the start-up guard, silently.
void handle_update_button(AppState& state, ButtonCode code);

}  // namespace zanli
