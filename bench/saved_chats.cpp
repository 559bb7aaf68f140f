// Saved conversations: start-up to the first frame with 100 saved chats beside start-up with
// none (target <= 1.2), and the Chats screen listing 100 chats per frame beside the floor of one
// clear plus one copy (target <= 1.5). Both as medians of interleaved rounds (see
// support/frame_rig.h), so a shared machine's load cancels out.
//
// Start-up here is what a run does before its first frame that depends on the folder: the
// graphics with the embedded font, the chat writer with its tidy-up, the restore of the newest
// conversation, the first frame drawn and copied to the device.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/chat_folder.h"
#include "config/overrides.h"
#include "conversation/saved_chat.h"
#include "files/files.h"
#include "saved_chats/chat_file.h"
#include "support/frame_rig.h"

namespace zanli::bench {
namespace {

constexpr int W = 1280;
constexpr int H = 720;
constexpr int SAVED_CHATS = 100;

std::string make_folder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zanli-bench-" + name + "-" +
                    std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// An app folder holding `count` conversations of twelve entries each, the size of a typical
// chat about a game.
std::string app_folder_with_chats(const char* name, int count) {
  const std::string app = make_folder(name);
  const std::string chats = app + "/" + std::string(CHATS_FOLDER_NAME);
  ::mkdir(chats.c_str(), 0700);
  for (int c = 0; c < count; ++c) {
    char file[32];
    std::snprintf(file, sizeof file, "20261101-%06d.jsonl", c);
    std::string text = chat_header_line({"2026-11-01T00:00:00Z", "gemini", "gemini-3.8-flash"});
    for (int e = 0; e < 12; ++e) {
      const bool user = e % 2 == 0;
      std::string content =
          user ? "How do I beat the boss in world " + std::to_string(e) + "?" : "";
      for (int k = 0; !user && k < 6; ++k) {
        content += "Stay near the left wall, wait for the second jump and hit it twice. ";
      }
      text += chat_entry_line({user ? "user" : "assistant", content}, 1'790'000'000);
    }
    (void)write_file(chats + "/" + file, text);
  }
  return app;
}

void use_app_folder(const std::string& app) {
  ::setenv("ZANLI_APP_DIR", app.c_str(), 1);
  reload_overrides();
}

// One start-up: from nothing to the first frame on the device.
double start_up_seconds(const std::string& app) {
  use_app_folder(app);
  const auto start = std::chrono::steady_clock::now();
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  std::vector<std::uint8_t> device(std::size_t(W) * H * 4);
  fb.map = device.data();
  fb.map_len = device.size();
  fb.stride = W * 4;
  Result<Graphics> graphics = create_graphics(fb);
  if (!graphics) std::exit(1);
  graphics->set_layout_scale(layout_scale_for(fb.width, fb.height));
  ScreenRenderer renderer(*graphics);
  {
    AppState state;
    prepare_gallery_state(state, W, H, true);
    start_saved_chats(state, chats_folder_path());
    restore_last_chat(state);
    renderer.draw(state);
    copy_frame(fb);
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_start_up_ratio(const std::string& none, const std::string& hundred) {
  (void)start_up_seconds(none);  // first run: page cache, allocator
  (void)start_up_seconds(hundred);
  std::vector<double> ratios;
  for (int round = 0; round < 41; ++round) {
    double a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
      a += start_up_seconds(none);
      b += start_up_seconds(hundred);
    }
    ratios.push_back(b / a);
  }
  std::printf("Start-up to the first frame, 100 saved chats vs none, target <= 1.20: %.3f\n",
              median(ratios));
}

ChatsScreenView hundred_chats() {
  ChatsScreenView view;
  view.listed = true;
  view.selected = 50;
  for (int i = 0; i < SAVED_CHATS; ++i) {
    view.chats.push_back({"20261101-0000" + std::to_string(10 + i % 90) + ".jsonl",
                          "How do I beat the boss in world " + std::to_string(i) + " of the...",
                          "2026-11-01 00:00", 12});
  }
  return view;
}

void prepare_chats_screen(AppState& s) {
  s.screen = Screen::Chats;
  s.saved_chats.view = hundred_chats();
}

void BM_ChatsScreen100(benchmark::State& bench) {
  FrameRig rig(W, H, prepare_chats_screen);
  for (auto _ : bench) rig.frame();
}
BENCHMARK(BM_ChatsScreen100);

void print_chats_screen_ratio() {
  FrameRig floor(W, H, {});
  FrameRig chats(W, H, prepare_chats_screen);
  const auto ratios = interleaved_ratios(floor, {&chats}, 41, 25);
  std::printf("Chats screen with 100 chats per frame vs the floor, target <= 1.50: %.2f\n",
              median(ratios[0]));
}

}  // namespace
}  // namespace zanli::bench

int main(int argc, char** argv) {
  using namespace zanli::bench;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  print_chats_screen_ratio();
  const std::string none = make_folder("none");
  const std::string hundred = app_folder_with_chats("hundred", SAVED_CHATS);
  print_start_up_ratio(none, hundred);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(none, ignored);
  std::filesystem::remove_all(hundred, ignored);
  return 0;
}
