#include "app/app_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/device_profile.h"
#include "app/exit_paths.h"
#include "app/run_loop.h"
#include "app/startup.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "graphics/theme.h"

namespace zanli {

namespace {

// Until the screens are wired in: MENU is the only button with an effect.
void apply_button_minimal(AppState& state, ButtonCode code) {
  if (code != ButtonCode::Menu) return;
  if (state.screen == Screen::Chat) exit_on_menu(state);
  if (state.screen == Screen::Update) exit_from_update_screen(state);
}

// Until the screens are wired in: the theme's background only.
void draw_minimal(Graphics& graphics, const AppState& state) {
  clear(graphics.surface(), choose_theme(state.settings.theme).background);
}

}  // namespace

int run_native_app(int argc, char** argv) {
  // Lines must reach a log or a pipe as they happen, not when a buffer fills.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  print_banner();
  const DeviceProfile profile = detect_device_profile();

  // Honours TRIMUI_SIMULATOR itself and falls back to memory-only frames on its own failures.
  Framebuffer framebuffer = open_framebuffer(static_cast<std::uint32_t>(profile.width),
                                             static_cast<std::uint32_t>(profile.height));
  clear(framebuffer, STARTUP_FILL);
  Result<Graphics> graphics = create_graphics(framebuffer);
  if (!graphics) {
    std::fprintf(stderr, "%s\n", graphics.error().c_str());
    return 101;
  }

  AppState state;
  state.width = static_cast<int>(framebuffer.width);
  state.height = static_cast<int>(framebuffer.height);
  state.jobs = default_job_bodies();
  state.audio = default_audio_actions();

  start_input_thread(state.channels.input.sender());

  const std::vector<std::string> args(argv + 1, argv + argc);
  prepare_app_state(state, parse_app_options(args));

  install_stop_signals();
  FrameHooks hooks;
  hooks.apply_button = apply_button_minimal;
  hooks.draw = [&graphics](const AppState& s) { draw_minimal(*graphics, s); };
  hooks.present = [&framebuffer] { present(framebuffer); };
  run_loop(state, hooks);

  finish_run(state);
  close_framebuffer(framebuffer);
  return 0;
}

}  // namespace zanli
