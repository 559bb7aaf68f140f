#pragma once

// Text on the frame surface: one line per draw_text call, no markup, kerning or shaping.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "framebuffer/framebuffer.h"
#include "graphics/font.h"
#include "graphics/layout_scale.h"

namespace zanli {

// Sizes are keyed in tenths of a pixel, truncated: 16.0 and 16.05 share glyphs, 16.1 does not.
std::uint32_t size_key(float size);

// How a run of text is drawn. Plain is the UI font as it is; the emphasised faces are made from
// its glyphs; Mono is the code font (characters it lacks fall back to Plain's).
enum class TextFace : std::uint8_t {
  Plain = 0,
  Strong = 1,
  Slanted = 2,
  StrongSlanted = 3,
  Mono = 4
};
// size_key with the face in its top byte (Plain keys equal size_key).
std::uint32_t face_size_key(float size, TextFace face);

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

// A whole line of text kept as the pixels it leaves on a plain background. Segments are the
// runs of a row that drawing the line reads or writes (each glyph row's ink, widened as
// draw_glyph widens it), relative to the pen start and the top y.
struct KeptLine {
  struct Segment {
    std::int32_t row;
    std::int32_t column;
    std::int32_t length;
    std::uint32_t first;  // index of its first pixel in a variant
  };
  struct Variant {
    Color color = 0;
    Color background = 0;
    std::vector<Color> pixels;
  };
  Rect box;                  // every glyph box of the line
  std::int32_t ink_row = 0;  // the first inked pixel of the first glyph with ink
  std::int32_t ink_column = 0;
  bool has_ink = false;
  std::vector<Segment> segments;
  std::size_t pixel_count = 0;
  std::vector<Variant> variants;  // at most KEPT_LINE_VARIANTS, replaced in turn
  std::size_t next_variant = 0;
};

// Kept lines are found by the text's view, without copying it.
struct KeptLineView {
  std::string_view text;
  std::uint32_t size_key;
};

struct KeptLineKey {
  std::string text;
  std::uint32_t size_key;
  bool operator==(const KeptLineKey&) const = default;
  bool operator==(const KeptLineView& view) const {
    return size_key == view.size_key && text == view.text;
  }
};

struct KeptLineKeyHash {
  using is_transparent = void;
  std::size_t operator()(const KeptLineView& key) const {
    return std::hash<std::string_view>{}(key.text) ^ (std::size_t{key.size_key} * 31);
  }
  std::size_t operator()(const KeptLineKey& key) const {
    return (*this)(KeptLineView{key.text, key.size_key});
  }
};

inline constexpr std::size_t KEPT_LINE_VARIANTS = 4;
// Lines and their pixels kept at most; past either every kept line is dropped and lines are
// kept anew as they are drawn.
inline constexpr std::size_t KEPT_LINE_LIMIT = 4096;
inline constexpr std::size_t KEPT_LINE_PIXEL_LIMIT = std::size_t{1} << 20;  // 4 MiB
// Longer texts are never kept.
inline constexpr std::size_t KEPT_LINE_MAX_BYTES = 1024;

// Wrapped lines are measured at this size; callers that wrap draw at it.
inline constexpr float WRAP_TEXT_SIZE = 20.0f;

// A line as draw_text placed it: the box around its glyphs' ink (empty when it has none) and the
// part of the surface it was allowed to change.
struct DrawnText {
  std::string text;
  float size = 0;
  Rect ink;
  Rect clip;
};

// Draws into the surface it was made with, which must stay where it is for Graphics' lifetime.
class Graphics {
 public:
  // Without a mono font Mono draws Plain; without an emoji font emoji are the missing-glyph box.
  Graphics(Framebuffer& surface, Font font, std::optional<Font> mono = std::nullopt,
           std::optional<Font> emoji = std::nullopt);
  Graphics(Graphics&&) noexcept = default;
  Graphics& operator=(Graphics&&) noexcept = default;

