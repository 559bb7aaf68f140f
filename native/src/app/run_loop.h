#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "app/event_wait.h"
#include "device/button_code.h"
#include "state/frame_key.h"

namespace zanli {

struct AppState;

// The frame steps that belong to the screens and the display: applying one button to the
// current screen, drawing the whole frame from the state, and showing it.
struct FrameHooks {
  std::function<void(AppState&, ButtonCode)> apply_button;
  std::function<void(const AppState&)> draw;
  // Optional: redraws only the clock-driven picture over the frame on the screen and marks only
  // its region damaged. Without it such a frame is drawn whole.
  std::function<void(const AppState&)> draw_clock_only;
  std::function<void()> present;
  // Optional: true when the surface wants the frame presented although nothing changed (the
  // simulator preview held a frame back). A benchmark answers true to draw every frame.
  std::function<bool()> surface_wants_frame;
  // Optional: takes buttons from a source read on the loop's own thread (the desktop window)
  // into the input channel, just before the channel is drained. Such a source is polled, so
  // frames then come every 16 ms.
  std::function<void()> poll_input;
  // Optional: blocks until an event or the timeout (none: no clock-driven work is due), as
  // EventWait::wait does. Without it the loop looks at everything every 16 ms.
  std::function<Wake(std::optional<std::chrono::nanoseconds>)> wait_for_events;
};

// How long to sleep after a frame that took `elapsed`; none when the frame used up its time.
std::optional<std::chrono::nanoseconds> frame_sleep_time(std::chrono::nanoseconds elapsed);

// Speech playing for more than 45 whole seconds is stopped.
void enforce_speech_limit(AppState& state);
// A recording older than 10 s is stopped and transcribed, as if the user had confirmed it.
void enforce_dictation_limit(AppState& state);

// One frame: the files the wake says may have changed, job results, time limits, buttons, then
// draw and present when the frame would look different from the one on the screen.
void run_frame(AppState& state, const FrameHooks& hooks, const Wake& wake = Wake::everything());

// When the clock next changes what a frame does or shows: the next animation frame, the
// once-a-second present, the linked return, the speech and dictation limits; or 16 ms after the
// frame while results wait or the desktop window is polled. Never sooner than 16 ms after it.
Instant next_frame_due(const AppState& state, const FrameHooks& hooks, Instant frame_start);

// Between frames: waits for an event or for the frame that is due, then keeps the 16 ms pace
// of frames however fast events come. Without an event hook: sleeps out the 16 ms frame.
Wake wait_for_next_frame(AppState& state, const FrameHooks& hooks, Instant frame_start);

// Frames until an exit path (or a stop signal) clears running.
void run_loop(AppState& state, const FrameHooks& hooks);

// SIGINT and SIGTERM end the loop the orderly way (speech stopped, closing line, screen
// blanked) instead of killing the app mid-frame.
void install_stop_signals();
// Ends the loop after the current frame the same way as SIGTERM (the desktop window was closed).
void request_stop();

}  // namespace zanli
