#include "graphics/painter.h"

#include <algorithm>

#include "graphics/text.h"

namespace zanli {

Painter::Painter(Graphics& graphics)
    : graphics_(&graphics), clip_(surface_rect(graphics.surface())) {}

Painter Painter::moved_to(const Rect& box) const {
  Painter moved = *this;
  moved.dx_ += box.x;
  moved.dy_ += box.y;
  return moved;
}

Painter Painter::clipped_to(const Rect& area) const {
  Painter clipped = *this;
  clipped.clip_ = intersection(clip_, {area.x + dx_, area.y + dy_, area.w, area.h});
  return clipped;
}

std::int32_t Painter::surface_w() const {
  return static_cast<std::int32_t>(graphics_->surface().width);
}

std::int32_t Painter::surface_h() const {
  return static_cast<std::int32_t>(graphics_->surface().height);
}

Canvas Painter::canvas() const {
  return {graphics_->surface(), clip_};
}

void Painter::fill(const Rect& r, Color color) const {
  fill_rect(canvas(), r.x + dx_, r.y + dy_, r.w, r.h, color);
}

void Painter::fill_rounded(const Rect& r, std::int32_t radius, Color color) const {
  fill_rounded_rect(canvas(), r.x + dx_, r.y + dy_, r.w, r.h, radius, color);
}

void Painter::fill_around_rounded(const Rect& area, Color background, const Rect& box,
                                  std::int32_t radius, Color color) const {
  if (intersection(area, box) != box) {  // the box reaches outside: drawn the plain way
    fill(area, background);
    fill_rounded(box, radius, color);
    return;
  }
  const Canvas inside{graphics_->surface(),
                      intersection(clip_, {area.x + dx_, area.y + dy_, area.w, area.h})};
  const Rect b{box.x + dx_, box.y + dy_, box.w, box.h};
  const RoundedRectCore core = rounded_rect_core(b.x, b.y, b.w, b.h, radius);
  paint_rows(inside, inside.clip.y, std::int64_t{inside.clip.y} + inside.clip.h, background,
             {{core.rows, color}, {core.columns, color}});
  fill_rounded_rect_corners(canvas(), b.x, b.y, b.w, b.h, radius, color);
}

void Painter::fill_around_outlined(const Rect& area, Color background, const Rect& box,
                                   std::int32_t radius, Color color, std::int32_t thickness,
                                   Color edge) const {
  // Rows from below the top corners and the top edge lines to above their bottom twins: there
  // the box is whole and the outline is its thickness of columns at each side (no edge line,
  // no arc). The rows above and below are drawn the plain way.
  const std::int64_t inset = std::max<std::int64_t>(std::int64_t{radius} + 1, thickness);
  const std::int64_t mid_top = std::int64_t{box.y} + inset;
  const std::int64_t mid_end = std::int64_t{box.y} + box.h - inset;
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
  for (const Painter& part : {clipped_to({area.x, area.y, area.w, top - area.y}),
                              clipped_to({area.x, end, area.w, area.y + area.h - end})}) {
    part.fill_around_rounded(area, background, box, radius, color);
    part.outline(box, radius, thickness, edge);
  }
  const Painter middle = clipped_to({area.x, top, area.w, end - top});
  if (is_empty(middle.clip_)) return;
  const std::int32_t x = box.x + dx_;
  const std::int32_t y = top + dy_;
  const std::int32_t h = end - top;
  paint_rows(middle.canvas(), middle.clip_.y, std::int64_t{middle.clip_.y} + middle.clip_.h,
             background,
             {{{x, y, thickness, h}, edge},
              {{x + thickness, y, box.w - 2 * thickness, h}, color},
              {{x + box.w - thickness, y, thickness, h}, edge}});
}

void Painter::outline(const Rect& r, std::int32_t radius, std::int32_t thickness,
                      Color color) const {
  draw_rounded_rect(canvas(), r.x + dx_, r.y + dy_, r.w, r.h, radius, thickness, color);
}

void Painter::circle(std::int32_t cx, std::int32_t cy, std::int32_t r, Color color) const {
  fill_circle(canvas(), cx + dx_, cy + dy_, r, color);
}

void Painter::ring(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t thickness,
                   Color color) const {
  draw_ring(canvas(), cx + dx_, cy + dy_, r, thickness, color);
}

void Painter::glow(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry) const {
  draw_glow(canvas(), cx + dx_, cy + dy_, rx, ry);
}

void Painter::sparkle(std::int32_t cx, std::int32_t cy, std::int32_t r) const {
  draw_sparkle(canvas(), cx + dx_, cy + dy_, r);
}

void Painter::mic_icon(std::int32_t cx, std::int32_t cy, std::int32_t size, Color color) const {
  draw_mic_icon(canvas(), cx + dx_, cy + dy_, size, color);
}

void Painter::finder_mark(std::int32_t x, std::int32_t y, Color color) const {
  draw_finder_mark(canvas(), x + dx_, y + dy_, color);
}

void Painter::text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                   float size) const {
  graphics_->draw_text(text, x + dx_, y + dy_, color, size, clip_);
}

void Painter::text_centered(std::string_view text, std::int32_t y, Color color, float size) const {
  graphics_->draw_text(text, (surface_w() - measure(text, size)) / 2, y + dy_, color, size, clip_);
}

std::int32_t Painter::measure(std::string_view text, float size) const {
  return graphics_->measure_text(text, size);
}

}  // namespace zanli
