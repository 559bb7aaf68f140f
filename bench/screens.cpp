// Whole frames at 1280 x 720 (clear, draw, copy into a mapped-memory stand-in), compared with the
// floor of one clear plus one copy. Google Benchmark prints each frame's time; the ratios at the
// end come from rounds that time every frame right after the floor, so that a shared machine's
// changing load cancels out of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"

namespace zanli {
namespace {

constexpr int W = 1280;
constexpr int H = 720;

std::string long_message(int i) {
  std::string text = "Entry " + std::to_string(i) + ": ";
  for (int k = 0; k < 12; ++k) {
    text += "the quick brown fox jumps over the lazy dog and keeps running far away ";
  }
  return text;
}

void add_transcript(AppState& s, int count) {
  for (int i = 0; i < count; ++i) {
    s.messages.push_back({i % 2 ? "assistant" : "user", long_message(i)});
  }
}

struct Scene {
  const char* name;
  std::function<void(AppState&)> prepare;  // empty for the floor
};

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"Floor", {}},
      {"EmptyChatDark", [](AppState&) {}},
      {"Transcript100", [](AppState& s) { add_transcript(s, 100); }},
      {"Transcript1000", [](AppState& s) { add_transcript(s, 1000); }},
      {"Keyboard",
       [](AppState& s) {
         s.screen = Screen::Keyboard;
         s.keyboard = {4, 4, "best boss tactics"};
       }},
      {"QrPanel", [](AppState& s) { s.screen = Screen::QrLogin; }},
  };
  return all;
}

// One scene ready to draw: its surface, whose "device" is ordinary memory of the same layout,
// and its state. The floor only clears and copies.
class FrameRig {
 public:
  explicit FrameRig(const Scene& scene)
      : fb_(make_offscreen_framebuffer(W, H)), device_(std::size_t{W} * H * 4) {
    fb_.map = device_.data();
    fb_.map_len = device_.size();
    fb_.stride = W * 4;
    if (!scene.prepare) return;
    Result<Graphics> graphics = create_graphics(fb_);
    if (!graphics) {
      std::fprintf(stderr, "%s\n", graphics.error().c_str());
      std::exit(1);
    }
    graphics_ = std::make_unique<Graphics>(std::move(graphics).value());
    renderer_ = std::make_unique<ScreenRenderer>(*graphics_);
    prepare_gallery_state(state_, W, H, true);
    scene.prepare(state_);
  }
  FrameRig(const FrameRig&) = delete;
  FrameRig& operator=(const FrameRig&) = delete;

  void frame() {
    if (renderer_) {
      renderer_->draw(state_);
    } else {
      clear(fb_, 0xFF131314);
    }
    copy_frame(fb_);
    benchmark::ClobberMemory();
  }

 private:
  Framebuffer fb_;
  std::vector<std::uint8_t> device_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<ScreenRenderer> renderer_;
  AppState state_;
};

void run_scene(benchmark::State& bench, const Scene& scene) {
  FrameRig rig(scene);
  for (auto _ : bench) rig.frame();
}

double seconds_for(FrameRig& rig, int frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) rig.frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each round times a batch of floor frames, then a batch of each scene's frames; a scene's
// ratio is the median over the rounds of its batch time over the same round's floor.
void print_interleaved_ratios() {
  constexpr int ROUNDS = 41;
  constexpr int FRAMES = 25;
  std::vector<std::unique_ptr<FrameRig>> rigs;
  for (const Scene& scene : scenes()) {
    rigs.push_back(std::make_unique<FrameRig>(scene));
    rigs.back()->frame();  // first frame: wrapping, glyph caches
  }
  std::vector<std::vector<double>> ratios(rigs.size());
  for (int round = 0; round < ROUNDS; ++round) {
    const double floor = seconds_for(*rigs[0], FRAMES);
    for (std::size_t i = 1; i < rigs.size(); ++i) {
      ratios[i].push_back(seconds_for(*rigs[i], FRAMES) / floor);
    }
  }
  std::printf("\nRatio to the floor (clear + present), target <= 2.00:\n");
  for (std::size_t i = 1; i < rigs.size(); ++i) {
    std::printf("  %-20s %.2f\n", scenes()[i].name, median(ratios[i]));
  }
  std::vector<double> thousand_to_hundred;
  for (int round = 0; round < ROUNDS; ++round) {
    thousand_to_hundred.push_back(ratios[3][round] / ratios[2][round]);
  }
  std::printf("1000 vs 100 entries, target <= 1.10: %.3f\n", median(thousand_to_hundred));
}

}  // namespace
}  // namespace zanli

int main(int argc, char** argv) {
  for (const zanli::Scene& scene : zanli::scenes()) {
    benchmark::RegisterBenchmark((std::string("BM_") + scene.name).c_str(), zanli::run_scene,
                                 scene);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  zanli::print_interleaved_ratios();
  benchmark::Shutdown();
  return 0;
}
