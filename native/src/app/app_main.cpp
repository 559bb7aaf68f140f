/*
 * Wires the whole program: it picks the device and firmware manners, opens the frame surface and
 * graphics, fills AppState with the default jobs, audio and system actions, then hands control to
 * run_loop through FrameHooks. The hooks tie the loop to the renderer, the framebuffer with an
 * optional desktop window, and EventWait, which blocks on the settings and command files, input
 * devices and job wake-ups. After the loop, finish_run runs before the window and framebuffer
 * close.
 */
#include "app/app_main.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "actions/exit_paths.h"
#include "app/event_wait.h"
#include "app/run_loop.h"
#include "app/startup.h"
#include "config/overrides.h"
#include "config/shared_files.h"
#include "device/consoles.h"
#include "device/device_profile.h"
#include "device/firmware_manners.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "input/input_reader.h"
#include "screens/apply_button.h"
#include "screens/draw_frame.h"
#include "state/app_state.h"
#include "window/desktop_window.h"

namespace zanli {

int run_native_app(int argc, char** argv) {
  // Lines must reach a log or a pipe as they happen, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  print_banner();
  const DeviceDescription& profile = choose_device(startup_device_profile());
  choose_manners(detect_firmware_manners());

  // Honours TRIMUI_SIMULATOR itself and falls back to memory-only frames on its own failures.
  Framebuffer framebuffer =
      open_framebuffer(static_cast<std::uint32_t>(profile.width),
                       static_cast<std::uint32_t>(profile.height), profile.rotation);
  clear(framebuffer, STARTUP_FILL);
  Result<Graphics> graphics = create_graphics(framebuffer);
  if (!graphics) {
    std::fprintf(stderr, "%s\n", graphics.error().c_str());
    // Without graphics nothing can be drawn, so start-up ends with status 101 before any state
    // exists.
    return 101;
  }
  graphics->set_layout_scale(layout_scale_for(framebuffer.width, framebuffer.height));

  AppState state;
  state.width = static_cast<int>(framebuffer.width);
  state.height = static_cast<int>(framebuffer.height);
  state.jobs = default_job_bodies();
  state.audio = default_audio_actions();
  state.system = default_system_actions();

  std::optional<InputReader> input;
  // The reader gets the input channel's sender, so button events arrive on that channel.
  if (input_devices_wanted()) input.emplace(state.channels.input.sender());

  // argv[0], the program name, is skipped.
  const std::vector<std::string> args(argv + 1, argv + argc);
  prepare_app_state(state, parse_app_options(args));

  // On a desktop the simulator's frames can go to a window, whose keys drive the app.
  DesktopWindowPtr window;
  if (overrides().window && framebuffer.is_simulator()) {
    window = open_desktop_window(framebuffer.width, framebuffer.height,
                                 {state.channels.input.sender(), request_stop});
  }

  install_stop_signals();
  // Built after prepare_app_state, so it watches the settings path the state holds after
  // preparation; the last two sources stay empty, so EventWait fills in the real inotify calls.
  EventWait events({state.settings_path,
                    command_file_path(),
                    input ? &*input : nullptr,
                    state.channels.wakeup,
                    {},
                    {}});
  FrameHooks hooks;
  ScreenRenderer renderer(*graphics);
  hooks.apply_button = apply_button;
  hooks.draw = [&renderer](const AppState& s) { renderer.draw(s); };
  hooks.draw_clock_only = [&renderer](const AppState& s) { renderer.draw_clock_only(s); };
  hooks.present = [&framebuffer, &window] {
    present(framebuffer);
    if (window) show_frame(*window, framebuffer);
  };
  hooks.surface_wants_frame = [&framebuffer] { return framebuffer.sim.held_back; };
  if (window) hooks.poll_input = [&window] { poll_window_events(*window); };
  hooks.wait_for_events = [&events](std::optional<std::chrono::nanoseconds> timeout) {
    return events.wait(timeout);
  };
  run_loop(state, hooks);

  finish_run(state);
  // The window goes before the framebuffer whose frames it shows.
  window.reset();
  close_framebuffer(framebuffer);
  return 0;
}

}  // namespace zanli
