#include "graphics/text.h"

#include <algorithm>
#include <cmath>

#include "text/utf8.h"

namespace zanli {

std::uint32_t size_key(float size) {
  const float tenths = std::floor(size * 10.0f);
  return tenths > 0 ? static_cast<std::uint32_t>(tenths) : 0;
}

Graphics::Graphics(Framebuffer& surface, Font font) : surface_(&surface), font_(std::move(font)) {
  cache_.reserve(GLYPH_CACHE_INITIAL_ENTRIES);
}

const CachedGlyph& Graphics::glyph(char32_t code_point, float size, std::uint32_t key) {
  auto it = cache_.find(GlyphKey{code_point, key});
  if (it == cache_.end()) {
    CachedGlyph g = font_.rasterize(font_.glyph_index(code_point), size);
    it = cache_.emplace(GlyphKey{code_point, key}, std::move(g)).first;
  }
  return it->second;
}

namespace {

void blit_glyph(Framebuffer& fb, const CachedGlyph& g, std::int64_t left, std::int64_t top,
                Color opaque) {
  const std::int64_t w = g.width;
  const std::int64_t h = g.height;
  const std::int64_t c_begin = std::max<std::int64_t>(0, -left);
  const std::int64_t c_end = std::min<std::int64_t>(w, std::int64_t{fb.width} - left);
  const std::int64_t r_begin = std::max<std::int64_t>(0, -top);
  const std::int64_t r_end = std::min<std::int64_t>(h, std::int64_t{fb.height} - top);
  for (std::int64_t r = r_begin; r < r_end; ++r) {
    const std::uint8_t* coverage = g.coverage.data() + r * w;
    Color* row = fb.pixels.data() + (top + r) * std::int64_t{fb.width} + left;
    for (std::int64_t c = c_begin; c < c_end; ++c) {
      const std::uint32_t v = coverage[c];
      if (v == 255) {
        row[c] = opaque;
      } else if (v != 0) {
        row[c] = blend_color(row[c], opaque, v);
      }
    }
  }
}

}  // namespace

void Graphics::draw_text(std::string_view text, std::int32_t x, std::int32_t y, Color color,
                         float size) {
  const std::uint32_t key = size_key(size);
  const std::vector<char32_t> chars = decode_utf8(text);
  // First every glyph is made ready, then drawn; cache entries never move once inserted.
  std::vector<const CachedGlyph*> glyphs;
  glyphs.reserve(chars.size());
  for (const char32_t c : chars) glyphs.push_back(&glyph(c, size, key));

  const Color opaque = color | 0xFF000000u;
  std::int64_t pen = x;
  for (const CachedGlyph* g : glyphs) {
    blit_glyph(*surface_, *g, pen + g->x_offset, std::int64_t{y} + g->y_offset, opaque);
    pen += g->advance;
  }
}

std::int32_t Graphics::measure_text(std::string_view text, float size) const {
  std::int32_t width = 0;
  for (const char32_t c : decode_utf8(text)) width += font_.advance(font_.glyph_index(c), size);
  return width;
}

std::vector<std::string> Graphics::wrap_text(std::string_view text, std::int32_t max_width) const {
  std::vector<std::string> lines;
  const std::int32_t space_width = measure_text(" ", WRAP_TEXT_SIZE);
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
        word_width += font_.advance(font_.glyph_index(piece[i]), WRAP_TEXT_SIZE);
      }
      any_word = true;
      const std::int32_t candidate_width =
          line.empty() ? word_width : line_width + space_width + word_width;
      if (candidate_width <= max_width) {
        if (!line.empty()) line += ' ';
        line += word;
        line_width = candidate_width;
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        line = std::move(word);
        line_width = word_width;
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
  return Graphics(surface, std::move(font).value());
}

}  // namespace zanli
