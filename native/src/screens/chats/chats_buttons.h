#pragma once

#include "device/button_code.h"

namespace zanli {

struct AppState;

// A button on the Chats screen: moving through the list, opening a conversation, deleting one
// after its confirmation, going back.
void apply_chats_button(AppState& state, ButtonCode code);

}  // namespace zanli
