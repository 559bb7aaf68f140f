// Drawn text against a plain per-pixel rendering of the same glyphs: the fast paths (pre-blended
// glyphs over plain fills, blended runs elsewhere, clipping) must not change a single pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/font.h"
#include "graphics/pictograms.h"
#include "graphics/text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

constexpr std::uint32_t W = 97;
constexpr std::uint32_t H = 61;

// One glyph at a time, pixel by pixel: full coverage stores the opaque colour, partial blends,
// zero leaves the pixel alone, anything off the surface is skipped.
void reference_draw_text(Framebuffer& fb, const Font& font, std::string_view text, int x, int y,
                         Color color, float size) {
  const Color opaque = color | 0xFF000000u;
  std::int64_t pen = x;
  for (const char32_t c : decode_utf8(text)) {
    const int index = font.glyph_index(c);
    CachedGlyph g = font.rasterize(index, size);
    // The app's emoji are pictograms where the font has none; the glyph is the same either way.
    if (index == 0) {
      if (auto pictogram = pictogram_glyph(c, g)) g = std::move(*pictogram);
    }
    for (std::int64_t r = 0; r < g.height; ++r) {
      for (std::int64_t col = 0; col < g.width; ++col) {
        const std::int64_t px = pen + g.x_offset + col;
        const std::int64_t py = std::int64_t{y} + g.y_offset + r;
        if (px < 0 || py < 0 || px >= fb.width || py >= fb.height) continue;
        const std::uint32_t v = g.coverage[static_cast<std::size_t>(r * g.width + col)];
        Color& dst = fb.pixels[static_cast<std::size_t>(py * fb.width + px)];
        if (v == 255) {
          dst = opaque;
        } else if (v != 0) {
          dst = blend_color(dst, opaque, v);
        }
      }
    }
    pen += g.advance;
  }
}

std::vector<Color> plain(Color c) {
  return std::vector<Color>(std::size_t{W} * H, c);
}

// Every pixel different (alpha bytes included).
std::vector<Color> noise() {
  std::vector<Color> px(std::size_t{W} * H);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<Color>((i + 7) * 2654435761u);
  return px;
}

// Plain on the left, noise on the right, and one stray pixel in the plain part: a glyph may lie
// partly on a plain fill.
std::vector<Color> split() {
  std::vector<Color> px = noise();
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W / 2; ++x) px[y * W + x] = 0xFF1E1F20;
  }
  px[20 * W + 11] = 0xFF1E1F21;
  return px;
}

// Two fills meeting inside a line of text, as at a bubble's edge.
std::vector<Color> bands() {
  std::vector<Color> px(std::size_t{W} * H);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i / W) % 14 < 7 ? 0x7F0B2A4Cu : 0xFFF0F4F8u;
  return px;
}

struct Placement {
  int x;
  int y;
};

class TextBlitTest : public testing::Test {
 protected:
  TextBlitTest() : fast_(make_offscreen_framebuffer(W, H)), gfx_(make(fast_)) {}

  static Graphics make(Framebuffer& fb) {
    auto gfx = create_graphics(fb);
    if (!gfx) throw std::runtime_error(gfx.error());
    return std::move(gfx).value();
  }

  // Draws the same text on both surfaces from the same background and compares every pixel.
  void expect_same(const std::vector<Color>& background, std::string_view text, Placement at,
                   Color color, float size, const std::string& what) {
    fast_.pixels = background;
    Framebuffer reference = make_offscreen_framebuffer(W, H);
    reference.pixels = background;
    gfx_.draw_text(text, at.x, at.y, color, size);
    reference_draw_text(reference, gfx_.font(), text, at.x, at.y, color, size);
    ASSERT_EQ(fast_.pixels, reference.pixels)
        << what << " text \"" << text << "\" at " << at.x << "," << at.y << " size " << size;
  }

  Framebuffer fast_;
  Graphics gfx_;
};

