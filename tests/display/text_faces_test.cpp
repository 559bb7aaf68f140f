#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

constexpr Color BG = 0xFF000000;
constexpr Color GREEN = 0xFF00FF00;

struct Drawn {
  Framebuffer fb = make_offscreen_framebuffer(240, 60);
  Graphics gfx;
  Drawn() : gfx(std::move(create_graphics(fb)).value()) { clear(fb, BG); }

  int inked(int x0, int x1) const {
    int count = 0;
    for (std::uint32_t y = 0; y < fb.height; ++y) {
      for (int x = x0; x < x1; ++x) count += fb.pixels[y * fb.width + x] != BG ? 1 : 0;
    }
    return count;
  }
  // The leftmost inked column of rows [y0, y1), or -1.
  int left_ink(int y0, int y1) const {
    for (std::uint32_t x = 0; x < fb.width; ++x) {
      for (int y = y0; y < y1; ++y) {
        if (fb.pixels[y * fb.width + x] != BG) return static_cast<int>(x);
      }
    }
    return -1;
  }
};

// Emoji of answers and of the app's own texts: drawn from the emoji font in the text colour
// (no hollow box), inside the advance of the missing-glyph box so that no text moves.
TEST(TextFaces, EmojiAreGlyphsInTheTextColourWithinTheBoxAdvance) {
  for (const char* emoji :
       {"\U0001F600", "\U0001F514", "\U0001F4E5", "\u2764", "\U0001F44B", "\u2705", "\U0001F389"}) {
    for (const float size : {14.0f, 20.0f, 30.0f}) {
      Drawn d;
      const Font& font = d.gfx.font();
      const std::int32_t box = font.advance(0, size);
      EXPECT_EQ(d.gfx.measure_text(emoji, size), box) << emoji;
      EXPECT_EQ(d.gfx.measure_text(emoji, size, TextFace::Mono), box) << emoji;
      d.gfx.draw_text(emoji, 20, 10, GREEN, size);
      const char32_t c = decode_utf8(emoji).front();
      const CachedGlyph& g = d.gfx.cache().at(GlyphKey{c, size_key(size)});
      EXPECT_NE(g.coverage, font.rasterize(0, size).coverage) << emoji << " is the hollow box";
      EXPECT_GT(d.inked(20, 20 + box), 0) << emoji;
      EXPECT_EQ(d.inked(0, 20) + d.inked(20 + box, 240), 0) << emoji << " leaves its advance";
      for (const Color p : d.fb.pixels) {
        EXPECT_EQ(p & 0x00FF00FFu, 0u) << emoji << " drawn in another colour";
        if ((p & 0x00FF00FFu) != 0) break;
      }
    }
  }
}

// Every emoji the embedded emoji font has fits its advance and the box's rows, at the sizes
// the screens use.
TEST(TextFaces, EveryEmojiFitsTheMissingGlyphBox) {
  const Font text = load_embedded_font().value();
  const Font emoji = load_embedded_font(embedded_emoji_font_data()).value();
  Framebuffer fb = make_offscreen_framebuffer(8, 8);
  Graphics gfx(fb, load_embedded_font().value(), std::nullopt,
               load_embedded_font(embedded_emoji_font_data()).value());
  int checked = 0;
  for (const float size : {11.0f, 20.0f}) {
    const CachedGlyph box = text.rasterize(0, size);
    for (char32_t c = 0x2300; c < 0x1FB00; ++c) {
      if (c == 0x3000) c = 0x1F000;
      if (emoji.glyph_index(c) == 0 || text.glyph_index(c) != 0) continue;
      std::string one;
      append_utf8(one, c);
      gfx.draw_text(one, 0, 0, GREEN, size);
      const CachedGlyph& g = gfx.cache().at(GlyphKey{c, size_key(size)});
      ++checked;
      ASSERT_GE(g.x_offset, 0) << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_LE(g.x_offset + static_cast<int>(g.width), box.advance)
          << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_GE(g.y_offset, box.y_offset - 1) << std::hex << static_cast<std::uint32_t>(c);
      ASSERT_LE(g.y_offset + static_cast<int>(g.height),
                box.y_offset + static_cast<int>(std::max(box.width, box.height)) + 1)
          << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(TextFaces, MonoHasOneWidthForEveryCharacter) {
  Drawn d;
  const std::vector<std::string> samples = {"iiii", "WWWW", "....", "mmmm", "{}[]", "0O0O"};
  for (const float size : {17.0f, 20.0f}) {
    const int width = d.gfx.measure_text(samples.front(), size, TextFace::Mono);
    EXPECT_GT(width, 0);
    for (const std::string& s : samples) {
      EXPECT_EQ(d.gfx.measure_text(s, size, TextFace::Mono), width) << s;
    }
  }
  EXPECT_NE(d.gfx.measure_text("iiii", 20.0f), d.gfx.measure_text("WWWW", 20.0f));
}

// Strong text is one pixel wider per character and inks more; slanted text keeps its advance
// and leans right: its top rows start further right than its bottom rows.
TEST(TextFaces, StrongAndSlantedFacesFromThePlainOne) {
  const std::string text = "Ill";
  Drawn plain, strong, slanted;
  EXPECT_EQ(strong.gfx.measure_text(text, 20.0f, TextFace::Strong),
            plain.gfx.measure_text(text, 20.0f) + 3);
  EXPECT_EQ(slanted.gfx.measure_text(text, 20.0f, TextFace::Slanted),
            plain.gfx.measure_text(text, 20.0f));
  plain.gfx.draw_text(text, 20, 10, GREEN, 20.0f);
  strong.gfx.draw_text(text, 20, 10, GREEN, 20.0f, surface_rect(strong.fb), TextFace::Strong);
  slanted.gfx.draw_text(text, 20, 10, GREEN, 20.0f, surface_rect(slanted.fb), TextFace::Slanted);
  EXPECT_GT(strong.inked(0, 240), plain.inked(0, 240));
  EXPECT_EQ(plain.left_ink(12, 16), plain.left_ink(26, 30));
  EXPECT_GE(slanted.left_ink(12, 16), slanted.left_ink(26, 30) + 2);
}

}  // namespace
}  // namespace zanli
