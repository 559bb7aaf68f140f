#pragma once

#include <vector>

#include "framebuffer/framebuffer.h"

namespace zanli {

// The welcome screen's large glow, kept as finished pixels. draw_glow blends every pixel of a
// 840 x 400 box with square roots each frame; the glow always lands on the plain background
// (nothing is drawn before it below row 53, where its weight becomes non-zero), so the blended
// rows are computed once per size and background and then copied. The pixels are the same as
// draw_glow's.
class GlowLayer {
 public:
  void draw(Framebuffer& fb, int cx, int cy, int rx, int ry, Color background);

 private:
  struct Run {
    int y = 0;
    int x = 0;
    std::vector<Color> pixels;
  };
  void build(const Framebuffer& fb, int cx, int cy, int rx, int ry, Color background);

  bool built_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  int cx_ = 0, cy_ = 0, rx_ = 0, ry_ = 0;
  Color background_ = 0;
  std::vector<Run> runs_;
};

}  // namespace zanli
