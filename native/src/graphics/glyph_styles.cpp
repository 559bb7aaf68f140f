#include "graphics/glyph_styles.h"

#include <algorithm>
#include <cmath>

namespace zanli {

namespace {

// How far the slanted face leans: columns per row.
constexpr float SLANT = 0.2f;

}  // namespace

CachedGlyph emboldened(const CachedGlyph& g) {
  CachedGlyph out;
  out.x_offset = g.x_offset;
  out.y_offset = g.y_offset;
  out.advance = g.advance + 1;
  if (g.width == 0 || g.height == 0) return out;
  out.width = g.width + 1;
  out.height = g.height;
  out.coverage.assign(std::size_t{out.width} * out.height, 0);
  for (std::uint32_t r = 0; r < g.height; ++r) {
    const std::uint8_t* from = g.coverage.data() + std::size_t{r} * g.width;
    std::uint8_t* to = out.coverage.data() + std::size_t{r} * out.width;
    for (std::uint32_t c = 0; c < out.width; ++c) {
      const std::uint8_t here = c < g.width ? from[c] : 0;
      const std::uint8_t left = c > 0 ? from[c - 1] : 0;
      to[c] = std::max(here, left);
    }
  }
  find_ink(out);
  return out;
}

CachedGlyph slanted(const CachedGlyph& g, float ascent) {
  if (g.width == 0 || g.height == 0) return g;
  // Each row moves right by SLANT times its height above the baseline; the lowest row's shift,
  // rounded down, moves the whole box so that every row's own shift is at least zero.
  const auto shift_of = [&](std::uint32_t r) {
    return (ascent - static_cast<float>(g.y_offset) - static_cast<float>(r) - 0.5f) * SLANT;
  };
  const float lowest = std::floor(shift_of(g.height - 1));
  const float widest = shift_of(0) - lowest;
  CachedGlyph out;
  out.advance = g.advance;
  out.y_offset = g.y_offset;
  out.x_offset = g.x_offset + static_cast<std::int32_t>(lowest);
  out.height = g.height;
  out.width = g.width + static_cast<std::uint32_t>(std::ceil(widest)) + 1;
  out.coverage.assign(std::size_t{out.width} * out.height, 0);
  for (std::uint32_t r = 0; r < g.height; ++r) {
    const float shift = shift_of(r) - lowest;
    const auto whole = static_cast<std::uint32_t>(shift);
    const float part = shift - static_cast<float>(whole);
    const std::uint8_t* from = g.coverage.data() + std::size_t{r} * g.width;
    std::uint8_t* to = out.coverage.data() + std::size_t{r} * out.width;
    for (std::uint32_t c = 0; c < g.width; ++c) {
      // Spread over the two columns it falls between, keeping the row's ink.
      const float value = from[c];
      const std::uint32_t at = c + whole;
      to[at] = static_cast<std::uint8_t>(
          std::min(255.0f, static_cast<float>(to[at]) + value * (1.0f - part) + 0.5f));
      if (at + 1 < out.width) {
        to[at + 1] = static_cast<std::uint8_t>(
            std::min(255.0f, static_cast<float>(to[at + 1]) + value * part + 0.5f));
      }
    }
  }
  find_ink(out);
  return out;
}

CachedGlyph emoji_in_box(const Font& emoji, int glyph, float size, const CachedGlyph& box) {
  // The box is as wide as its advance allows and as tall as the missing glyph's box.
  // One column is left for the emboldening below.
  const auto side = static_cast<std::uint32_t>(std::max(
      1, std::min(box.advance, static_cast<std::int32_t>(std::max(box.width, box.height))) - 1));
  CachedGlyph g = emoji.rasterize(glyph, size);
  // Rounding can leave the scaled glyph a pixel too large: shrink a little more until it fits.
  float scaled = size;
  for (int attempt = 0; attempt < 4 && std::max(g.width, g.height) > side; ++attempt) {
    scaled *= static_cast<float>(side) / static_cast<float>(std::max(g.width, g.height)) *
              (attempt == 0 ? 1.0f : 0.95f);
    g = emoji.rasterize(glyph, scaled);
  }
  // The emoji font's thin lines, emboldened like the bold text around them.
  g = emboldened(g);
  g.advance = box.advance;
  g.x_offset = (box.advance - static_cast<std::int32_t>(g.width)) / 2;
  g.y_offset = box.y_offset +
               (static_cast<std::int32_t>(box.height) - static_cast<std::int32_t>(g.height)) / 2;
  return g;
}

}  // namespace zanli
