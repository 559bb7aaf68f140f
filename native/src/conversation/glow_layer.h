#pragma once

#include <functional>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/layout_scale.h"

namespace zanli {

class Graphics;
struct DrawnText;

// What the kept centre looks like besides its size and background.
struct CentreLook {
  bool glow = false;
  Color headline = 0;
  Color subline = 0;
  bool operator==(const CentreLook&) const = default;
};

// The welcome screen's centre (the glow, the large mark and the two lines under it) kept as
// finished pixels. draw_glow blends every pixel of a 840 x 400 box and the text over it is
// blended glyph by glyph, each frame; the centre always lands on the plain background (the top
// bar, drawn before it, ends above row 53, where it begins), so it is drawn once per size and
// look on a cleared surface of its own and afterwards copied, row by row, from the first to the
// last pixel it changed. The pixels are the same as drawing it.
class GlowLayer {
 public:
  // Copies the centre into the surface (cleared to `background`). `paint` draws it, and is
  // called again when the surface's size, the background or the look changes.
  void draw(Graphics& graphics, Color background, const CentreLook& look,
            const std::function<void(Graphics&)>& paint);

 private:
  struct Run {
    int y = 0;
    int x = 0;
    std::vector<Color> pixels;
  };
  void build(const Framebuffer& fb, const LayoutScale& scale, std::vector<DrawnText>* text_log,
             Color background, const std::function<void(Graphics&)>& paint);

  bool built_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  LayoutScale scale_;
  Color background_ = 0;
  CentreLook look_;
  std::vector<Run> runs_;
};

}  // namespace zanli
