/*
 * Maps a button pressed during dictation to confirming or cancelling it through the shared
 * actions; every other button is ignored.
 */
#include "screens/voice_dictation/voice_dictation_buttons.h"

#include "actions/shared_actions.h"
#include "state/app_state.h"

namespace zanli {

void apply_dictation_button(AppState& state, ButtonCode code) {
  switch (code) {
    case ButtonCode::A:
    case ButtonCode::Y:
    case ButtonCode::L2:
      confirm_dictation(state);
      break;
    case ButtonCode::B:
    case ButtonCode::Menu:
      cancel_dictation(state);
      break;
    default:
      break;
  }
}

}  // namespace zanli
