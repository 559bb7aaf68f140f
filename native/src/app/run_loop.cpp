#include "app/run_loop.h"

#include <algorithm>
#include <csignal>
#include <utility>

#include "actions/shared_actions.h"
#include "app/apply_results.h"
#include "commands/command_file.h"
#include "state/app_state.h"
#include "state/frame_key.h"
#include "state/settings_hook.h"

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

void run_frame(AppState& state, const FrameHooks& hooks, const Wake& wake) {
  const Instant t0 = state.now();

  if (wake.settings_file) hot_reload_settings(state);
  linked_return(state);
  if (wake.command_file) poll_command_file(state);
  collect_conversation_results(state);
  enforce_speech_limit(state);
  collect_update_results(state);
  enforce_dictation_limit(state);

  // Buttons in order, each to the screen current at that moment.
  if (hooks.poll_input) hooks.poll_input();
  bool button_applied = false;
  while (std::optional<ButtonCode> code = state.channels.input.try_receive()) {
    hooks.apply_button(state, *code);
    button_applied = true;
  }

  // Drawing and presenting are skipped when this frame would paint the pixels already on the
  // screen. A frame is a pure function of the app state and, for the animations, of the clock;
  // so the loop keys each presented frame by a copy of the state's values (FrameKey: every value
  // of AppState, not just what is drawn today) and draws again when that key differs, whatever
  // step changed it: a settings reload, a command, a job result or a button, including steps
  // added later. It also draws when a button was applied, while a clock-driven picture is on the
  // screen, when the surface asks for it, and at least once a second so that the firmware's
  // overlays are painted over. A needless frame only costs power; a missed one would leave a
  // stale screen, so every doubt is settled by drawing. The key is taken before drawing: a value
  // another thread changes meanwhile (the speaking flag) then costs one more frame, never one
  // fewer.
  const bool surface_wants_frame = hooks.surface_wants_frame && hooks.surface_wants_frame();
  const FrameDraw kind =
      frame_to_draw(state.presented, state, {button_applied, surface_wants_frame}, t0);
  if (kind != FrameDraw::None) {
    const bool clock_only = kind == FrameDraw::ClockOnly && hooks.draw_clock_only;
    remember_presented_frame(state.presented, state, t0,
                             clock_only ? FrameDraw::ClockOnly : FrameDraw::Whole);
    if (clock_only) {
      hooks.draw_clock_only(state);
    } else {
      hooks.draw(state);
    }
    hooks.present();
  }
}

Instant next_frame_due(const AppState& state, const FrameHooks& hooks, Instant frame_start) {
  const Instant next_frame = frame_start + FRAME_TIME;
  if (!state.presented.shown || frame_reads_clock(state) || hooks.poll_input ||
      (hooks.surface_wants_frame && hooks.surface_wants_frame()) ||
      state.channels.results_pending() || state.channels.input.has_pending()) {
    return next_frame;
  }
  // Each rule fires once its time is strictly past, hence the nanosecond.
  constexpr std::chrono::nanoseconds just_past{1};
  Instant due = state.presented.whole_at + MAX_PRESENT_GAP - FRAME_TIME + just_past;
  if (state.key_linked_at)
    due = std::min(due, *state.key_linked_at + LINKED_RETURN_DELAY + just_past);
  if (state.speaking())
    due = std::min(due, state.speech_started_at + SPEECH_LIMIT + std::chrono::seconds(1));
  if (state.recording && state.recording->process && !state.transcribing) {
    due = std::min(due, state.recording->started + MAX_RECORDING_TIME + just_past);
  }
  return std::max(due, next_frame);
}

Wake wait_for_next_frame(AppState& state, const FrameHooks& hooks, Instant frame_start) {
  Wake wake = Wake::everything();
  if (hooks.wait_for_events) {
    const Instant due = next_frame_due(state, hooks, frame_start);
    wake = hooks.wait_for_events(std::max(due - state.now(), std::chrono::nanoseconds{0}));
  }
  // At most one frame per 16 ms: a burst of events is taken by one frame.
  if (auto sleep = frame_sleep_time(state.now() - frame_start)) state.clock.sleep(*sleep);
  return wake;
}

void run_loop(AppState& state, const FrameHooks& hooks) {
  Wake wake = Wake::everything();
  while (state.running) {
    const Instant frame_start = state.now();
    run_frame(state, hooks, wake);
    if (stop_signal_seen) state.running = false;
    if (!state.running) break;
    wake = wait_for_next_frame(state, hooks, frame_start);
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
