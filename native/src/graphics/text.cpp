#include "graphics/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "graphics/glyph_styles.h"
#include "graphics/pictograms.h"
#include "graphics/primitives.h"
#include "text/utf8.h"

namespace zanli {

std::uint32_t size_key(float size) {
  const float tenths = std::floor(size * 10.0f);
  return tenths > 0 ? static_cast<std::uint32_t>(tenths) : 0;
}

std::uint32_t face_size_key(float size, TextFace face) {
  return size_key(size) | (std::uint32_t{static_cast<std::uint8_t>(face)} << 24);
}

Graphics::Graphics(Framebuffer& surface, Font font, std::optional<Font> mono,
                   std::optional<Font> emoji)
    : surface_(&surface), font_(std::move(font)), mono_(std::move(mono)), emoji_(std::move(emoji)) {
  cache_.reserve(GLYPH_CACHE_INITIAL_ENTRIES);
}

namespace {

TextFace face_of_key(std::uint32_t key) {
  return static_cast<TextFace>(key >> 24);
}

bool is_strong(TextFace face) {
  return face == TextFace::Strong || face == TextFace::StrongSlanted;
}

bool is_slanted(TextFace face) {
  return face == TextFace::Slanted || face == TextFace::StrongSlanted;
}

}  // namespace

CachedGlyph Graphics::make_glyph(char32_t code_point, float size, TextFace face) const {
  if (face == TextFace::Mono && mono_) {
    const int index = mono_->glyph_index(code_point);
    if (index != 0) return mono_->rasterize(index, size);
  }
  const int index = font_.glyph_index(code_point);
  CachedGlyph g = font_.rasterize(index, size);
  if (index == 0) {
    // The few pictograms of the app's own texts first, then the emoji font, in the box's place.
    if (auto pictogram = pictogram_glyph(code_point, g)) {
      g = std::move(*pictogram);
    } else if (emoji_) {
      const int emoji = emoji_->glyph_index(code_point);
      if (emoji != 0) g = emoji_in_box(*emoji_, emoji, size, g);
    }
  }
  if (is_slanted(face)) g = slanted(g, font_.ascent(size));
  if (is_strong(face)) g = emboldened(g);
  return g;
}

namespace {

std::size_t slot_hash(GlyphKey key) {
  return std::size_t{key.code_point} * 31 + key.size_key;
}

}  // namespace

const CachedGlyph& Graphics::glyph(char32_t code_point, float size, std::uint32_t key) {
  const GlyphKey glyph_key{code_point, key};
  GlyphSlot& slot = glyph_slots_.at(slot_hash(glyph_key));
  if (slot.glyph != nullptr && slot.key == glyph_key) return *slot.glyph;
  auto it = cache_.find(glyph_key);
  if (it == cache_.end()) {
    it = cache_.emplace(glyph_key, make_glyph(code_point, size, face_of_key(key))).first;
  }
  slot = {glyph_key, &it->second};
  return it->second;
}

namespace {

constexpr std::int64_t KEPT_LINE_JOIN = 16;

// Four pixels as one generic vector (SSE2 on x86-64, NEON on ARM).
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

U32x4 load4(const Color* p) {
  U32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store4(Color* p, U32x4 v) {
  std::memcpy(p, &v, sizeof v);
}

// Columns [begin, end) of one glyph row to check and copy.
struct Columns {
  std::int64_t begin;
  std::int64_t end;
};

// The row's ink clipped to the visible columns of the box, widened within them to at least four
// pixels so that it can be handled as groups of four (the last group overlapping the one before).
Columns columns_of(const InkRun& ink, std::int64_t c_begin, std::int64_t c_end) {
  std::int64_t begin = std::max<std::int64_t>(ink.begin, c_begin);
  std::int64_t end = std::min<std::int64_t>(ink.end, c_end);
  if (begin >= end) return {0, 0};
  if (end - begin < 4) {
    end = std::min<std::int64_t>(c_end, begin + 4);
    begin = std::max<std::int64_t>(c_begin, end - 4);
  }
  return {begin, end};
}

// Whether row[begin, end) is the background colour throughout.
bool none_set(U32x4 v) {
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// Most inked rows are four to eight pixels wide: two groups, the second overlapping the first.
bool is_plain(const Color* row, Columns cols, Color background) {
  const std::int64_t n = cols.end - cols.begin;
  if (n < 4) {
    Color differ = 0;
    for (std::int64_t c = cols.begin; c < cols.end; ++c) differ |= row[c] ^ background;
    return differ == 0;
  }
  const U32x4 bg = U32x4{} + background;
  U32x4 differ = (load4(row + cols.begin) ^ bg) | (load4(row + cols.end - 4) ^ bg);
  for (std::int64_t c = cols.begin + 4; c + 4 < cols.end; c += 4) differ |= load4(row + c) ^ bg;
  return none_set(differ);
}

void copy_columns(Color* row, const Color* lit, Columns cols) {
  const std::int64_t n = cols.end - cols.begin;
  if (n < 4) {
    std::copy(lit + cols.begin, lit + cols.end, row + cols.begin);
    return;
  }
  const U32x4 first = load4(lit + cols.begin);
  const U32x4 last = load4(lit + cols.end - 4);
  for (std::int64_t c = cols.begin + 4; c + 4 < cols.end; c += 4) store4(row + c, load4(lit + c));
  store4(row + cols.begin, first);
  store4(row + cols.end - 4, last);
}

}  // namespace

const Color* Graphics::lit_glyph(const CachedGlyph& g, GlyphKey key, Color opaque,
                                 Color background) {
  const LitGlyphKey lit_key{key, opaque, background};
  LitSlot& slot = lit_slots_.at(slot_hash(key) + opaque + background);
  if (slot.pixels != nullptr && slot.key == lit_key) return slot.pixels;
  auto it = lit_.find(lit_key);
  if (it != lit_.end()) {
    slot = {lit_key, it->second.data()};
    return slot.pixels;
  }
  if (lit_.size() >= LIT_GLYPH_LIMIT) {
    lit_.clear();
    lit_slots_.clear();
  }
  // Blank pixels keep the background word as it is, alpha byte included, as drawing them would.
  std::vector<Color> lit(g.coverage.size(), background);
  for (std::size_t i = 0; i < lit.size(); ++i) {
    if (g.coverage[i] != 0) lit[i] = blend_color(background, opaque, g.coverage[i]);
  }
  const Color* pixels = lit_.emplace(lit_key, std::move(lit)).first->second.data();
  // The slot may have been cleared above; it is the same object either way.
  lit_slots_.at(slot_hash(key) + opaque + background) = {lit_key, pixels};
  return pixels;
}

void Graphics::draw_glyph(Framebuffer& fb, const CachedGlyph& g, GlyphKey key, std::int64_t left,
                          std::int64_t top, Color opaque, const Rect& clip) {
  const std::int64_t w = g.width;
  // The box is clipped once; rows and columns outside the clip are never visited.
  const std::int64_t c_begin = std::max<std::int64_t>(0, clip.x - left);
  const std::int64_t c_end = std::min<std::int64_t>(w, std::int64_t{clip.x} + clip.w - left);
  const std::int64_t r_begin = std::max<std::int64_t>(0, clip.y - top);
  const std::int64_t r_end = std::min<std::int64_t>(g.height, std::int64_t{clip.y} + clip.h - top);
  if (c_begin >= c_end || r_begin >= r_end) return;
  // Row r of the box, indexed by glyph column.
  const auto row_of = [&](std::int64_t r) {
    return fb.pixels.data() + (top + r) * std::int64_t{fb.width} + left;
  };

  // Text mostly lands on a plain fill: the colour under the glyph's first inked pixel is taken
  // as its background, and every row lying wholly on it copies the pixels blended beforehand.
  // Other rows (the previous glyph's ink, a gradient) are blended pixel by pixel.
  const Color* lit = nullptr;
  Color background = 0;
  for (std::int64_t r = r_begin; r < r_end; ++r) {
    const Columns cols = columns_of(g.ink[static_cast<std::size_t>(r)], c_begin, c_end);
    if (cols.begin >= cols.end) continue;
    Color* row = row_of(r);
    if (lit == nullptr) {
      background = row[cols.begin];
      lit = lit_glyph(g, key, opaque, background);
    }
    if (is_plain(row, cols, background)) {
      copy_columns(row, lit + r * w, cols);
    } else {
      blend_weighted_run(row + cols.begin, g.coverage.data() + r * w + cols.begin,
                         static_cast<std::size_t>(cols.end - cols.begin), opaque);
    }
  }
}

void Graphics::draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                         float size) {
  draw_text(text, x, y, color, size, surface_rect(*surface_));
}

std::int64_t Graphics::prepare_glyphs(std::string_view text, std::int64_t x, float size,
                                      std::uint32_t key, std::int64_t last_pen) {
  std::size_t end = 0;
  std::int64_t pen = x;
  chars_.clear();
  glyphs_.clear();
  // Every glyph is made ready before any is drawn; cache entries never move once inserted.
  while (end < text.size() && pen <= last_pen) {
    const char32_t c = next_code_point(text, end);
    const CachedGlyph& g = glyph(c, size, key);
    chars_.push_back(c);
    glyphs_.push_back(&g);
    pen += g.advance;
  }
  return pen;
}

KeptLine& Graphics::kept_line(std::string_view text, float size, std::uint32_t key) {
  auto it = kept_.find(KeptLineView{text, key});
  if (it != kept_.end()) return it->second;
  if (kept_.size() >= KEPT_LINE_LIMIT) {
    kept_.clear();
    kept_pixels_ = 0;
  }
  KeptLine line;
  prepare_glyphs(text, 0, size, key, INT64_MAX);
  struct Piece {
    std::int64_t row, begin, end;
  };
  std::vector<Piece> pieces;
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool any_box = false;
  std::int64_t pen = 0;
  for (const CachedGlyph* g : glyphs_) {
    const std::int64_t gx = pen + g->x_offset;
    pen += g->advance;
    if (g->width == 0 || g->height == 0) continue;
    const std::int64_t gw = g->width;
    if (!any_box) {
      left = gx;
      top = g->y_offset;
      right = gx + gw;
      bottom = std::int64_t{g->y_offset} + g->height;
      any_box = true;
    }
    left = std::min(left, gx);
    top = std::min<std::int64_t>(top, g->y_offset);
    right = std::max(right, gx + gw);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{g->y_offset} + g->height);
    for (std::uint32_t r = 0; r < g->height; ++r) {
      const Columns cols = columns_of(g->ink[r], 0, gw);
      if (cols.begin >= cols.end) continue;
      if (!line.has_ink) {
        line.has_ink = true;
        line.ink_row = g->y_offset + static_cast<std::int32_t>(r);
        line.ink_column = static_cast<std::int32_t>(gx + cols.begin);
      }
      pieces.push_back({std::int64_t{g->y_offset} + r, gx + cols.begin, gx + cols.end});
    }
  }
  line.box = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
              static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
  // Runs of a row less than a word space apart are joined: fewer, longer copies, and the gap is
  // checked to be background like the rest.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
    return a.row != b.row ? a.row < b.row : a.begin < b.begin;
  });
  for (const Piece& piece : pieces) {
    KeptLine::Segment* last = line.segments.empty() ? nullptr : &line.segments.back();
    if (last != nullptr && last->row == piece.row &&
        piece.begin <= last->column + last->length + KEPT_LINE_JOIN) {
      last->length = static_cast<std::int32_t>(
          std::max<std::int64_t>(last->column + last->length, piece.end) - last->column);
      continue;
    }
    line.segments.push_back({static_cast<std::int32_t>(piece.row),
                             static_cast<std::int32_t>(piece.begin),
                             static_cast<std::int32_t>(piece.end - piece.begin), 0});
  }
  for (KeptLine::Segment& segment : line.segments) {
    segment.first = static_cast<std::uint32_t>(line.pixel_count);
    line.pixel_count += static_cast<std::size_t>(segment.length);
  }
  // The layout counts against the limit as the pixels it takes up.
  kept_pixels_ += line.segments.size() * sizeof(KeptLine::Segment) / sizeof(Color);
  return kept_.emplace(KeptLineKey{std::string(text), key}, std::move(line)).first->second;
}

