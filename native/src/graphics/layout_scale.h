#pragma once

// One layout for every screen: panels, dock and transcript are written in layout units and turned
// into pixels by one factor chosen from the screen size. The factor is a fraction so that the
// consoles whose layout is drawn 1:1 (1024 x 768 and 1280 x 720) get exactly the pixels the
// units name, with no rounding anywhere.

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "pixels/rect.h"

namespace zanli {

// The smallest screen the layout is written for: every size is scaled so that this fits.
inline constexpr std::int64_t LAYOUT_MIN_WIDTH = 1024;
inline constexpr std::int64_t LAYOUT_MIN_HEIGHT = 720;
// Text on a screen scaled down never gets smaller than this, in pixels.
inline constexpr float MIN_TEXT_PIXELS = 11.0f;

struct LayoutScale {
  std::int64_t num = 1;
  std::int64_t den = 1;

  bool is_one() const { return num == den; }
  bool operator==(const LayoutScale&) const = default;

  // Units to pixels and back, rounded down (toward the top left).
  std::int32_t px(std::int64_t units) const { return floor_div(units * num, den); }
  std::int32_t units(std::int64_t pixels) const { return floor_div(pixels * den, num); }

  // A line width or stroke: never thinner than one pixel when it is there at all.
  std::int32_t stroke(std::int32_t units) const {
    return units > 0 ? std::max(1, px(units)) : units;
  }

  // The pixels of a box, found from its edges so that boxes that touch in units touch on screen.
  Rect rect(const Rect& r) const {
    const std::int32_t left = px(r.x);
    const std::int32_t top = px(r.y);
    return {left, top, px(std::int64_t{r.x} + r.w) - left, px(std::int64_t{r.y} + r.h) - top};
  }

  // A font size in pixels; small text is kept readable on small screens.
  float text(float size) const {
    if (is_one()) return size;
    const float scaled = size * static_cast<float>(num) / static_cast<float>(den);
    return std::max(scaled, std::min(size, MIN_TEXT_PIXELS));
  }

 private:
  static std::int32_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return static_cast<std::int32_t>(q * b > a ? q - 1 : q);
  }
};

// The largest factor at which LAYOUT_MIN_WIDTH x LAYOUT_MIN_HEIGHT units fit the screen: 1 at
// 1024 x 768 and 1280 x 720, 3/2 at 1920 x 1080, 5/8 at 640 x 480.
inline LayoutScale layout_scale_for(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {};
  LayoutScale s;
  if (std::int64_t{width} * LAYOUT_MIN_HEIGHT <= std::int64_t{height} * LAYOUT_MIN_WIDTH) {
    s = {width, LAYOUT_MIN_WIDTH};
  } else {
    s = {height, LAYOUT_MIN_HEIGHT};
  }
  const std::int64_t g = std::gcd(s.num, s.den);
  return {s.num / g, s.den / g};
}

}  // namespace zanli
