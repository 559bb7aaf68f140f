// Whole frames at 1280 x 720 (clear, draw, copy into a mapped-memory stand-in), compared with the
// floor of one clear plus one copy. Google Benchmark prints each frame's time; the ratios at the
// end come from interleaved rounds (see support/frame_rig.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversation/conversation_state.h"
#include "support/frame_rig.h"

namespace zanli::bench {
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

// The floor first; the two transcripts third and fourth (their ratio is printed too).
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
      // The longest answer the transcript keeps: a hostile reply of one word, cut to size.
      {"LongestAnswer",
       [](AppState& s) {
         s.messages.push_back({"user", "hi"});
         s.messages.push_back({"assistant", shorten_answer(std::string(10'000'000, 'a'))});
       }},
  };
  return all;
}

void run_scene(benchmark::State& bench, const Scene& scene) {
  FrameRig rig(W, H, scene.prepare);
  for (auto _ : bench) rig.frame();
}

void print_ratios() {
  FrameRig floor(W, H, {});
  std::vector<std::unique_ptr<FrameRig>> owned;
  std::vector<FrameRig*> rigs;
  for (std::size_t i = 1; i < scenes().size(); ++i) {
    owned.push_back(std::make_unique<FrameRig>(W, H, scenes()[i].prepare));
    rigs.push_back(owned.back().get());
  }
  const auto ratios = interleaved_ratios(floor, rigs, 41, 25);
  std::printf("\nRatio to the floor (clear + present), target <= 2.00:\n");
  for (std::size_t i = 0; i < rigs.size(); ++i) {
    std::printf("  %-20s %.2f\n", scenes()[i + 1].name, median(ratios[i]));
  }
  std::vector<double> thousand_to_hundred;
  for (std::size_t round = 0; round < ratios[1].size(); ++round) {
    thousand_to_hundred.push_back(ratios[2][round] / ratios[1][round]);
  }
  std::printf("1000 vs 100 entries, target <= 1.10: %.3f\n", median(thousand_to_hundred));
}

}  // namespace
}  // namespace zanli::bench

int main(int argc, char** argv) {
  using namespace zanli::bench;
  for (const Scene& scene : scenes()) {
    benchmark::RegisterBenchmark((std::string("BM_") + scene.name).c_str(), run_scene, scene);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  return 0;
}
