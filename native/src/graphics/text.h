#pragma once

// Text on the frame surface: one line per draw_text call, no markup, kerning or shaping.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "framebuffer/framebuffer.h"
#include "graphics/font.h"

namespace zanli {

// Sizes are keyed in tenths of a pixel, truncated: 16.0 and 16.05 share glyphs, 16.1 does not.
std::uint32_t size_key(float size);

struct GlyphKey {
  char32_t code_point;
  std::uint32_t size_key;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& key) const {
    return std::hash<std::uint64_t>{}((std::uint64_t{key.code_point} << 32) | key.size_key);
  }
};

// Every (character, size) drawn so far; nothing is evicted (the font never changes).
using GlyphCache = std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash>;
inline constexpr std::size_t GLYPH_CACHE_INITIAL_ENTRIES = 448;

// Wrapped lines are measured at this size; callers that wrap draw at it.
inline constexpr float WRAP_TEXT_SIZE = 20.0f;

// Draws into the surface it was made with, which must stay where it is for Graphics' lifetime.
class Graphics {
 public:
  Graphics(Framebuffer& surface, Font font);

  // One line, top at y, pen starting at x. The colour's alpha byte is ignored; pixels outside
  // the surface are skipped.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size);
  // The pen advance draw_text would make: the sum of the truncated glyph advances.
  std::int32_t measure_text(std::string_view text, float size) const;
  // Splits at line feeds, then fills lines greedily word by word at WRAP_TEXT_SIZE; a word
  // wider than max_width stands alone, unbroken.
  std::vector<std::string> wrap_text(std::string_view text, std::int32_t max_width) const;

  Framebuffer& surface() { return *surface_; }
  const Font& font() const { return font_; }
  const GlyphCache& cache() const { return cache_; }

 private:
  const CachedGlyph& glyph(char32_t code_point, float size, std::uint32_t key);

  Framebuffer* surface_;
  Font font_;
  GlyphCache cache_;
};

// Graphics on the embedded font, or "Failed to load embedded font: {reason}".
Result<Graphics> create_graphics(Framebuffer& surface);

}  // namespace zanli
