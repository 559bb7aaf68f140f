#pragma once

// Text on the frame surface: one line per draw_text call, no markup, kerning or shaping.

#include <array>
#include <cstddef>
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

// A glyph already blended in one colour over one plain background colour.
struct LitGlyphKey {
  GlyphKey glyph;
  Color color;
  Color background;
  bool operator==(const LitGlyphKey&) const = default;
};

struct LitGlyphKeyHash {
  std::size_t operator()(const LitGlyphKey& key) const {
    return GlyphKeyHash{}(key.glyph) ^
           std::hash<std::uint64_t>{}((std::uint64_t{key.color} << 32) | key.background) * 31;
  }
};

// A small direct-mapped table in front of a hash map: most lookups of a line hit the entry the
// previous line (or character) left. Moving it empties the source, whose entries point into
// maps that moved away with it.
template <typename Slot, std::size_t N>
struct SlotTable {
  std::array<Slot, N> slots{};
  SlotTable() = default;
  SlotTable(SlotTable&& other) noexcept : slots(other.slots) { other.clear(); }
  SlotTable& operator=(SlotTable&& other) noexcept {
    slots = other.slots;
    other.clear();
    return *this;
  }
  void clear() { slots.fill(Slot{}); }
  Slot& at(std::size_t hash) { return slots[hash % N]; }
};

// Lit glyphs kept at most; past that the whole set is dropped and rebuilt as text is drawn.
inline constexpr std::size_t LIT_GLYPH_LIMIT = 2048;

// Wrapped lines are measured at this size; callers that wrap draw at it.
inline constexpr float WRAP_TEXT_SIZE = 20.0f;

// Draws into the surface it was made with, which must stay where it is for Graphics' lifetime.
class Graphics {
 public:
  Graphics(Framebuffer& surface, Font font);
  Graphics(Graphics&&) noexcept = default;
  Graphics& operator=(Graphics&&) noexcept = default;

  // One line, top at y, pen starting at x. The colour's alpha byte is ignored; pixels outside
  // the surface are skipped, and characters past its right edge are not looked at.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size);
  // The same, leaving every pixel outside `clip` (surface coordinates) as it is.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size,
                 const Rect& clip);
  // The pen advance draw_text would make: the sum of the truncated glyph advances.
  std::int32_t measure_text(std::string_view text, float size) const;
  // Splits at line feeds, then fills lines greedily word by word at WRAP_TEXT_SIZE; a word
  // wider than max_width is broken between characters.
  std::vector<std::string> wrap_text(std::string_view text, std::int32_t max_width) const;

  Framebuffer& surface() { return *surface_; }
  const Font& font() const { return font_; }
  const GlyphCache& cache() const { return cache_; }

 private:
  const CachedGlyph& glyph(char32_t code_point, float size, std::uint32_t key);
  void draw_glyph(const CachedGlyph& g, GlyphKey key, std::int64_t left, std::int64_t top,
                  Color opaque, const Rect& clip);
  const Color* lit_glyph(const CachedGlyph& g, GlyphKey key, Color opaque, Color background);

  struct GlyphSlot {
    GlyphKey key{};
    const CachedGlyph* glyph = nullptr;
  };
  struct LitSlot {
    LitGlyphKey key{};
    const Color* pixels = nullptr;
  };

  Framebuffer* surface_;
  Font font_;
  GlyphCache cache_;
  // Most text lands on a plain fill (bubbles, cards, the background): each such glyph box is
  // blended once per colour pair and afterwards copied, row by row of its ink.
  std::unordered_map<LitGlyphKey, std::vector<Color>, LitGlyphKeyHash> lit_;
  SlotTable<GlyphSlot, 256> glyph_slots_;
  SlotTable<LitSlot, 256> lit_slots_;
  std::vector<const CachedGlyph*> glyphs_;  // per call, kept to avoid reallocating
  std::vector<char32_t> chars_;
};

// Graphics on the embedded font, or "Failed to load embedded font: {reason}".
Result<Graphics> create_graphics(Framebuffer& surface);

}  // namespace zanli