  // One line, top at y, pen starting at x. The colour's alpha byte is ignored; pixels outside
  // the surface are skipped, and characters past its right edge are not looked at.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size);
  // The same, leaving every pixel outside `clip` (surface coordinates) as it is.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size,
                 const Rect& clip);
  // The same in another face.
  void draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color, float size,
                 const Rect& clip, TextFace face);
  // The pen advance draw_text would make: the sum of the truncated glyph advances.
  std::int32_t measure_text(std::string_view text, float size) const;
  std::int32_t measure_text(std::string_view text, float size, TextFace face) const;
  // Splits at line feeds, then fills lines greedily word by word at `size`; a word wider than
  // max_width is broken between characters.
  std::vector<std::string> wrap_text(std::string_view text, std::int32_t max_width,
                                     float size = WRAP_TEXT_SIZE) const;

  // The factor from layout units to this surface's pixels (1 unless the screen asks for another).
  const LayoutScale& layout_scale() const { return scale_; }
  void set_layout_scale(const LayoutScale& scale) { scale_ = scale; }

  // Every line drawn while a log is set is also appended to it; for checking layouts.
  void set_text_log(std::vector<DrawnText>* log) { text_log_ = log; }
  std::vector<DrawnText>* text_log() const { return text_log_; }

  Framebuffer& surface() { return *surface_; }
  const Font& font() const { return font_; }
  const GlyphCache& cache() const { return cache_; }

 private:
  const CachedGlyph& glyph(char32_t code_point, float size, std::uint32_t key);
  CachedGlyph make_glyph(char32_t code_point, float size, TextFace face) const;
  void log_text(std::string_view text, std::int32_t x, std::int32_t y, float size,
                std::uint32_t key, const Rect& open);
  void draw_glyph(Framebuffer& fb, const CachedGlyph& g, GlyphKey key, std::int64_t left,
                  std::int64_t top, Color opaque, const Rect& clip);
  // Decodes the line and looks up its glyphs into chars_ and glyphs_, up to the pen limit.
  std::int64_t prepare_glyphs(std::string_view text, std::int64_t x, float size, std::uint32_t key,
                              std::int64_t last_pen);
  // Draws the line from its kept pixels when it lies inside the clip on a plain background;
  // false when it has to be drawn glyph by glyph.
  bool draw_kept_line(std::string_view text, std::int32_t x, std::int32_t y, Color opaque,
                      float size, std::uint32_t key, const Rect& open);
  KeptLine& kept_line(std::string_view text, float size, std::uint32_t key);
  // font_.advance(font_.glyph_index(c), size), remembered: panels measure their lines each time
  // they are drawn.
  std::int32_t advance_of(char32_t c, float size, TextFace face = TextFace::Plain) const;
  std::int32_t face_advance(char32_t c, float size, TextFace face) const;
  const KeptLine::Variant& kept_variant(KeptLine& line, Color opaque, Color background,
                                        std::uint32_t key);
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
  LayoutScale scale_;
  std::vector<DrawnText>* text_log_ = nullptr;
  Font font_;
  std::optional<Font> mono_;
  std::optional<Font> emoji_;
  GlyphCache cache_;
  // Most text lands on a plain fill (bubbles, cards, the background): each such glyph box is
  // blended once per colour pair and afterwards copied, row by row of its ink.
  std::unordered_map<LitGlyphKey, std::vector<Color>, LitGlyphKeyHash> lit_;
  SlotTable<GlyphSlot, 256> glyph_slots_;
  SlotTable<LitSlot, 256> lit_slots_;
  std::vector<const CachedGlyph*> glyphs_;  // per call, kept to avoid reallocating
  std::vector<char32_t> chars_;
  // Most lines are drawn again and again on the same fill (bubbles, panels, legends): each is
  // laid out and blended once and afterwards copied run by run, without looking at its glyphs.
  std::unordered_map<KeptLineKey, KeptLine, KeptLineKeyHash, std::equal_to<>> kept_;
  struct AdvanceSlot {
    char32_t code_point = 0;
    std::uint32_t size_bits = 0;
    TextFace face = TextFace::Plain;
    std::int32_t advance = 0;
    bool valid = false;
  };
  mutable std::array<AdvanceSlot, 1024> advances_{};
  std::size_t kept_pixels_ = 0;
};

// Graphics on the embedded font, or "Failed to load embedded font: {reason}".
Result<Graphics> create_graphics(Framebuffer& surface);

}  // namespace zanli