const KeptLine::Variant& Graphics::kept_variant(KeptLine& line, Color opaque, Color background,
                                                std::uint32_t key) {
  for (const KeptLine::Variant& variant : line.variants) {
    if (variant.color == opaque && variant.background == background) return variant;
  }
  // The line drawn glyph by glyph on a plain surface of its box (chars_ and glyphs_ hold it).
  Framebuffer scratch = make_offscreen_framebuffer(static_cast<std::uint32_t>(line.box.w),
                                                   static_cast<std::uint32_t>(line.box.h));
  std::fill(scratch.pixels.begin(), scratch.pixels.end(), background);
  const Rect all = surface_rect(scratch);
  std::int64_t pen = -std::int64_t{line.box.x};
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const CachedGlyph& g = *glyphs_[i];
    draw_glyph(scratch, g, GlyphKey{chars_[i], key}, pen + g.x_offset,
               std::int64_t{g.y_offset} - line.box.y, opaque, all);
    pen += g.advance;
  }
  if (line.variants.size() < KEPT_LINE_VARIANTS) {
    line.variants.emplace_back();
    kept_pixels_ += line.pixel_count;
  }
  KeptLine::Variant& variant = line.variants[line.next_variant % line.variants.size()];
  line.next_variant = (line.next_variant + 1) % KEPT_LINE_VARIANTS;
  variant.color = opaque;
  variant.background = background;
  variant.pixels.resize(line.pixel_count);
  for (const KeptLine::Segment& s : line.segments) {
    const Color* from = scratch.pixels.data() +
                        static_cast<std::size_t>(s.row - line.box.y) * scratch.width +
                        static_cast<std::size_t>(s.column - line.box.x);
    std::copy(from, from + s.length, variant.pixels.begin() + s.first);
  }
  return variant;
}

