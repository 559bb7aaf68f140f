#include "screens/update/update_buttons.h"

#include "actions/app_jobs.h"
#include "actions/exit_paths.h"
#include "state/app_state.h"

namespace zanli {
namespace {

void press_action(AppState& state) {
  using Kind = UpdateState::Kind;
  switch (state.update_state.kind) {
    case Kind::Idle:
    case Kind::UpToDate:
    case Kind::Failed:
      state.update_state = UpdateState::checking();
      start_update_check_job(state, CheckDelay::None);
      break;
    case Kind::Available:
      // A check result can bring Available back while an install still runs; a second install
      // would move the same files at the same time, so A waits for the first one's result.
      if (state.install_running) break;
      state.install_running = true;
      start_install_job(state, state.update_state.manifest);
      state.update_state = UpdateState::installing();
      break;
    case Kind::Installed:
      restart_after_install(state);
      break;
    case Kind::Checking:
    case Kind::Installing:
      break;
  }
}

}  // namespace

void handle_update_button(AppState& state, ButtonCode code) {
  switch (code) {
    case ButtonCode::A:
      press_action(state);
      break;
    case ButtonCode::B:
    case ButtonCode::Start:
      state.screen = Screen::Chat;
      break;
    case ButtonCode::Menu:
      exit_from_update_screen(state);
      break;
    default:
      break;
  }
}

}  // namespace zanli
