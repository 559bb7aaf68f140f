// The run loop with the real screens, the real clock and its waiting, on a surface whose
// "device" is ordinary memory (so presenting costs the console's copy). For each still screen it
// prints the main thread's CPU time as a share of one core over a stretch of wall time and its
// wake-ups a second, once as the app runs (waiting for events, frames skipped while nothing
// changes) and once with every frame drawn and presented every 16 ms, as before; the floor of
// the frame's steps with nothing drawn; and, for the dictation animation and the speaking
// indicator, the CPU time and the bytes copied to the device per frame, drawing only what moves
// beside drawing whole frames.
//
// Usage: bench_idle_loop [seconds per still screen, default 10]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_wait.h"
#include "app/run_loop.h"
#include "config/overrides.h"
#include "config/shared_files.h"
#include "conversation/fixed_conversations.h"
#include "files/files.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/apply_button.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "settings/ai_settings.h"
#include "state/app_state.h"
#include "support/console_sizes.h"

namespace zanli::bench {
namespace {

struct Scene {
  const char* name;
  std::function<void(AppState&)> prepare;
};

std::vector<ChatMessage> long_transcript() {
  std::vector<ChatMessage> messages;
  for (int i = 0; i < 50; ++i) {
    for (const std::vector<ChatMessage>& part : {demo_conversation(), mock_conversation()}) {
      messages.insert(messages.end(), part.begin(), part.end());
    }
  }
  return messages;
}

const Scene STILL_SCENES[] = {
    {"empty chat", [](AppState&) {}},
    {"long transcript (200 entries)", [](AppState& s) { s.messages = long_transcript(); }},
    {"keyboard", [](AppState& s) { s.screen = Screen::Keyboard; }},
};
const Scene ANIMATIONS[] = {
    {"dictation panel", [](AppState& s) { s.screen = Screen::VoiceDictation; }},
    {"speaking chat",
     [](AppState& s) {
       s.messages = demo_conversation();
       s.speech->speaking_flag = true;
     }},
};

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Measure {
  double cpu_share = 0;     // of one core
  double ms_per_frame = 0;  // CPU time per frame
  double wakeups_per_second = 0;
  double bytes_per_present = 0;
  long frames = 0, presents = 0;
};

// Skip: as the app runs. AlwaysDraw: every frame drawn whole and presented, every 16 ms.
// NeverDraw: the frame's steps alone, every 16 ms. Whole: as the app runs, but a frame in which
// only the clock moved is drawn and copied whole.
enum class Mode { Skip, AlwaysDraw, NeverDraw, Whole };

// Runs the loop on the scene for the given wall time.
Measure run_scene(Size size, const Scene& scene, Mode mode, double seconds,
                  const std::string& settings_path) {
  Framebuffer fb = make_offscreen_framebuffer(static_cast<std::uint32_t>(size.width),
                                              static_cast<std::uint32_t>(size.height));
  std::vector<std::uint8_t> device(fb.pixels.size() * 4);
  fb.map = device.data();
  fb.map_len = device.size();
  Result<Graphics> graphics = create_graphics(fb);
  if (!graphics) {
    std::fprintf(stderr, "%s\n", graphics.error().c_str());
    std::exit(1);
  }
  graphics->set_layout_scale(layout_scale_for(fb.width, fb.height));
  ScreenRenderer renderer(*graphics);

  AppState state;
  prepare_gallery_state(state, size.width, size.height, true);
  state.clock = AppClock{};
  state.app_started_at = state.now();
  state.speech_started_at = state.now();
  state.settings_path = settings_path;
  state.settings_file_text = read_file(settings_path);
  scene.prepare(state);

  Measure m;
  std::size_t bytes = 0;
  FrameHooks hooks;
  hooks.apply_button = apply_button;
  hooks.draw = [&renderer, mode](const AppState& s) {
    if (mode != Mode::NeverDraw) renderer.draw(s);
  };
  if (mode == Mode::Skip) {
    hooks.draw_clock_only = [&renderer](const AppState& s) { renderer.draw_clock_only(s); };
  }
  hooks.present = [&fb, &m, &bytes, mode] {
    if (mode != Mode::NeverDraw) bytes += copy_damage(fb);
    fb.damage = Damage{};
    ++m.presents;
  };
  if (mode == Mode::AlwaysDraw) hooks.surface_wants_frame = [] { return true; };
  std::unique_ptr<EventWait> events;
  if (mode == Mode::Skip || mode == Mode::Whole) {
    events = std::make_unique<EventWait>(
        EventSources{settings_path, command_file_path(), nullptr, state.channels.wakeup, {}, {}});
    hooks.wait_for_events = [&events](std::optional<std::chrono::nanoseconds> timeout) {
      return events->wait(timeout);
    };
  }

  Wake wake = Wake::everything();
  const auto turn = [&] {
    const Instant start = state.now();
    run_frame(state, hooks, wake);
    wake = wait_for_next_frame(state, hooks, start);
  };
  turn();  // first frame: wrapping and glyph caches
  m.presents = 0;
  bytes = 0;
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  const auto end = wall_start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    turn();
    ++m.frames;
  }
  const double cpu = thread_cpu_seconds() - cpu_start;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  m.cpu_share = cpu / wall;
  m.ms_per_frame = cpu * 1000 / static_cast<double>(m.frames);
  m.wakeups_per_second = static_cast<double>(m.frames) / wall;
  m.bytes_per_present =
      m.presents ? static_cast<double>(bytes) / static_cast<double>(m.presents) : 0;
  return m;
}

}  // namespace
}  // namespace zanli::bench