bool Graphics::draw_kept_line(std::string_view text, std::int32_t x, std::int32_t y, Color opaque,
                              float size, std::uint32_t key, const Rect& open) {
  // A text this long runs past any screen; the plain path stops looking at it there.
  if (text.size() > KEPT_LINE_MAX_BYTES) return false;
  if (kept_pixels_ > KEPT_LINE_PIXEL_LIMIT) {
    kept_.clear();
    kept_pixels_ = 0;
  }
  KeptLine& line = kept_line(text, size, key);
  if (!line.has_ink) return false;  // nothing to copy: the plain path has nothing to draw either
  const std::int64_t box_x = std::int64_t{x} + line.box.x;
  const std::int64_t box_y = std::int64_t{y} + line.box.y;
  if (box_x < open.x || box_y < open.y || box_x + line.box.w > std::int64_t{open.x} + open.w ||
      box_y + line.box.h > std::int64_t{open.y} + open.h) {
    return false;
  }
  Framebuffer& fb = *surface_;
  const auto at = [&](std::int32_t row, std::int32_t column) {
    return fb.pixels.data() + (std::int64_t{y} + row) * std::int64_t{fb.width} + x + column;
  };
  const Color background = *at(line.ink_row, line.ink_column);
  for (const KeptLine::Segment& s : line.segments) {
    if (!is_plain(at(s.row, s.column), {0, s.length}, background)) return false;
  }
  const KeptLine::Variant* variant = nullptr;
  for (const KeptLine::Variant& v : line.variants) {
    if (v.color == opaque && v.background == background) variant = &v;
  }
  if (variant == nullptr) {
    prepare_glyphs(text, 0, size, key, INT64_MAX);
    variant = &kept_variant(line, opaque, background, key);
  }
  for (const KeptLine::Segment& s : line.segments) {
    copy_columns(at(s.row, s.column), variant->pixels.data() + s.first, {0, s.length});
  }
  return true;
}

