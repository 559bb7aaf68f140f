/*
 * Draws a handful of symbols as antialiased glyphs built from shapes tested point by point in a
 * unit square. pictogram_glyph takes a box glyph and keeps its advance, offsets and size. It fits
 * the largest centred square inside that box and samples each pixel on a 4 × 4 grid against the
 * shape chosen by shape_of. The hit counts become coverage, and each row's ink run is recorded as
 * it goes. U+FE0F becomes an empty glyph that still advances, and any other unlisted code point
 * yields no value.
 */
#include "graphics/pictograms.h"

#include <algorithm>
#include <cmath>

namespace zanli {

namespace {

// Shapes are described in a unit square, u to the right and v downwards.
bool in_triangle(float u, float v, float ax, float ay, float bx, float by, float cx, float cy) {
  // A two-dimensional cross product of an edge and the point: its sign tells which side of the
  // edge the point lies on, and zero means it lies on the edge's line.
  const auto side = [u, v](float x0, float y0, float x1, float y1) {
    return (x1 - x0) * (v - y0) - (y1 - y0) * (u - x0);
  };
  const float d1 = side(ax, ay, bx, by);
  const float d2 = side(bx, by, cx, cy);
  const float d3 = side(cx, cy, ax, ay);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  // The point is inside, or on an edge, when no two signs disagree; this holds for either winding
  // order of the corners.
  return !(negative && positive);
}

bool in_rect(float u, float v, float x0, float y0, float x1, float y1) {
  // Half-open bounds, so rectangles that touch share no sample.
  return u >= x0 && u < x1 && v >= y0 && v < y1;
}

bool in_circle(float u, float v, float cx, float cy, float r) {
  return (u - cx) * (u - cx) + (v - cy) * (v - cy) < r * r;
}

// A warning sign: a solid triangle with the exclamation mark left open.
bool warning_sign(float u, float v) {
  // The apex is at the top centre and the base runs along the bottom; the bar and the dot are cut
  // out of the triangle.
  if (!in_triangle(u, v, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f)) return false;
  const bool bar = in_rect(u, v, 0.43f, 0.3f, 0.57f, 0.68f);
  const bool dot = in_rect(u, v, 0.43f, 0.76f, 0.57f, 0.9f);
  return !bar && !dot;
}

// A hand pointing right, drawn as a fist with a long index finger.
bool pointing_hand(float u, float v) {
  const bool finger = in_rect(u, v, 0.35f, 0.22f, 1.0f, 0.42f);
  const bool fist =
      in_rect(u, v, 0.0f, 0.3f, 0.6f, 0.95f) && !in_rect(u, v, 0.0f, 0.3f, 0.12f, 0.45f);
  const bool knuckles = in_rect(u, v, 0.6f, 0.5f, 0.68f, 0.9f);
  const bool gaps =
      in_rect(u, v, 0.12f, 0.6f, 0.6f, 0.64f) || in_rect(u, v, 0.12f, 0.77f, 0.6f, 0.81f);
  // The two thin gaps are subtracted after the union, cutting the fist into bands; the fist also
  // loses its top-left corner.
  return (finger || fist || knuckles) && !gaps;
}

// A rocket standing upright: nose, body with a window, two fins and a flame.
bool rocket(float u, float v) {
  const bool nose = in_triangle(u, v, 0.5f, 0.0f, 0.7f, 0.3f, 0.3f, 0.3f);
  // The window is a hole in the body only; the nose, fins and flame are not cut by it.
  const bool body = in_rect(u, v, 0.3f, 0.3f, 0.7f, 0.75f) && !in_circle(u, v, 0.5f, 0.45f, 0.08f);
  const bool left_fin = in_triangle(u, v, 0.3f, 0.5f, 0.3f, 0.8f, 0.05f, 0.8f);
  const bool right_fin = in_triangle(u, v, 0.7f, 0.5f, 0.95f, 0.8f, 0.7f, 0.8f);
  const bool flame = in_triangle(u, v, 0.38f, 0.8f, 0.62f, 0.8f, 0.5f, 1.0f);
  return nose || body || left_fin || right_fin || flame;
}

// A robot's head: antenna, a square face with two eyes and a mouth left open.
bool robot(float u, float v) {
  const bool antenna =
      in_rect(u, v, 0.45f, 0.08f, 0.55f, 0.25f) || in_circle(u, v, 0.5f, 0.08f, 0.08f);
  const bool ears =
      in_rect(u, v, 0.0f, 0.45f, 0.1f, 0.7f) || in_rect(u, v, 0.9f, 0.45f, 1.0f, 0.7f);
  const bool face = in_rect(u, v, 0.1f, 0.25f, 0.9f, 1.0f);
  const bool eyes = in_circle(u, v, 0.32f, 0.5f, 0.1f) || in_circle(u, v, 0.68f, 0.5f, 0.1f);
  const bool mouth = in_rect(u, v, 0.3f, 0.75f, 0.7f, 0.85f);
  // Eyes and mouth are holes in the face alone; the antenna and ears are added whole.
  return antenna || ears || (face && !eyes && !mouth);
}

using Shape = bool (*)(float, float);

Shape shape_of(char32_t code_point) {
  switch (code_point) {
    case U'\u26A0':
      return warning_sign;
    case U'\U0001F449':
      return pointing_hand;
    case U'\U0001F680':
      return rocket;
    case U'\U0001F916':
      return robot;
    default:
      return nullptr;
  }
}

// 4 × 4 = 16 samples per pixel, so coverage rises by 255 / 16, about 16, per hit.
constexpr int SAMPLES = 4;  // per pixel and axis, for smooth edges

}  // namespace

std::optional<CachedGlyph> pictogram_glyph(char32_t code_point, const CachedGlyph& box) {
  // The emoji presentation selector draws nothing but still moves the pen by the box's advance.
  if (code_point == U'\uFE0F') {
    CachedGlyph nothing;
    nothing.advance = box.advance;
    return nothing;
  }
  const Shape shape = shape_of(code_point);
  if (shape == nullptr) return std::nullopt;

  CachedGlyph g;
  g.advance = box.advance;
  g.x_offset = box.x_offset;
  g.y_offset = box.y_offset;
  g.width = box.width;
  g.height = box.height;
  // An empty box yields an empty glyph that keeps the box's placement and advance.
  if (g.width == 0 || g.height == 0) return g;
  // Square, centred in the box, so that the shapes keep their proportions.
  const std::uint32_t side = std::min(g.width, g.height);
  // For example, a 10 × 14 box gives side 10, left 0 and top 2, so rows 0, 1, 12 and 13 fall
  // outside the square and stay blank.
  const float left = static_cast<float>(g.width - side) / 2.0f;
  const float top = static_cast<float>(g.height - side) / 2.0f;
  // step is one sample's width in shape units, 1/40 for side 10.
  const float step = 1.0f / static_cast<float>(side * SAMPLES);
  g.coverage.assign(std::size_t{g.width} * g.height, 0);
  g.ink.assign(g.height, InkRun{});
  for (std::uint32_t r = 0; r < g.height; ++r) {
    InkRun& ink = g.ink[r];
    // begin starts past the last column so that the first inked column lowers it, while end is
    // raised by each inked column.
    ink.begin = g.width;
    for (std::uint32_t c = 0; c < g.width; ++c) {
      int hits = 0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          // Each sample sits at the centre of its cell: the pixel's left edge in shape units plus
          // sx whole steps and half a step.
          const float u = (static_cast<float>(c) - left) / static_cast<float>(side) +
                          (static_cast<float>(sx) + 0.5f) * step;
          const float v = (static_cast<float>(r) - top) / static_cast<float>(side) +
                          (static_cast<float>(sy) + 0.5f) * step;
          // Samples outside the unit square, in the margins of a non-square box, never count as
          // hits.
          if (u >= 0 && u < 1 && v >= 0 && v < 1 && shape(u, v)) ++hits;
        }
      }
      if (hits == 0) continue;
      // For example, 12 of 16 samples give 12 × 255 / 16 = 191.
      g.coverage[std::size_t{r} * g.width + c] =
          static_cast<std::uint8_t>(hits * 255 / (SAMPLES * SAMPLES));
      ink.begin = std::min(ink.begin, c);
      ink.end = c + 1;
    }
    // A row with no ink still has end 0, so begin is reset to give the empty run {0, 0}, the same
    // form find_ink produces.
    if (ink.end == 0) ink.begin = 0;
  }
  return g;
}

}  // namespace zanli