TEST_F(TextBlitTest, MatchesThePerPixelRuleOnEveryBackgroundSizeAndEdge) {
  const std::vector<std::pair<std::string, std::vector<Color>>> backgrounds = {
      {"plain", plain(0xFF131314)}, {"plain with alpha 0x12", plain(0x12345678)},
      {"noise", noise()},           {"split", split()},
      {"bands", bands()},
  };
  const std::vector<std::string> texts = {"Hag fjy Wq,", "il.|1 Tj", "Ünï€ 🚀 …", "MW"};
  const std::vector<float> sizes = {13.0f, 14.0f, 16.05f, 19.0f, 20.0f, 22.0f, 34.0f};
  // Inside, and cut by the left, right, top and bottom edges, a corner, and far off.
  const std::vector<Placement> places = {{4, 10},  {-9, 12},  {70, 5},       {10, -11},
                                         {6, 45},  {-7, -13}, {80, 50},      {-5000, 10},
                                         {5, 900}, {96, 20},  {2000000, 20}, {-40, -40}};
  for (const auto& [name, background] : backgrounds) {
    for (const std::string& text : texts) {
      for (const float size : sizes) {
        for (const Placement at : places) {
          // Twice, in two colours: the second draw finds pre-blended glyphs waiting.
          expect_same(background, text, at, 0xFFE3E3E3, size, name);
          expect_same(background, text, at, 0x00FF8000, size, name);
          expect_same(background, text, at, 0xFFE3E3E3, size, name);
        }
      }
    }
  }
}

TEST_F(TextBlitTest, OverlappingTextAndManyColourPairsStayExact) {
  // Text drawn over text: glyphs land partly on earlier ink.
  std::vector<Color> background = plain(0xFF202124);
  Framebuffer reference = make_offscreen_framebuffer(W, H);
  fast_.pixels = reference.pixels = background;
  for (int i = 0; i < 6; ++i) {
    const Color color = 0xFF102030u * static_cast<Color>(i + 1);
    gfx_.draw_text("Wavy ffi text", -3 + i, 8 + 3 * i, color, 20.0f + static_cast<float>(i));
    reference_draw_text(reference, gfx_.font(), "Wavy ffi text", -3 + i, 8 + 3 * i, color,
                        20.0f + static_cast<float>(i));
  }
  EXPECT_EQ(fast_.pixels, reference.pixels);

  // More colour pairs than the pre-blended glyphs kept: old ones are dropped, never reused wrong.
  const std::size_t pairs = LIT_GLYPH_LIMIT / 2 + 50;
  for (std::size_t i = 0; i < pairs; ++i) {
    const Color fill = 0xFF000000u | static_cast<Color>(i * 40503u);
    const Color color = static_cast<Color>(i * 2654435761u);
    background = plain(fill);
    fast_.pixels = reference.pixels = background;
    gfx_.draw_text("ab", 10, 10, color, 20.0f);
    reference_draw_text(reference, gfx_.font(), "ab", 10, 10, color, 20.0f);
    ASSERT_EQ(fast_.pixels, reference.pixels) << i;
  }
}

TEST_F(TextBlitTest, KeptLinesStayExactWhenTheirBackgroundOrColourChangesOrTheyAreDropped) {
  Framebuffer reference = make_offscreen_framebuffer(W, H);
  const auto draw_both = [&](const std::vector<Color>& background, std::string_view text,
                             Color color) {
    fast_.pixels = reference.pixels = background;
    gfx_.draw_text(text, 3, 20, color, 20.0f);
    reference_draw_text(reference, gfx_.font(), text, 3, 20, color, 20.0f);
    return fast_.pixels == reference.pixels;
  };
  // The same line on a plain fill, then on fills it was never kept for, then with a stray pixel
  // under it, and in more colours than a line keeps.
  for (int round = 0; round < 2; ++round) {
    for (Color i = 0; i < KEPT_LINE_VARIANTS + 3; ++i) {
      EXPECT_TRUE(draw_both(plain(0xFF131314), "Kept line", 0xFF102030u * (i + 1))) << i;
      EXPECT_TRUE(draw_both(plain(0xFF000000u + i), "Kept line", 0xFFE3E3E3)) << i;
    }
    std::vector<Color> stray = plain(0xFF131314);
    stray[30 * W + 12] = 0xFF131315;
    EXPECT_TRUE(draw_both(stray, "Kept line", 0xFFE3E3E3));
    EXPECT_TRUE(draw_both(split(), "Kept line", 0xFFE3E3E3));
  }
  // More lines than are kept: the set is dropped and built again, never reused wrong.
  for (std::size_t i = 0; i < KEPT_LINE_LIMIT + 20; ++i) {
    ASSERT_TRUE(draw_both(plain(0xFF202124), std::to_string(i * 7919), 0xFFFFFFFF)) << i;
  }
  EXPECT_TRUE(draw_both(plain(0xFF202124), "Kept line", 0xFF102030u));
  EXPECT_TRUE(draw_both(plain(0xFF202124), std::string(KEPT_LINE_MAX_BYTES + 1, 'i'), 0xFFFFFFFF));
}

}  // namespace
}  // namespace zanli
