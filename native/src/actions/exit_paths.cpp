/*
 * The app's ways out: each clears state.running, which ends the run loop, and finish_run tidies up
 * afterwards. The MENU-driven exits first check how long the app has run, comparing state.now()
 * with the start time.
 */
#include "actions/exit_paths.h"

#include <chrono>
#include <cstdio>

#include "config/shared_files.h"
#include "conversation/saved_chat.h"
#include "state/app_state.h"

namespace zanli {

namespace {
constexpr auto MENU_GUARD = std::chrono::milliseconds(2500);
}

bool menu_guard_passed(const AppState& state) {
  // Strictly more than 2.5 s must pass, so a press at exactly 2500 ms is still ignored.
  return state.now() - state.app_started_at > MENU_GUARD;
}

void exit_on_menu(AppState& state) {
  if (!menu_guard_passed(state)) return;
  std::puts("[Native] MENU pressed. Exiting cleanly to MainUI.");
  stop_speech(*state.speech);
  state.running = false;
}

void exit_from_update_screen(AppState& state) {
  if (menu_guard_passed(state)) state.running = false;
}

void restart_after_install(AppState& state) {
  std::puts("[Native] OTA Installed! Exiting to trigger restart...");
  write_restart_marker();
  state.running = false;
}

void finish_run(AppState& state) {
  if (state.recording) state.audio.stop_recording(*state.recording);
  stop_speech(*state.speech);
  finish_saved_chats(state);
  std::puts("ZANLI-AI closed cleanly.");
  std::fflush(stdout);
}

}  // namespace zanli
