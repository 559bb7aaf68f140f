/*
 * Wraps stb_truetype behind Font's Impl. load checks the bytes, parses the font once and keeps its
 * units per em and line ascent. The other methods turn metrics given in font units into pixels
 * with the em scale for the requested size. rasterize combines the bitmap box, the ascent and the
 * advance into a CachedGlyph placed from the text's top. find_ink then records each row's inked
 * columns so that drawing can skip blank margins.
 */
#include "graphics/font.h"

#include <cmath>

// The one translation unit that compiles the rasteriser.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace zanli {

// ascent_units is filled only when has_line_metrics is set at load.
struct Font::Impl {
  stbtt_fontinfo info{};
  float units_per_em = 0;
  int ascent_units = 0;
  bool has_line_metrics = false;
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Result<Font> Font::load(std::span<const std::uint8_t> data) {
  // The parser trusts the table directory, so a buffer shorter than one is refused up front.
  if (data.size() < 12) return Result<Font>::failure("font data is too short");
  // Index 0 picks the first face, so a font collection yields its first font; a negative offset
  // means the bytes are not a recognised font.
  const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
  if (offset < 0) return Result<Font>::failure("no font at index 0");
  auto impl = std::make_unique<Impl>();
  if (stbtt_InitFont(&impl->info, data.data(), offset) == 0) {
    return Result<Font>::failure("missing or malformed cmap, head, hhea or hmtx table");
  }
  // unitsPerEm sits at offset 18 of the head table.
  impl->units_per_em = static_cast<float>(ttUSHORT(impl->info.data + impl->info.head + 18));
  // The value is unsigned, so this refuses exactly zero, which would make every em-to-pixel scale
  // a division by zero.
  if (impl->units_per_em <= 0) return Result<Font>::failure("units per em is zero");
  impl->has_line_metrics = impl->info.hhea != 0;
  if (impl->has_line_metrics) {
    int descent = 0;
    int line_gap = 0;
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent_units, &descent, &line_gap);
  }
  return Font(std::move(impl));
}

int Font::glyph_index(char32_t code_point) const {
  return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(code_point));
}

float Font::advance_width(int glyph, float size) const {
  int advance_units = 0;
  int left_bearing = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance_units, &left_bearing);
  // Size is the em height in pixels: an advance of 1139 units in a 2048-unit em at size 16 gives
  // 1139 × 16 / 2048 ≈ 8.9 pixels, which advance() truncates to 8.
  return static_cast<float>(advance_units) * stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
}

float Font::ascent(float size) const {
  if (!impl_->has_line_metrics) return size * 0.8f;
  return static_cast<float>(impl_->ascent_units) *
         stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
}

// Trims zero coverage from both ends of each row, so row 0 0 7 255 0 gives {2, 4}; a row of all
// zeros ends with begin meeting end and is stored as the empty run {0, 0}.
void find_ink(CachedGlyph& g) {
  g.ink.assign(g.height, InkRun{});
  for (std::uint32_t r = 0; r < g.height; ++r) {
    const std::uint8_t* row = g.coverage.data() + std::size_t{r} * g.width;
    std::uint32_t begin = 0;
    std::uint32_t end = g.width;
    while (begin < end && row[begin] == 0) ++begin;
    while (end > begin && row[end - 1] == 0) --end;
    g.ink[r] = begin < end ? InkRun{begin, end} : InkRun{};
  }
}

CachedGlyph Font::rasterize(int glyph, float size) const {
  const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, size);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bitmap box, y down
  // The box is relative to the pen on the baseline with y growing downward, so y0 is negative for
  // ink above the baseline.
  stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
  CachedGlyph g;
  // Clamped at zero so that a glyph with no outline, such as a space, gets an empty bitmap rather
  // than a wrapped-around unsigned size.
  g.width = static_cast<std::uint32_t>(std::max(x1 - x0, 0));
  g.height = static_cast<std::uint32_t>(std::max(y1 - y0, 0));
  g.x_offset = x0;
  // In y-up terms the bitmap's bottom is ymin = -y1, so ascent - (ymin + height) = ascent + y0.
  g.y_offset = static_cast<std::int32_t>(std::lround(ascent(size) + static_cast<float>(y0)));
  g.advance = advance(glyph, size);
  // Empty glyphs keep empty coverage and ink vectors, so drawing has nothing to walk over.
  if (g.width > 0 && g.height > 0) {
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    const int w = static_cast<int>(g.width);
    // The stride equals the width, matching the packed row-major layout that find_ink and drawing
    // read.
    stbtt_MakeGlyphBitmap(&impl_->info, g.coverage.data(), w, static_cast<int>(g.height), w, scale,
                          scale, glyph);
    find_ink(g);
  }
  return g;
}

Result<Font> load_embedded_font() {
  return load_embedded_font(embedded_font_data());
}

Result<Font> load_embedded_font(std::span<const std::uint8_t> data) {
  auto font = Font::load(data);
  // The loader's own reason follows the prefix, e.g. "Failed to load embedded font: no font at
  // index 0".
  if (!font) return Result<Font>::failure("Failed to load embedded font: " + font.error());
  return font;
}

}  // namespace zanli
