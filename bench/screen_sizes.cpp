// Every screen and state of the gallery drawn as whole frames at every listed size (clear,
// draw, copy into a mapped-memory stand-in). Google Benchmark prints each frame's time; the table
// at the end gives each as a ratio to the floor of one clear plus one copy at the same size, from
// interleaved rounds (see support/frame_rig.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/console_sizes.h"
#include "support/frame_rig.h"

namespace zanli::bench {
namespace {

void floor_frames(benchmark::State& bench, Size size) {
  FrameRig rig(size.width, size.height, {});
  for (auto _ : bench) rig.frame();
}

void scene_frames(benchmark::State& bench, Size size, const GalleryScene& scene) {
  FrameRig rig(size.width, size.height, scene.prepare);
  for (auto _ : bench) rig.frame();
}

// ratios[size][scene]
std::vector<std::vector<double>> measure_ratios(const std::vector<GalleryScene>& scenes) {
  std::vector<std::vector<double>> table;
  for (const Size& size : SIZES) {
    FrameRig floor(size.width, size.height, {});
    std::vector<std::unique_ptr<FrameRig>> owned;
    std::vector<FrameRig*> rigs;
    for (const GalleryScene& scene : scenes) {
      owned.push_back(std::make_unique<FrameRig>(size.width, size.height, scene.prepare));
      rigs.push_back(owned.back().get());
    }
    std::vector<double> medians;
    for (const auto& ratios : interleaved_ratios(floor, rigs, 15, 10)) {
      medians.push_back(median(ratios));
    }
    table.push_back(std::move(medians));
  }
  return table;
}

}  // namespace
}  // namespace zanli::bench

int main(int argc, char** argv) {
  using namespace zanli::bench;
  const std::vector<zanli::GalleryScene> scenes = zanli::gallery_scenes();
  for (const Size& size : SIZES) {
    benchmark::RegisterBenchmark(("floor/" + size.name()).c_str(), floor_frames, size);
    for (const zanli::GalleryScene& scene : scenes) {
      benchmark::RegisterBenchmark((scene.name + "/" + size.name()).c_str(), scene_frames, size,
                                   scene);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto table = measure_ratios(scenes);
  std::printf("\nFrame cost as a multiple of clear + present at the same size:\n");
  std::printf("  %-34s", "screen");
  for (const Size& size : SIZES) std::printf(" %10s", size.name().c_str());
  std::printf("\n");
  double worst = 0;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    std::printf("  %-34s", scenes[i].name.c_str());
    for (const auto& ratios : table) {
      std::printf(" %10.2f", ratios[i]);
      worst = std::max(worst, ratios[i]);
    }
    std::printf("\n");
  }
  std::printf("  worst: %.2f x floor\n", worst);
  benchmark::Shutdown();
  return 0;
}
