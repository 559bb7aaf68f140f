#include "app/run_loop.h"

#include <csignal>
#include <utility>

#include "app/app_state.h"
#include "commands/command_file.h"
#include "commands/settings_hook.h"
#include "jobs/apply_results.h"
#include "screens/shared_actions.h"

namespace zanli {

namespace {

constexpr auto SPEECH_LIMIT = std::chrono::seconds(45);

volatile std::sig_atomic_t stop_signal_seen = 0;

extern "C" void on_stop_signal(int) {
  stop_signal_seen = 1;
}

}  // namespace

std::optional<std::chrono::nanoseconds> frame_sleep_time(std::chrono::nanoseconds elapsed) {
  if (elapsed >= FRAME_TIME) return std::nullopt;
  return FRAME_TIME - elapsed;
}

void enforce_speech_limit(AppState& state) {
  if (!state.speaking()) return;
  // Whole seconds only: 45.9 s is still 45.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(state.now() - state.speech_started_at);
  if (elapsed > SPEECH_LIMIT) stop_speech(*state.speech);
}

void enforce_dictation_limit(AppState& state) {
  if (state.screen != Screen::VoiceDictation || state.transcribing) return;
  // A dictation whose recorder never started is left to the user's buttons.
  if (!state.recording || !state.recording->process) return;
  if (state.now() - state.recording->started <= MAX_RECORDING_TIME) return;
  confirm_dictation(state);
}

void run_frame(AppState& state, const FrameHooks& hooks) {
  const Instant t0 = state.now();

  hot_reload_settings(state);
  linked_return(state);
  poll_command_file(state);
  collect_conversation_results(state);
  enforce_speech_limit(state);
  collect_update_results(state);
  enforce_dictation_limit(state);

  // Buttons in order, each to the screen current at that moment.
  if (hooks.poll_input) hooks.poll_input();
  while (std::optional<ButtonCode> code = state.channels.input.try_receive()) {
    hooks.apply_button(state, *code);
  }

  hooks.draw(state);
  hooks.present();

  if (auto sleep = frame_sleep_time(state.now() - t0)) state.clock.sleep(*sleep);
}

void run_loop(AppState& state, const FrameHooks& hooks) {
  while (state.running) {
    run_frame(state, hooks);
    if (stop_signal_seen) state.running = false;
  }
}

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void request_stop() {
  stop_signal_seen = 1;
}

}  // namespace zanli
