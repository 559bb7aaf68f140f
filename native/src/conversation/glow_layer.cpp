#include "conversation/glow_layer.h"

#include <algorithm>

#include "graphics/primitives.h"

namespace zanli {

void GlowLayer::build(const Framebuffer& fb, int cx, int cy, int rx, int ry, Color background) {
  built_ = true;
  width_ = fb.width;
  height_ = fb.height;
  cx_ = cx;
  cy_ = cy;
  rx_ = rx;
  ry_ = ry;
  background_ = background;
  runs_.clear();
  Framebuffer scratch = make_offscreen_framebuffer(fb.width, fb.height);
  clear(scratch, background);
  draw_glow(scratch, cx, cy, rx, ry);
  // Keep, per row, the span from the first to the last pixel the glow changed.
  for (std::uint32_t y = 0; y < scratch.height; ++y) {
    const Color* row = scratch.pixels.data() + std::size_t{y} * scratch.width;
    const Color* end = row + scratch.width;
    const Color* first = std::find_if(row, end, [&](Color c) { return c != background; });
    if (first == end) continue;
    const Color* last = end;
    while (*(last - 1) == background) --last;
    runs_.push_back(
        {static_cast<int>(y), static_cast<int>(first - row), std::vector<Color>(first, last)});
  }
}

void GlowLayer::draw(Framebuffer& fb, int cx, int cy, int rx, int ry, Color background) {
  if (!built_ || width_ != fb.width || height_ != fb.height || cx_ != cx || cy_ != cy ||
      rx_ != rx || ry_ != ry || background_ != background) {
    build(fb, cx, cy, rx, ry, background);
  }
  for (const Run& run : runs_) {
    std::copy(
        run.pixels.begin(), run.pixels.end(),
        fb.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t(run.y) * fb.width) + run.x);
  }
}

}  // namespace zanli
