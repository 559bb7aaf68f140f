/*
 * Implements Painter. Each call adds the painter's origin to its layout-unit coordinates, converts
 * them to surface pixels through the layout scale, and hands them with the pixel clip to a
 * primitive or to Graphics' text routines. moved_to and clipped_to return changed copies, so a
 * derived painter never alters the one it came from. The two fill_around methods convert
 * everything to pixels when the scale is not one. They then write each row once through
 * paint_rows, laying the box's spans over the background.
 */
#include "graphics/painter.h"

#include <algorithm>
#include <cmath>

#include "graphics/text.h"

namespace zanli {

Painter::Painter(Graphics& graphics)
    : graphics_(&graphics),
      scale_(graphics.layout_scale()),
      clip_(surface_rect(graphics.surface())) {}

// The clip is already in surface pixels and is kept; only the scale and origin are reset, so
// callers pass coordinates they have converted with to_pixels.
Painter Painter::in_pixels() const {
  Painter raw = *this;
  raw.scale_ = {};
  raw.dx_ = 0;
  raw.dy_ = 0;
  return raw;
}

Rect Painter::to_pixels(const Rect& r) const {
  // The origin is added in units before scaling, so both edges of the box round together through
  // LayoutScale::rect.
  return scale_.rect({r.x + dx_, r.y + dy_, r.w, r.h});
}

Painter Painter::moved_to(const Rect& box) const {
  Painter moved = *this;
  moved.dx_ += box.x;
  moved.dy_ += box.y;
  return moved;
}

Painter Painter::clipped_to(const Rect& area) const {
  Painter clipped = *this;
  // Intersecting with the current clip means a clip can only shrink, so a narrowed painter stays
  // inside every clip it came from.
  clipped.clip_ = intersection(clip_, to_pixels(area));
  return clipped;
}

// Rounded up, so that a box over the whole layout covers the last pixel too.
std::int32_t Painter::surface_w() const {
  // Negating before and after the floor division rounds up: at scale 5/8 a 640-pixel width gives
  // -floor(-640 × 8 / 5) = 1024 units, and 641 pixels would give 1026.
  return -scale_.units(-std::int64_t{graphics_->surface().width});
}

std::int32_t Painter::surface_h() const {
  return -scale_.units(-std::int64_t{graphics_->surface().height});
}

Canvas Painter::canvas() const {
  return {graphics_->surface(), clip_};
}

void Painter::fill(const Rect& r, Color color) const {
  const Rect p = to_pixels(r);
  fill_rect(canvas(), p.x, p.y, p.w, p.h, color);
}

void Painter::fill_rounded(const Rect& r, std::int32_t radius, Color color) const {
  const Rect p = to_pixels(r);
  fill_rounded_rect(canvas(), p.x, p.y, p.w, p.h, scale_.px(radius), color);
}

void Painter::fill_around_rounded(const Rect& area, Color background, const Rect& box,
                                  std::int32_t radius, Color color) const {
  // At any other scale, area, box, radius and colours are converted to pixels once and drawn by a
  // pixel painter, so the row painting below only ever sees pixel coordinates.
  if (!scale_.is_one()) {
    in_pixels().fill_around_rounded(to_pixels(area), background, to_pixels(box), scale_.px(radius),
                                    color);
    return;
  }
  if (intersection(area, box) != box) {  // the box reaches outside: drawn the plain way
    fill(area, background);
    fill_rounded(box, radius, color);
    return;
  }
  // The clip is the area's pixels within the painter's clip, so background is written only inside
  // the area.
  const Canvas inside{graphics_->surface(),
                      intersection(clip_, {area.x + dx_, area.y + dy_, area.w, area.h})};
  const Rect b{box.x + dx_, box.y + dy_, box.w, box.h};
  // paint_rows covers each clipped row with the background and the core's row and column spans in
  // the box colour; the corners are added afterwards by fill_rounded_rect_corners.
  const RoundedRectCore core = rounded_rect_core(b.x, b.y, b.w, b.h, radius);
  paint_rows(inside, inside.clip.y, std::int64_t{inside.clip.y} + inside.clip.h, background,
             {{core.rows, color}, {core.columns, color}});
  fill_rounded_rect_corners(canvas(), b.x, b.y, b.w, b.h, radius, color);
}

void Painter::fill_around_outlined(const Rect& area, Color background, const Rect& box,
                                   std::int32_t radius, Color color, std::int32_t thickness,
                                   Color edge) const {
  if (!scale_.is_one()) {
    in_pixels().fill_around_outlined(to_pixels(area), background, to_pixels(box), scale_.px(radius),
                                     color, scale_.stroke(thickness), edge);
    return;
  }
  // Rows from below the top corners and the top edge lines to above their bottom twins: there
  // the box is whole and the outline is its thickness of columns at each side (no edge line,
  // no arc). The rows above and below are drawn the plain way.
  const std::int64_t inset = std::max<std::int64_t>(std::int64_t{radius} + 1, thickness);
  const std::int64_t mid_top = std::int64_t{box.y} + inset;
  const std::int64_t mid_end = std::int64_t{box.y} + box.h - inset;
  // A box reaching outside the area, a negative radius, no outline, a radius or outline too large
  // for the box, or no middle rows falls back to the two separate calls whose pixels this method
  // must match.
  const bool plain = intersection(area, box) != box || radius < 0 || thickness < 1 ||
                     2 * std::int64_t{radius} > box.w || 2 * std::int64_t{radius} > box.h ||
                     2 * std::int64_t{thickness} >= box.w || 2 * std::int64_t{thickness} >= box.h ||
                     mid_top >= mid_end;
  if (plain) {
    fill_around_rounded(area, background, box, radius, color);
    outline(box, radius, thickness, edge);
    return;
  }
  const auto top = static_cast<std::int32_t>(mid_top);
  const auto end = static_cast<std::int32_t>(mid_end);
  // The bands above top and from end down are drawn by the full methods under clips limited to
  // those bands, so corners and edge lines come out exactly as in the plain path.
  for (const Painter& part : {clipped_to({area.x, area.y, area.w, top - area.y}),
                              clipped_to({area.x, end, area.w, area.y + area.h - end})}) {
    part.fill_around_rounded(area, background, box, radius, color);
    part.outline(box, radius, thickness, edge);
  }
  const Painter middle = clipped_to({area.x, top, area.w, end - top});
  // When the middle band lies wholly outside the clip there is nothing left to paint.
  if (is_empty(middle.clip_)) return;
  // At scale one local units are pixels, so adding the origin gives surface pixels directly.
  const std::int32_t x = box.x + dx_;
  const std::int32_t y = top + dy_;
  const std::int32_t h = end - top;
  // Each middle row is written once from left to right: background, left edge, fill, right edge,
  // background.
  paint_rows(middle.canvas(), middle.clip_.y, std::int64_t{middle.clip_.y} + middle.clip_.h,
             background,
             {{{x, y, thickness, h}, edge},
              {{x + thickness, y, box.w - 2 * thickness, h}, color},
              {{x + box.w - thickness, y, thickness, h}, edge}});
}

void Painter::outline(const Rect& r, std::int32_t radius, std::int32_t thickness,
                      Color color) const {
  const Rect p = to_pixels(r);
  draw_rounded_rect(canvas(), p.x, p.y, p.w, p.h, scale_.px(radius), scale_.stroke(thickness),
                    color);
}

void Painter::circle(std::int32_t cx, std::int32_t cy, std::int32_t r, Color color) const {
  fill_circle(canvas(), x_px(cx), y_px(cy), scale_.px(r), color);
}

void Painter::ring(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t thickness,
                   Color color) const {
  draw_ring(canvas(), x_px(cx), y_px(cy), scale_.px(r), scale_.stroke(thickness), color);
}

void Painter::glow(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry) const {
  draw_glow(canvas(), x_px(cx), y_px(cy), scale_.px(rx), scale_.px(ry));
}

void Painter::sparkle(std::int32_t cx, std::int32_t cy, std::int32_t r) const {
  draw_sparkle(canvas(), x_px(cx), y_px(cy), scale_.px(r));
}

void Painter::mic_icon(std::int32_t cx, std::int32_t cy, std::int32_t size, Color color) const {
  draw_mic_icon(canvas(), x_px(cx), y_px(cy), scale_.px(size), color);
}

void Painter::finder_mark(std::int32_t x, std::int32_t y, Color color) const {
  // At scale one the primitive draws the mark at its own pixel size; otherwise the four bars are
  // scaled like any other boxes so they line up with the rest of the layout.
  if (scale_.is_one()) {
    draw_finder_mark(canvas(), x + dx_, y + dy_, color);
    return;
  }
  // The same 7 x 7 frame, 2 units thick, scaled as any other boxes.
  for (const Rect& bar :
       {Rect{x, y, 7, 2}, Rect{x, y + 5, 7, 2}, Rect{x, y, 2, 7}, Rect{x + 5, y, 2, 7}}) {
    fill(bar, color);
  }
}

void Painter::text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                   float size) const {
  // Position and size are scaled, but the clip is passed as stored, already in pixels.
  graphics_->draw_text(text, x_px(x), y_px(y), color, scale_.text(size), clip_);
}

