#include "app/app_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/device_profile.h"
#include "app/exit_paths.h"
#include "app/run_loop.h"
#include "app/startup.h"

namespace zanli {

namespace {

// Until the screens are wired in: MENU is the only button with an effect.
void apply_button_minimal(AppState& state, ButtonCode code) {
  if (code != ButtonCode::Menu) return;
  if (state.screen == Screen::Chat) exit_on_menu(state);
  if (state.screen == Screen::Update) exit_from_update_screen(state);
}

}  // namespace

int run_native_app(int argc, char** argv) {
  // Lines must reach a log or a pipe as they happen, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  print_banner();
  const DeviceProfile profile = detect_device_profile();

  AppState state;
  state.width = profile.width;
  state.height = profile.height;
  state.jobs = default_job_bodies();
  state.audio = default_audio_actions();

  start_input_thread(state.channels.input.sender());

  const std::vector<std::string> args(argv + 1, argv + argc);
  prepare_app_state(state, parse_app_options(args));

  install_stop_signals();
  FrameHooks hooks;
  hooks.apply_button = apply_button_minimal;
  hooks.draw = [](const AppState&) {};
  hooks.present = [] {};
  run_loop(state, hooks);

  finish_run(state);
  return 0;
}

}  // namespace zanli
