#pragma once

// Whole frames for the screen benchmarks: a surface whose "device" is ordinary memory of the
// same layout, one screen state drawn and copied into it per frame, and ratios to the floor (one
// clear plus one copy) measured in interleaved rounds, so that a shared machine's changing load
// cancels out of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/text.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"

namespace zanli::bench {

// What a frame shows: the gallery's dark-theme state changed by prepare, or, without prepare,
// nothing but the floor's clear.
class FrameRig {
 public:
  FrameRig(int width, int height, const std::function<void(AppState&)>& prepare)
      : fb_(make_offscreen_framebuffer(static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height))),
        device_(std::size_t(width) * std::size_t(height) * 4) {
    fb_.map = device_.data();
    fb_.map_len = device_.size();
    fb_.stride = static_cast<std::uint32_t>(width) * 4;
    if (!prepare) return;
    Result<Graphics> graphics = create_graphics(fb_);
    if (!graphics) {
      std::fprintf(stderr, "%s\n", graphics.error().c_str());
      std::exit(1);
    }
    graphics_ = std::make_unique<Graphics>(std::move(graphics).value());
    graphics_->set_layout_scale(layout_scale_for(fb_.width, fb_.height));
    renderer_ = std::make_unique<ScreenRenderer>(*graphics_);
    prepare_gallery_state(state_, width, height, true);
    prepare(state_);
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

  // The state the frames are drawn from, for benchmarks that change it between frames.
  AppState& state() { return state_; }

 private:
  Framebuffer fb_;
  std::vector<std::uint8_t> device_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<ScreenRenderer> renderer_;
  AppState state_;
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ratios[i][round]: the time of a batch of rigs[i]'s frames over the time of a batch of the
// floor's frames at the start of the same round.
inline std::vector<std::vector<double>> interleaved_ratios(FrameRig& floor,
                                                           std::vector<FrameRig*> rigs, int rounds,
                                                           int frames) {
  const auto seconds_for = [frames](FrameRig& rig) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) rig.frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  floor.frame();
  for (FrameRig* rig : rigs) rig->frame();  // first frames: wrapping, glyph caches
  std::vector<std::vector<double>> ratios(rigs.size());
  for (int round = 0; round < rounds; ++round) {
    const double floor_time = seconds_for(floor);
    for (std::size_t i = 0; i < rigs.size(); ++i) {
      ratios[i].push_back(seconds_for(*rigs[i]) / floor_time);
    }
  }
  return ratios;
}

}  // namespace zanli::bench
