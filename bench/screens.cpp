// Whole frames at 1280 x 720 (clear, draw, copy into a mapped-memory stand-in), compared with the
// floor of one clear plus one copy. Prints each frame's ratio to the floor, and the 1000-entry
// transcript's ratio to the 100-entry one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

// A frame surface whose "device" is ordinary memory of the same layout.
struct Surface {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  std::vector<std::uint8_t> device = std::vector<std::uint8_t>(std::size_t{W} * H * 4);
  Surface() {
    fb.map = device.data();
    fb.map_len = device.size();
    fb.stride = W * 4;
  }
};

std::string long_message(int i) {
  std::string text = "Entry " + std::to_string(i) + ": ";
  for (int k = 0; k < 12; ++k) {
    text += "the quick brown fox jumps over the lazy dog and keeps running far away ";
  }
  return text;
}

void run_frames(benchmark::State& bench, const std::function<void(AppState&)>& prepare) {
  Surface surface;
  Result<Graphics> graphics = create_graphics(surface.fb);
  if (!graphics) {
    bench.SkipWithError(graphics.error().c_str());
    return;
  }
  ScreenRenderer renderer(*graphics);
  AppState state;
  prepare_gallery_state(state, W, H, true);
  prepare(state);
  for (auto _ : bench) {
    renderer.draw(state);
    copy_frame(surface.fb);
    benchmark::ClobberMemory();
  }
}

void BM_Floor(benchmark::State& bench) {
  Surface surface;
  for (auto _ : bench) {
    clear(surface.fb, 0xFF131314);
    copy_frame(surface.fb);
    benchmark::ClobberMemory();
  }
}

void BM_EmptyChatDark(benchmark::State& bench) {
  run_frames(bench, [](AppState&) {});
}

void transcript(benchmark::State& bench, int count) {
  run_frames(bench, [count](AppState& s) {
    for (int i = 0; i < count; ++i) {
      s.messages.push_back({i % 2 ? "assistant" : "user", long_message(i)});
    }
  });
}
void BM_Transcript100(benchmark::State& bench) {
  transcript(bench, 100);
}
void BM_Transcript1000(benchmark::State& bench) {
  transcript(bench, 1000);
}

void BM_Keyboard(benchmark::State& bench) {
  run_frames(bench, [](AppState& s) {
    s.screen = Screen::Keyboard;
    s.keyboard = {4, 4, "best boss tactics"};
  });
}

void BM_QrPanel(benchmark::State& bench) {
  run_frames(bench, [](AppState& s) { s.screen = Screen::QrLogin; });
}

BENCHMARK(BM_Floor);
BENCHMARK(BM_EmptyChatDark);
BENCHMARK(BM_Transcript100);
BENCHMARK(BM_Transcript1000);
BENCHMARK(BM_Keyboard);
BENCHMARK(BM_QrPanel);

// Keeps each benchmark's time per frame for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace zanli

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zanli::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  if (!t.contains("BM_Floor")) return 0;
  const double floor = t.at("BM_Floor");
  std::printf("\nRatio to the floor (clear + present), target <= 2.00:\n");
  for (const char* name :
       {"BM_EmptyChatDark", "BM_Transcript100", "BM_Transcript1000", "BM_Keyboard", "BM_QrPanel"}) {
    if (t.contains(name)) std::printf("  %-20s %.2f\n", name, t.at(name) / floor);
  }
  if (t.contains("BM_Transcript100") && t.contains("BM_Transcript1000")) {
    std::printf("1000 vs 100 entries, target <= 1.10: %.3f\n",
                t.at("BM_Transcript1000") / t.at("BM_Transcript100"));
  }
  benchmark::Shutdown();
  return 0;
}