int main(int argc, char** argv) {
  using namespace zanli;
  using namespace zanli::bench;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // The command file is looked for (and absent) every frame, as in the app.
  char folder[] = "/tmp/zanli-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("ZANLI_TMP_DIR", folder, 1);
  reload_overrides();
  const std::string settings_path = std::string(folder) + "/settings.json";
  AiSettings settings = default_settings();
  settings.api_key = "AIzaSyBenchKey";
  if (!save_settings(settings_path, settings, SettingsFlavor::App)) return 1;

  std::printf(
      "Still screens, %.0f s each: main thread CPU as a share of one core, and its "
      "wake-ups a second\n",
      seconds);
  std::printf("  %-32s %-10s %14s %14s %10s %12s\n", "screen", "size", "frames skipped",
              "always drawn", "presents", "wake-ups/s");
  for (const Size& size : SIZES) {
    for (const Scene& scene : STILL_SCENES) {
      const Measure skip = run_scene(size, scene, Mode::Skip, seconds, settings_path);
      const Measure always = run_scene(size, scene, Mode::AlwaysDraw, seconds, settings_path);
      std::printf("  %-32s %-10s %12.2f %% %12.2f %% %4ld of %-4ld %10.1f\n", scene.name,
                  size.name().c_str(), skip.cpu_share * 100, always.cpu_share * 100, skip.presents,
                  skip.frames, skip.wakeups_per_second);
      std::fflush(stdout);
    }
  }
  // What no skipping can save: the frame's steps (two file reads, the channels) every 16 ms.
  const Measure floor =
      run_scene(SMART_PRO_SIZE, STILL_SCENES[0], Mode::NeverDraw, seconds, settings_path);
  std::printf("  %-32s %-10s %12.2f %%   (every 16 ms, as before)\n",
              "floor: frame steps, no drawing", "-", floor.cpu_share * 100);
  std::fflush(stdout);
  const double animation_seconds = seconds < 3 ? seconds : 3;
  std::printf(
      "\nAnimations, %.0f s each: CPU time and bytes copied to the device per frame, "
      "drawing only what moves against drawing whole frames\n",
      animation_seconds);
  std::printf("  %-16s %-10s %12s %12s %7s %12s %12s\n", "picture", "size", "CPU moving",
              "CPU whole", "ratio", "bytes moving", "bytes whole");
  for (const Size& size : SIZES) {
    for (const Scene& scene : ANIMATIONS) {
      const Measure moving = run_scene(size, scene, Mode::Skip, animation_seconds, settings_path);
      const Measure whole = run_scene(size, scene, Mode::Whole, animation_seconds, settings_path);
      std::printf("  %-16s %-10s %9.3f ms %9.3f ms %7.2f %12.0f %12.0f\n", scene.name,
                  size.name().c_str(), moving.ms_per_frame, whole.ms_per_frame,
                  moving.ms_per_frame / whole.ms_per_frame, moving.bytes_per_present,
                  whole.bytes_per_present);
      std::fflush(stdout);
    }
  }
  std::remove(settings_path.c_str());
  std::remove(folder);
  return 0;
}