void Graphics::draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                         float size, const Rect& clip) {
  draw_text(text, x, y, color, size, clip, TextFace::Plain);
}

void Graphics::draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                         float size, const Rect& clip, TextFace face) {
  const Rect open = intersection(clip, surface_rect(*surface_));
  const std::uint32_t key = face_size_key(size, face);
  const Color opaque = color | 0xFF000000u;
  if (text_log_ != nullptr) log_text(text, x, y, size, key, open);
  if (draw_kept_line(text, x, y, opaque, size, key, open)) return;
  // Pens only move right, and no glyph reaches back further than its size: once the pen is
  // that far past the clip, the rest of the line cannot show and is not even decoded.
  const std::int64_t last_pen =
      std::int64_t{open.x} + open.w + static_cast<std::int64_t>(std::ceil(size)) + 1;
  prepare_glyphs(text, x, size, key, last_pen);
  std::int64_t pen = x;
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    const CachedGlyph& g = *glyphs_[i];
    draw_glyph(*surface_, g, GlyphKey{chars_[i], key}, pen + g.x_offset,
               std::int64_t{y} + g.y_offset, opaque, open);
    pen += g.advance;
  }
}

void Graphics::log_text(std::string_view text, std::int32_t x, std::int32_t y, float size,
                        std::uint32_t key, const Rect& open) {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  std::int64_t pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const CachedGlyph& g = glyph(next_code_point(text, i), size, key);
    if (g.width > 0 && g.height > 0) {
      const std::int64_t gl = pen + g.x_offset;
      const std::int64_t gt = std::int64_t{y} + g.y_offset;
      left = any ? std::min(left, gl) : gl;
      top = any ? std::min(top, gt) : gt;
      right = any ? std::max<std::int64_t>(right, gl + g.width) : gl + g.width;
      bottom = any ? std::max<std::int64_t>(bottom, gt + g.height) : gt + g.height;
      any = true;
    }
    pen += g.advance;
  }
  Rect ink{};
  if (any) {
    ink = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
           static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
  }
  text_log_->push_back({std::string(text), size, ink, open});
}

