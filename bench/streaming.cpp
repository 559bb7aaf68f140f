// An answer streaming into a 1000-entry transcript at 1280 x 720. Google Benchmark prints the time
// of one streamed piece (the piece applied, the frame key compared and kept, the frame drawn and
// copied) and of one frame of the same transcript; the ratio of the two comes from interleaved
// rounds. Then the real run loop, waiting on its wakeup, shows pieces that another thread sends
// at random moments: the time from each send to the frame that shows it, against the frame time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/event_wait.h"
#include "app/run_loop.h"
#include "conversation/answer_stream.h"
#include "support/frame_rig.h"

namespace zanli::bench {
namespace {

constexpr int W = 1280;
constexpr int H = 720;
constexpr std::size_t ENTRIES = 1000;
// A streamed piece is a word or two; the entry starts over at this size so that every piece
// costs the same.
constexpr std::size_t GROWING_ENTRY_LIMIT = 1500;

void add_transcript(AppState& s) {
  for (std::size_t i = 0; i < ENTRIES; ++i) {
    std::string text = "Entry " + std::to_string(i) + ": ";
    for (int k = 0; k < 12; ++k) {
      text += "the quick brown fox jumps over the lazy dog and keeps running far away ";
    }
    s.messages.push_back({i % 2 ? "assistant" : "user", std::move(text)});
  }
  s.settings.voice_output = false;
}

// The transcript with an answer streaming in as its newest entry.
void streaming_transcript(AppState& s) {
  add_transcript(s);
  s.messages.push_back({"user", "tell me more"});
  s.answer_stream = AnswerStream{1, "tell me more", std::make_shared<std::atomic<bool>>(false)};
  apply_answer_piece(s, {1, "Here"});
}

// One streamed piece the way a frame takes it: applied to the growing entry, the frame key
// compared with the state (and updated), then the frame drawn and copied.
class StreamStep {
 public:
  StreamStep() : rig_(W, H, streaming_transcript) {}

  void piece() {
    AppState& s = rig_.state();
    if (s.messages.back().content.size() > GROWING_ENTRY_LIMIT) s.messages.back().content = "Here";
    apply_answer_piece(s, {1, " more words"});
    const Instant now = std::chrono::steady_clock::now();
    const FrameDraw kind = frame_to_draw(last_, s, {}, now);
    if (kind == FrameDraw::None) std::abort();  // every piece changes what the frame shows
    remember_presented_frame(last_, s, now, kind);
    rig_.frame();
  }

 private:
  FrameRig rig_;
  PresentedFrame last_;
};

void BM_StreamedPiece1000(benchmark::State& bench) {
  StreamStep step;
  for (auto _ : bench) step.piece();
}

void BM_Frame1000(benchmark::State& bench) {
  FrameRig rig(W, H, add_transcript);
  for (auto _ : bench) rig.frame();
}

void print_piece_ratio() {
  StreamStep step;
  FrameRig frame(W, H, add_transcript);
  constexpr int rounds = 41, per_batch = 25;
  const auto seconds_for = [](auto&& once) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < per_batch; ++i) once();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  step.piece();
  frame.frame();
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double frame_time = seconds_for([&] { frame.frame(); });
    ratios.push_back(seconds_for([&] { step.piece(); }) / frame_time);
  }
  std::printf("\nStreamed piece vs one frame, 1000 entries, target <= 1.50: %.2f\n",
              median(ratios));
}

// The real run loop (run_frame, wait_for_next_frame with the wakeup watched by EventWait) with
// pieces sent by another thread at random moments; each piece's delay from send to the present
// of the first frame that shows it.
void print_arrival_to_frame() {
  FrameRig rig(W, H, streaming_transcript);
  AppState& s = rig.state();
  s.clock = AppClock{};  // the gallery's picture clock stands still; the loop needs real time
  EventSources sources;
  // Files no one writes, in a folder that exists: the wait watches them and the wakeup.
  sources.settings_path = "/tmp/zanli-bench-streaming-settings.json";
  sources.command_path = "/tmp/zanli-bench-streaming-command";
  sources.wakeup = s.channels.wakeup;
  EventWait wait(std::move(sources));

  constexpr int PIECES = 200;
  std::vector<std::chrono::steady_clock::time_point> sent(PIECES);
  std::vector<double> delays_ms;
  const std::size_t base = s.messages.back().content.size();
  std::size_t shown = 0;

  FrameHooks hooks;
  hooks.apply_button = [](AppState&, ButtonCode) {};
  hooks.draw = [&rig](const AppState&) { rig.frame(); };
  hooks.present = [&] {
    const auto now = std::chrono::steady_clock::now();
    // Each piece is one byte long, so the entry's length says how many pieces the frame shows.
    const std::size_t now_shown = s.messages.back().content.size() - base;
    for (; shown < now_shown; ++shown) {
      delays_ms.push_back(std::chrono::duration<double, std::milli>(now - sent[shown]).count());
    }
  };
  hooks.wait_for_events = [&wait](std::optional<std::chrono::nanoseconds> timeout) {
    return wait.wait(timeout);
  };

  std::atomic<bool> done{false};
  Sender<AnswerPiece> pieces = s.channels.answer_pieces.sender();
  std::thread sender([&] {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap_us(2000, 60000);
    for (int i = 0; i < PIECES; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
      sent[static_cast<std::size_t>(i)] = std::chrono::steady_clock::now();
      pieces.send({1, "x"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    s.channels.wakeup->signal();
  });
  while (!done) {
    const Instant start = s.now();
    run_frame(s, hooks);
    wait_for_next_frame(s, hooks, start);
  }
  sender.join();
  std::sort(delays_ms.begin(), delays_ms.end());
  const auto at = [&](double q) {
    return delays_ms[std::min(delays_ms.size() - 1, std::size_t(q * double(delays_ms.size())))];
  };
  std::printf(
      "Piece arrival to the frame that shows it (%zu pieces, frame time %.0f ms): median %.1f "
      "ms, 90%% %.1f ms, max %.1f ms\n",
      delays_ms.size(), std::chrono::duration<double, std::milli>(FRAME_TIME).count(), at(0.5),
      at(0.9), delays_ms.back());
}

}  // namespace
}  // namespace zanli::bench

int main(int argc, char** argv) {
  using namespace zanli::bench;
  benchmark::RegisterBenchmark("BM_StreamedPiece1000", BM_StreamedPiece1000);
  benchmark::RegisterBenchmark("BM_Frame1000", BM_Frame1000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  print_piece_ratio();
  print_arrival_to_frame();
  benchmark::Shutdown();
  return 0;
}
