/*
 * A, B or Menu on the pairing panel calls reload_and_return; every other button is ignored.
 */
#include "screens/qr_login/qr_login_buttons.h"

#include "actions/shared_actions.h"
#include "state/app_state.h"

namespace zanli {

void apply_qr_login_button(AppState& state, ButtonCode code) {
  if (code == ButtonCode::A || code == ButtonCode::B || code == ButtonCode::Menu) {
    reload_and_return(state);
  }
}

}  // namespace zanli