// The advance make_glyph gives the character, without rasterising it.
std::int32_t Graphics::face_advance(char32_t c, float size, TextFace face) const {
  if (face == TextFace::Mono && mono_) {
    const int index = mono_->glyph_index(c);
    if (index != 0) return mono_->advance(index, size);
  }
  return font_.advance(font_.glyph_index(c), size) + (is_strong(face) ? 1 : 0);
}

std::int32_t Graphics::advance_of(char32_t c, float size, TextFace face) const {
  std::uint32_t size_bits = 0;
  std::memcpy(&size_bits, &size, sizeof size_bits);
  const std::uint32_t mixed = (static_cast<std::uint32_t>(c) * 0x9E3779B1u) ^
                              (size_bits * 0x85EBCA6Bu) ^ static_cast<std::uint32_t>(face);
  AdvanceSlot& slot = advances_[(mixed >> 16) % advances_.size()];
  if (!slot.valid || slot.code_point != c || slot.size_bits != size_bits || slot.face != face) {
    slot = {c, size_bits, face, face_advance(c, size, face), true};
  }
  return slot.advance;
}

std::int32_t Graphics::measure_text(std::string_view text, float size) const {
  return measure_text(text, size, TextFace::Plain);
}

std::int32_t Graphics::measure_text(std::string_view text, float size, TextFace face) const {
  std::int32_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    width += advance_of(next_code_point(text, i), size, face);
  }
  return width;
}

std::vector<std::string> Graphics::wrap_text(std::string_view text, std::int32_t max_width,
                                             float size) const {
  std::vector<std::string> lines;
  const std::int32_t space_width = measure_text(" ", size);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::vector<char32_t> piece = decode_utf8(text.substr(start, end - start));

    // Widths add up character by character (no kerning), so a candidate line's width is the
    // current width plus a space plus the word, never re-measured from the start.
    std::string line;
    std::int32_t line_width = 0;
    bool any_word = false;
    std::size_t i = 0;
    while (i < piece.size()) {
      if (is_unicode_space(piece[i])) {
        ++i;
        continue;
      }
      std::string word;
      std::int32_t word_width = 0;
      for (; i < piece.size() && !is_unicode_space(piece[i]); ++i) {
        append_utf8(word, piece[i]);
        word_width += advance_of(piece[i], size);
      }
      any_word = true;
      const std::int32_t candidate_width =
          line.empty() ? word_width : line_width + space_width + word_width;
      if (candidate_width <= max_width) {
        if (!line.empty()) line += ' ';
        line += word;
        line_width = candidate_width;
      } else if (word_width <= max_width) {
        if (!line.empty()) lines.push_back(std::move(line));
        line = std::move(word);
        line_width = word_width;
      } else {
        // A word wider than the line would stand alone, as wide as it is: it is broken between
        // characters, each line filled as far as it goes.
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        line_width = 0;
        for (const char32_t c : decode_utf8(word)) {
          const std::int32_t advance = advance_of(c, size);
          if (!line.empty() && line_width + advance > max_width) {
            lines.push_back(std::move(line));
            line.clear();
            line_width = 0;
          }
          append_utf8(line, c);
          line_width += advance;
        }
      }
    }
    if (!any_word) {
      lines.emplace_back();
    } else if (!line.empty()) {
      lines.push_back(std::move(line));
    }

    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

Result<Graphics> create_graphics(Framebuffer& surface) {
  auto font = load_embedded_font();
  if (!font) return Result<Graphics>::failure(font.error());
  auto mono = load_embedded_font(embedded_mono_font_data());
  if (!mono) return Result<Graphics>::failure(mono.error());
  auto emoji = load_embedded_font(embedded_emoji_font_data());
  if (!emoji) return Result<Graphics>::failure(emoji.error());
  return Graphics(surface, std::move(font).value(), std::move(mono).value(),
                  std::move(emoji).value());
}

}  // namespace zanli
