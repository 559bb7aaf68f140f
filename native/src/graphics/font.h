#pragma once

// The UI font, parsed once at start-up, and the glyph metrics and coverage bitmaps the text
// renderer needs from it. The rasteriser behind it is stb_truetype.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace zanli {

// Liberation Sans Bold 2.1.5, compiled into the program at build time.
std::span<const std::uint8_t> embedded_font_data();
// Liberation Mono Regular for code, and Symbola's emoji, each cut down to the characters used.
std::span<const std::uint8_t> embedded_mono_font_data();
std::span<const std::uint8_t> embedded_emoji_font_data();

// Columns [begin, end) of one bitmap row holding every non-zero coverage value of that row;
// begin == end for a blank row.
struct InkRun {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// A glyph rasterised at one size.
struct CachedGlyph {
  std::vector<std::uint8_t> coverage;  // width x height, row-major; 0 untouched, 255 covered
  std::vector<InkRun> ink;             // one per row: drawing skips the blank margins
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x_offset = 0;  // bitmap left from the pen position
  std::int32_t y_offset = 0;  // bitmap top from the text's top y
  std::int32_t advance = 0;   // whole pixels the pen moves
};

// Fills g.ink from g.coverage.
void find_ink(CachedGlyph& g);

class Font {
 public:
  // The bytes must outlive the font (the embedded data lives for the whole run).
  static Result<Font> load(std::span<const std::uint8_t> data);

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  // The font's missing-glyph shape (0) for characters it does not map.
  int glyph_index(char32_t code_point) const;
  // Advance width in pixels at this size (the pixel size is the em size).
  float advance_width(int glyph, float size) const;
  // Truncated toward zero: what the pen moves, and what widths are summed from.
  std::int32_t advance(int glyph, float size) const {
    return static_cast<std::int32_t>(advance_width(glyph, size));
  }
  float ascent(float size) const;
  CachedGlyph rasterize(int glyph, float size) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The embedded font, or "Failed to load embedded font: {reason}".
Result<Font> load_embedded_font();
// Any of the embedded fonts, failing the same way.
Result<Font> load_embedded_font(std::span<const std::uint8_t> data);

}  // namespace zanli
