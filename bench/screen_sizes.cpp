// Every screen and state of the gallery drawn as whole frames at both consoles' sizes (clear,
// draw, copy into a mapped-memory stand-in), each as a ratio to the floor of one clear plus one
// copy at the same size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"

namespace zanli {
namespace {

struct Size {
  int width, height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size SIZES[] = {{1024, 768}, {1280, 720}};

// A frame surface whose "device" is ordinary memory of the same layout.
struct Surface {
  Framebuffer fb;
  std::vector<std::uint8_t> device;
  explicit Surface(Size size)
      : fb(make_offscreen_framebuffer(static_cast<std::uint32_t>(size.width),
                                      static_cast<std::uint32_t>(size.height))),
        device(std::size_t(size.width) * std::size_t(size.height) * 4) {
    fb.map = device.data();
    fb.map_len = device.size();
    fb.stride = static_cast<std::uint32_t>(size.width) * 4;
  }
};

void floor_frames(benchmark::State& bench, Size size) {
  Surface surface(size);
  for (auto _ : bench) {
    clear(surface.fb, 0xFF131314);
    copy_frame(surface.fb);
    benchmark::ClobberMemory();
  }
}

void scene_frames(benchmark::State& bench, Size size, const GalleryScene& scene) {
  Surface surface(size);
  Result<Graphics> graphics = create_graphics(surface.fb);
  if (!graphics) {
    bench.SkipWithError(graphics.error().c_str());
    return;
  }
  ScreenRenderer renderer(*graphics);
  AppState state;
  prepare_gallery_state(state, size.width, size.height, true);
  scene.prepare(state);
  for (auto _ : bench) {
    renderer.draw(state);
    copy_frame(surface.fb);
    benchmark::ClobberMemory();
  }
}

// Keeps each run's CPU time per frame (steadier than wall time on a shared machine).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace zanli

int main(int argc, char** argv) {
  using namespace zanli;
  const std::vector<GalleryScene> scenes = gallery_scenes();
  for (const Size& size : SIZES) {
    benchmark::RegisterBenchmark(("floor/" + size.name()).c_str(), floor_frames, size);
    for (const GalleryScene& scene : scenes) {
      benchmark::RegisterBenchmark((scene.name + "/" + size.name()).c_str(), scene_frames, size,
                                   scene);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  std::printf("\nFrame cost as a multiple of clear + present at the same size:\n");
  std::printf("  %-34s %10s %10s\n", "screen", "1024x768", "1280x720");
  std::printf("  %-34s %8.0fus %8.0fus\n", "(floor)", t.at("floor/1024x768") / 1e3,
              t.at("floor/1280x720") / 1e3);
  double worst = 0;
  for (const GalleryScene& scene : scenes) {
    std::printf("  %-34s", scene.name.c_str());
    for (const Size& size : SIZES) {
      const auto found = t.find(scene.name + "/" + size.name());
      if (found == t.end()) {
        std::printf(" %10s", "-");
        continue;
      }
      const double ratio = found->second / t.at("floor/" + size.name());
      worst = std::max(worst, ratio);
      std::printf(" %10.2f", ratio);
    }
    std::printf("\n");
  }
  std::printf("  worst: %.2f x floor\n", worst);
  benchmark::Shutdown();
  return 0;
}
