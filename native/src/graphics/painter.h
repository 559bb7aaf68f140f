#pragma once

// What panels draw through: the primitives and text of one surface, seen from an origin of
// their own (a panel places its parts from its top-left corner) and limited to a clip. Every
// coordinate, size and font size is in layout units, turned into pixels by the surface's layout
// scale (graphics/layout_scale.h); at scale 1 units are pixels. Moving and clipping cost one
// addition per coordinate and one intersection per call; the pixel loops below are the
// primitives' own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/layout_scale.h"
#include "graphics/primitives.h"
#include "pixels/rect.h"

namespace zanli {

class Graphics;
enum class TextFace : std::uint8_t;

class Painter {
 public:
  // The whole surface of `graphics`, origin at its top-left corner.
  explicit Painter(Graphics& graphics);

  // Origin at the box's top-left corner (given in this painter's coordinates); same clip.
  Painter moved_to(const Rect& box) const;
  // Clip narrowed to `area` (in this painter's coordinates); same origin.
  Painter clipped_to(const Rect& area) const;

  // The surface's size in layout units, whatever the origin.
  std::int32_t surface_w() const;
  std::int32_t surface_h() const;
  const LayoutScale& scale() const { return scale_; }
  // The surface pixels of a box given in this painter's units.
  Rect to_pixels(const Rect& r) const;
  // This painter with units equal to surface pixels, origin at the surface's corner, same clip:
  // for what must land on whole pixels, such as the modules of a QR code.
  Painter in_pixels() const;

  void fill(const Rect& r, Color color) const;
  void fill_rounded(const Rect& r, std::int32_t radius, Color color) const;
  // The same pixels as fill(area, background) followed by fill_rounded(box, radius, color),
  // but each row of the area is stored once, from left to right.
  void fill_around_rounded(const Rect& area, Color background, const Rect& box, std::int32_t radius,
                           Color color) const;
  void outline(const Rect& r, std::int32_t radius, std::int32_t thickness, Color color) const;
  // The same pixels as fill_around_rounded(area, background, box, radius, color) followed by
  // outline(box, radius, thickness, edge), with the rows between the corners stored once:
  // background, edge, fill, edge, background.
  void fill_around_outlined(const Rect& area, Color background, const Rect& box,
                            std::int32_t radius, Color color, std::int32_t thickness,
                            Color edge) const;
  void circle(std::int32_t cx, std::int32_t cy, std::int32_t r, Color color) const;
  void ring(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t thickness,
            Color color) const;
  void glow(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry) const;
  void sparkle(std::int32_t cx, std::int32_t cy, std::int32_t r) const;
  void mic_icon(std::int32_t cx, std::int32_t cy, std::int32_t size, Color color) const;
  void finder_mark(std::int32_t x, std::int32_t y, Color color) const;

  void text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size) const;
  void text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size,
            TextFace face) const;
  // A line centred on the surface's width (not the origin's box), top at local row y.
  void text_centered(std::string_view text, std::int32_t y, Color color, float size) const;
  std::int32_t measure(std::string_view text, float size) const;
  std::int32_t measure(std::string_view text, float size, TextFace face) const;
  // A gap of `gap` units next to text of `size` units, grown as much as the text is where small
  // text is kept larger than the scale would make it (a line anchored to the bottom edge).
  std::int32_t text_gap(std::int32_t gap, float size) const;
  // Graphics::wrap_text with the width in units and the text drawn at `size` units.
  std::vector<std::string> wrap(std::string_view text, std::int32_t max_width, float size) const;

 private:
  Canvas canvas() const;
  std::int32_t x_px(std::int32_t x) const { return scale_.px(std::int64_t{x} + dx_); }
  std::int32_t y_px(std::int32_t y) const { return scale_.px(std::int64_t{y} + dy_); }

  Graphics* graphics_;
  LayoutScale scale_;
  std::int32_t dx_ = 0;  // layout x of local x 0
  std::int32_t dy_ = 0;
  Rect clip_;  // surface coordinates, inside the surface
};

}  // namespace zanli
