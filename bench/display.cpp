// Frame costs of the display: the floor every frame pays (clear + present of 1280 x 720 into a
// mapped buffer), the heaviest drawing of a frame, and the desktop window's share of a presented
// frame, all measured against it. Ratios: display_ratios.sh.

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "window/desktop_window.h"

namespace zanli {
namespace {

constexpr std::uint32_t W = 1280;
constexpr std::uint32_t H = 720;

// A surface presenting into shared anonymous memory, laid out like the device's.
struct MappedSurface {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  std::size_t len = std::size_t{W} * H * 4;
  void* memory = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

  MappedSurface() {
    if (memory == MAP_FAILED) std::abort();
    fb.map = static_cast<std::uint8_t*>(memory);
    fb.map_len = len;
    fb.stride = W * 4;
  }
  ~MappedSurface() { munmap(memory, len); }
};

void BM_Floor(benchmark::State& state) {
  MappedSurface s;
  for (auto _ : state) {
    clear(s.fb, 0xFF131314);
    present(s.fb);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor);

// The copy alone: what presenting costs on the console.
void BM_FrameCopy(benchmark::State& state) {
  MappedSurface s;
  clear(s.fb, 0xFF131314);
  for (auto _ : state) {
    present(s.fb);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopy);

// One window for every run of the window benchmarks: SDL is set up once per process, as in the
// app. Needs a display (display_ratios.sh starts Xvfb when there is none).
DesktopWindow* bench_window() {
  static DesktopWindowPtr window = open_desktop_window(W, H, {});
  return window.get();
}

// What the desktop window adds to each presented frame in simulator mode: the frame uploaded
// and drawn into a window of the frame's size. Wall time: the display server does part of it.
void BM_WindowShowFrame(benchmark::State& state) {
  DesktopWindow* window = bench_window();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  clear(fb, 0xFF131314);
  for (auto _ : state) show_frame(*window, fb);
}
BENCHMARK(BM_WindowShowFrame)->UseRealTime();

// The window's event poll on a frame without events, which every frame pays.
void BM_WindowIdlePoll(benchmark::State& state) {
  DesktopWindow* window = bench_window();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) poll_window_events(*window);
}
BENCHMARK(BM_WindowIdlePoll)->UseRealTime();

// As on the welcome screen: the glow goes onto the freshly cleared background.
void BM_Glow(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  for (auto _ : state) {
    state.PauseTiming();
    clear(fb, 0xFF131314);
    state.ResumeTiming();
    draw_glow(fb, W / 2, 230, 420, 200);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Glow);

// Over pixels that differ from each other, where every pixel is blended.
void BM_GlowOverDrawing(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  std::vector<Color> drawing(fb.pixels.size());
  for (std::size_t i = 0; i < drawing.size(); ++i) {
    drawing[i] = 0xFF000000u | static_cast<Color>(i * 2654435761u >> 8);
  }
  for (auto _ : state) {
    state.PauseTiming();
    fb.pixels = drawing;
    state.ResumeTiming();
    draw_glow(fb, W / 2, 230, 420, 200);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GlowOverDrawing);

// The glow computed per pixel (square root and divide each time), for comparison only.
void BM_GlowPerPixel(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  clear(fb, 0xFF131314);
  const int cx = W / 2, cy = 230, rx = 420, ry = 200;
  for (auto _ : state) {
    for (int py = std::max(cy - ry, 0); py <= std::min<int>(H - 1, cy + ry); ++py) {
      for (int px = std::max(cx - rx, 0); px <= std::min<int>(W - 1, cx + rx); ++px) {
        const float nx = static_cast<float>(px - cx) / static_cast<float>(rx);
        const float ny = static_cast<float>(py - cy) / static_cast<float>(ry);
        const float sq = nx * nx + ny * ny;
        if (sq >= 1.0f) continue;
        const float k = 1.0f - std::sqrt(sq);
        const auto weight = static_cast<std::uint32_t>(k * k * 70.0f);
        if (weight > 0) blend_pixel(fb, px, py, GLOW_COLOR, weight);
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GlowPerPixel);

void BM_Sparkle28(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  for (auto _ : state) {
    draw_sparkle(fb, W / 2, 128, 28);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sparkle28);

Graphics make_graphics(Framebuffer& fb) {
  auto gfx = create_graphics(fb);
  if (!gfx) std::abort();
  return std::move(gfx).value();
}

void BM_DrawTextLine40(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(W, H);
  Graphics gfx = make_graphics(fb);
  const std::string line = "The quick brown fox jumps over a lazy do";  // 40 characters
  gfx.draw_text(line, 32, 100, 0xFFF3F4F6, 20.0f);                      // warm the cache
  for (auto _ : state) {
    gfx.draw_text(line, 32, 100, 0xFFF3F4F6, 20.0f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawTextLine40);

std::string answer_2000() {
  const std::string sentence =
      "Handheld consoles run small Linux systems, and this answer wraps across many lines. ";
  std::string text;
  while (text.size() < 2000) text += sentence;
  text.resize(2000);
  return text;
}

void BM_MeasureAnswer2000(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(16, 16);
  const Graphics gfx = make_graphics(fb);
  const std::string text = answer_2000();
  for (auto _ : state) benchmark::DoNotOptimize(gfx.measure_text(text, 20.0f));
}
BENCHMARK(BM_MeasureAnswer2000);

void BM_WrapAnswer2000(benchmark::State& state) {
  Framebuffer fb = make_offscreen_framebuffer(16, 16);
  const Graphics gfx = make_graphics(fb);
  const std::string text = answer_2000();
  for (auto _ : state) benchmark::DoNotOptimize(gfx.wrap_text(text, 780));
}
BENCHMARK(BM_WrapAnswer2000);

}  // namespace
}  // namespace zanli

BENCHMARK_MAIN();
