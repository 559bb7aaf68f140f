#pragma once

// What panels draw through: the primitives and text of one surface, seen from an origin of
// their own (a panel places its parts from its top-left corner) and limited to a clip. Moving
// and clipping cost one addition per coordinate and one intersection per call; the pixel loops
// below are the primitives' own.

#include <cstdint>
#include <string_view>

#include "graphics/primitives.h"
#include "pixels/rect.h"

namespace zanli {

class Graphics;

class Painter {
 public:
  // The whole surface of `graphics`, origin at its top-left corner.
  explicit Painter(Graphics& graphics);

  // Origin at the box's top-left corner (given in this painter's coordinates); same clip.
  Painter moved_to(const Rect& box) const;
  // Clip narrowed to `area` (in this painter's coordinates); same origin.
  Painter clipped_to(const Rect& area) const;

  // The surface's size, whatever the origin.
  std::int32_t surface_w() const;
  std::int32_t surface_h() const;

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
  // A line centred on the surface's width (not the origin's box), top at local row y.
  void text_centered(std::string_view text, std::int32_t y, Color color, float size) const;
  std::int32_t measure(std::string_view text, float size) const;

 private:
  Canvas canvas() const;

  Graphics* graphics_;
  std::int32_t dx_ = 0;  // surface x of local x 0
  std::int32_t dy_ = 0;
  Rect clip_;  // surface coordinates, inside the surface
};

}  // namespace zanli
