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

// An answer as models write them: a heading, a list with bold labels, code, a table, emoji.
std::string markdown_answer(int i) {
  return "## Answer " + std::to_string(i) +
         " \xF0\x9F\x8E\xAE\n\n"
         "*   **Warp whistles:** crouch on the *white block* in World 1-3.\n"
         "    *   Then drop **behind** the scenery and walk to the end.\n"
         "*   **Treasure ship:** finish World 1 with a coin count that matches.\n\n"
         "```cpp\nfor (int world = 1; world <= 8; ++world) warp(world);\n```\n\n"
         "| Game | Year |\n|---|---|\n| NES | 1983 |\n\n"
         "Have fun with `warp()` and [the guide](https://example.com) \xF0\x9F\x9A\x80";
}

void add_markdown_transcript(AppState& s, int count) {
  for (int i = 0; i < count; ++i) {
    s.messages.push_back(i % 2 ? ChatMessage{"assistant", markdown_answer(i)}
                               : ChatMessage{"user", long_message(i)});
  }
}

struct Scene {
  const char* name;
  std::function<void(AppState&)> prepare;  // empty for the floor
};

// The floor first; each transcript of 1000 entries right after its 100 (their ratio is printed
// too).
const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"Floor", {}},
      {"EmptyChatDark", [](AppState&) {}},
      {"Transcript100", [](AppState& s) { add_transcript(s, 100); }},
      {"Transcript1000", [](AppState& s) { add_transcript(s, 1000); }},
      {"Markdown100", [](AppState& s) { add_markdown_transcript(s, 100); }},
      {"Markdown1000", [](AppState& s) { add_markdown_transcript(s, 1000); }},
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
  for (const auto& [hundred, kind] :
       {std::pair{std::size_t{1}, "plain"}, std::pair{std::size_t{3}, "markdown"}}) {
    std::vector<double> thousand_to_hundred;
    for (std::size_t round = 0; round < ratios[hundred].size(); ++round) {
      thousand_to_hundred.push_back(ratios[hundred + 1][round] / ratios[hundred][round]);
    }
    std::printf("1000 vs 100 %s entries, target <= 1.10: %.3f\n", kind,
                median(thousand_to_hundred));
  }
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
