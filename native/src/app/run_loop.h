#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "device/button_code.h"
#include "state/frame_key.h"

namespace zanli {

struct AppState;

// The frame steps that belong to the screens and the display: applying one button to the
// current screen, drawing the whole frame from the state, and showing it.
struct FrameHooks {
  std::function<void(AppState&, ButtonCode)> apply_button;
  std::function<void(const AppState&)> draw;
  std::function<void()> present;
  // Optional: true when the surface wants the frame presented although nothing changed (the
  // simulator preview held a frame back). A benchmark answers true to draw every frame.
  std::function<bool()> surface_wants_frame;
  // Optional: takes buttons from a source read on the loop's own thread (the desktop window)
  // into the input channel, just before the channel is drained.
  std::function<void()> poll_input;
};

// How long to sleep after a frame that took `elapsed`; none when the frame used up its time.
std::optional<std::chrono::nanoseconds> frame_sleep_time(std::chrono::nanoseconds elapsed);

// Speech playing for more than 45 whole seconds is stopped.
void enforce_speech_limit(AppState& state);
// A recording older than 10 s is stopped and transcribed, as if the user had confirmed it.
void enforce_dictation_limit(AppState& state);

// One frame: files, job results, time limits, buttons, then draw and present when the frame
// would look different from the one on the screen, then pacing.
void run_frame(AppState& state, const FrameHooks& hooks);
// Frames until an exit path (or a stop signal) clears running.
void run_loop(AppState& state, const FrameHooks& hooks);

// SIGINT and SIGTERM end the loop the orderly way (speech stopped, closing line, screen
// blanked) instead of killing the app mid-frame.
void install_stop_signals();
// Ends the loop after the current frame the same way as SIGTERM (the desktop window was closed).
void request_stop();

}  // namespace zanli