void Painter::text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size,
                   TextFace face) const {
  graphics_->draw_text(text, x_px(x), y_px(y), color, scale_.text(size), clip_, face);
}

void Painter::text_centered(std::string_view text, std::int32_t y, Color color, float size) const {
  // Centred in pixels, so that scaling rounds the position once, not the width and the screen.
  const float px_size = scale_.text(size);
  const auto surface_px = static_cast<std::int32_t>(graphics_->surface().width);
  // For example, on a 1280-pixel surface a line measuring 300 pixels starts at x 490.
  graphics_->draw_text(text, (surface_px - graphics_->measure_text(text, px_size)) / 2, y_px(y),
                       color, px_size, clip_);
}

std::int32_t Painter::measure(std::string_view text, float size) const {
  // The pixel width is turned back into units rounded down: at scale 3/2, 301 pixels give 200
  // units.
  return scale_.units(graphics_->measure_text(text, scale_.text(size)));
}

std::int32_t Painter::measure(std::string_view text, float size, TextFace face) const {
  return scale_.units(graphics_->measure_text(text, scale_.text(size), face));
}

std::int32_t Painter::text_gap(std::int32_t gap, float size) const {
  // At scale 5/8 with size 12, text(12) is max(7.5, 11) = 11 pixels, so a 16-unit gap becomes
  // ceil(16 × 11 / 12) = 15 pixels, which rounds up to 24 units.
  if (scale_.is_one()) return gap;
  const auto pixels =
      static_cast<std::int64_t>(std::ceil(static_cast<float>(gap) * scale_.text(size) / size));
  return -scale_.units(-pixels);  // rounded up
}

std::vector<std::string> Painter::wrap(std::string_view text, std::int32_t max_width,
                                       float size) const {
  // The width limit is converted to pixels rounded down and the size to its drawn pixel size, so
  // wrapping is judged on the pixels actually drawn.
  return graphics_->wrap_text(text, scale_.px(max_width), scale_.text(size));
}

}  // namespace zanli
