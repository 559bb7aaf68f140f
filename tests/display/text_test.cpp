#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "text/utf8.h"

namespace zanli {
namespace {

constexpr Color BG = 0xFF000000;

class TextTest : public testing::Test {
 protected:
  TextTest() : fb_(make_offscreen_framebuffer(200, 60)), gfx_(make_graphics(fb_)) {
    clear(fb_, BG);
  }

  static Graphics make_graphics(Framebuffer& fb) {
    auto gfx = create_graphics(fb);
    if (!gfx) throw std::runtime_error(gfx.error());
    return std::move(gfx).value();
  }

  // Rows and columns that received ink.
  struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
  };
  Ink ink() const {
    Ink box;
    for (int y = 0; y < static_cast<int>(fb_.height); ++y) {
      for (int x = 0; x < static_cast<int>(fb_.width); ++x) {
        if (fb_.pixels[y * fb_.width + x] == BG) continue;
        if (box.top < 0) box.top = y;
        box.bottom = y;
        if (box.left < 0 || x < box.left) box.left = x;
        box.right = std::max(box.right, x);
      }
    }
    return box;
  }

  Framebuffer fb_;
  Graphics gfx_;
};

TEST_F(TextTest, EmbeddedFontLoadsAndGarbageIsRefused) {
  EXPECT_TRUE(load_embedded_font().ok());
  const std::vector<std::uint8_t> garbage(64, 0x5A);
  const auto font = Font::load(garbage);
  ASSERT_FALSE(font.ok());
  EXPECT_FALSE(font.error().empty());
  EXPECT_FALSE(Font::load({}).ok());
}

TEST_F(TextTest, GlyphsAreScaledToTheEmAndHungFromTheAscent) {
  // Liberation Sans Bold: ascent 0.905 em, cap height 0.688 em, left bearing of H 0.073 em.
  // At 40 px a capital H is 27.5 px tall (plus an edge row) and hangs 36.2 - 27.5 = 8.7 px
  // below the text's top; the ascent-based scale would make it 3 px shorter.
  gfx_.draw_text("H", 10, 5, 0xFFFFFFFF, 40.0f);
  const Ink box = ink();
  EXPECT_NEAR(box.top, 5 + 8, 1);
  EXPECT_NEAR(box.bottom - box.top + 1, 28, 1);
  EXPECT_NEAR(box.left, 10 + 3, 1);
}

TEST_F(TextTest, FullCoverageStoresOpaqueAndPartialBlends) {
  gfx_.draw_text("H", 10, 5, 0x00FF8000, 40.0f);  // alpha byte ignored
  bool full = false, partial = false;
  for (const Color c : fb_.pixels) {
    if (c == BG) continue;
    EXPECT_EQ(c >> 24, 0xFFu);
    full = full || c == 0xFFFF8000;
    partial = partial || c != 0xFFFF8000;
  }
  EXPECT_TRUE(full);
  EXPECT_TRUE(partial);
}

TEST_F(TextTest, MeasureIsTheSumOfTruncatedAdvances) {
  const Font& font = gfx_.font();
  // At 20 px 'a' advances 11.123 px: two of them measure 22, not 22.25.
  const float a_width = font.advance_width(font.glyph_index(U'a'), 20.0f);
  ASSERT_GT(a_width - std::trunc(a_width), 0.0f);
  EXPECT_EQ(gfx_.measure_text("aa", 20.0f), 2 * static_cast<int>(a_width));
  EXPECT_EQ(gfx_.measure_text("", 20.0f), 0);

  for (const float size : {13.0f, 16.05f, 20.0f, 34.0f}) {
    const std::string text = "Where should we start? 🚀 Ünïcödé…";
    // One character at a time: a line stops at the surface's edge, and each must be cached.
    for (const char32_t c : std::u32string(U"Where should we start? 🚀 Ünïcödé…")) {
      std::string one;
      append_utf8(one, c);
      gfx_.draw_text(one, 0, 0, 0xFFFFFFFF, size);
    }
    int pen = 0;
    for (const char32_t c : std::u32string(U"Where should we start? 🚀 Ünïcödé…")) {
      pen += gfx_.cache().at(GlyphKey{c, size_key(size)}).advance;
    }
    EXPECT_EQ(gfx_.measure_text(text, size), pen) << size;
  }
}

TEST_F(TextTest, CacheKeyIsTenthsOfAPixelTruncated) {
  EXPECT_EQ(size_key(16.0f), 160u);
  EXPECT_EQ(size_key(16.05f), 160u);
  EXPECT_EQ(size_key(16.1f), 161u);

  gfx_.draw_text("ab", 0, 0, 0xFFFFFFFF, 16.0f);
  EXPECT_EQ(gfx_.cache().size(), 2u);
  gfx_.draw_text("ba", 0, 20, 0xFFFFFFFF, 16.05f);
  EXPECT_EQ(gfx_.cache().size(), 2u);
  gfx_.draw_text("ab", 0, 40, 0xFFFFFFFF, 16.1f);
  EXPECT_EQ(gfx_.cache().size(), 4u);
  EXPECT_TRUE(gfx_.cache().contains(GlyphKey{U'a', 161}));
}

// A character neither the text font nor the emoji font has (here a CJK one).
TEST_F(TextTest, MissingCharactersDrawGlyphZero) {
  const Font& font = gfx_.font();
  ASSERT_EQ(font.glyph_index(U'\u4E2D'), 0);
  ASSERT_EQ(font.glyph_index(0xFE0F), 0);
  EXPECT_EQ(gfx_.measure_text("\u4E2D", 20.0f), font.advance(0, 20.0f));
  EXPECT_GT(font.advance(0, 20.0f), 0);
  gfx_.draw_text("\u4E2D", 5, 5, 0xFFFFFFFF, 20.0f);
  EXPECT_GE(ink().top, 0);  // the missing-glyph box is visible
  gfx_.draw_text("\uFE0F", 5, 30, 0xFFFFFFFF, 20.0f);
  const CachedGlyph& missing = gfx_.cache().at(GlyphKey{U'\u4E2D', 200});
  const CachedGlyph& selector = gfx_.cache().at(GlyphKey{0xFE0F, 200});
  EXPECT_EQ(missing.coverage, font.rasterize(0, 20.0f).coverage);
  // The variation selector keeps the box's advance but draws nothing.
  EXPECT_TRUE(selector.coverage.empty());
  EXPECT_EQ(selector.advance, missing.advance);
  EXPECT_EQ(ink().bottom, 5 + missing.y_offset + static_cast<int>(missing.height) - 1);
}

TEST_F(TextTest, TextIsCutAtTheSurfaceEdges) {
  gfx_.draw_text("Wide text running past the right edge", 150, 40, 0xFFFFFFFF, 34.0f);
  gfx_.draw_text("Above", -20, -15, 0xFFFFFFFF, 20.0f);
  const Ink box = ink();
  EXPECT_EQ(box.right, 199);
  EXPECT_EQ(box.bottom, 59);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.left, 0);
}

TEST_F(TextTest, WrapRules) {
  const int ab_cd = gfx_.measure_text("ab cd", 20.0f);
  struct Case {
    const char* name;
    std::string text;
    int max_width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty text", "", 500, {""}},
      {"blank piece between lines", "a\n\nb", 500, {"a", "", "b"}},
      {"trailing line feed", "a\n", 500, {"a", ""}},
      {"white space only", " \t ", 500, {""}},
      {"runs of blanks become one", "  hello   world  ", 500, {"hello world"}},
      {"carriage return is white space", "one\r\ntwo", 500, {"one", "two"}},
      {"exact fit", "ab cd", ab_cd, {"ab cd"}},
      {"one pixel short", "ab cd", ab_cd - 1, {"ab", "cd"}},
      {"greedy fill",
       "the quick brown fox jumps",
       gfx_.measure_text("the quick brown", 20.0f),
       {"the quick brown", "fox jumps"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx_.wrap_text(c.text, c.max_width), c.lines) << c.name;
  }
}

// A word wider than its line (a hostile answer of one 64 KiB word) is broken between
// characters, each line as full as it goes, instead of making one line as wide as the word.
TEST_F(TextTest, AWordWiderThanItsLineIsBrokenBetweenCharacters) {
  const std::string ascii(40, 'W');
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";  // é, two bytes each
  for (const std::string& word : {ascii, accented}) {
    const auto lines = gfx_.wrap_text("hi " + word + " yo", 200);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "hi");
    std::string rejoined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(gfx_.measure_text(lines[i], 20.0f), 200) << i;
      if (i > 0 && i + 1 < lines.size() && lines[i + 1] != "yo") {
        // A full line: one more character of the word would not have fitted.
        const std::string next = lines[i + 1].substr(0, word == ascii ? 1 : 2);
        EXPECT_GT(gfx_.measure_text(lines[i] + next, 20.0f), 200) << i;
      }
      rejoined += lines[i];
    }
    EXPECT_EQ(rejoined, "hi" + word + (lines.back() == "yo" ? "yo" : " yo"));
  }
}

// Characters past the clip's right edge cannot show; stopping there changes no pixel.
TEST_F(TextTest, ALongLineDrawsTheSameAsItsVisibleStart) {
  std::string line;
  while (line.size() < 200000) line += "The quick brown fox jumps. ";
  const Rect clip{10, 0, 120, 60};
  gfx_.draw_text(line, 4, 10, 0xFFFFFFFF, 20.0f, clip);
  const std::vector<Color> long_line = fb_.pixels;
  clear(fb_, BG);
  gfx_.draw_text(line.substr(0, 40), 4, 10, 0xFFFFFFFF, 20.0f, clip);
  EXPECT_EQ(fb_.pixels, long_line);
  EXPECT_GE(ink().right, 120);
}

TEST_F(TextTest, WrapMeasuresAtTwentyPixels) {
  const std::string text = "Answers wrap the same whatever size they are drawn at later on.";
  for (const auto& line : gfx_.wrap_text(text, 250)) {
    EXPECT_LE(gfx_.measure_text(line, 20.0f), 250) << line;
  }
  EXPECT_GT(gfx_.wrap_text(text, 250).size(), 1u);
}

}  // namespace
}  // namespace zanli

namespace zanli {
namespace {

// The app's four emoji, which the font lacks, are pictograms in the text colour where the font's
// missing-glyph box was; the variation selector after the warning sign draws nothing, and every
// advance stays what it was.
struct PictogramCase {
  const char* text;
  const char* name;
  // Points of the pictogram's square, (u, v) in [0, 1) with v downwards, well inside or well
  // outside its shapes: where it is solid, and where it is left open.
  std::vector<std::pair<float, float>> inked, open;
};

TEST(Pictograms, EachReplacesTheMissingGlyphBoxWithItsShape) {
  auto font = load_embedded_font();
  ASSERT_TRUE(font.ok());
  constexpr float SIZE = 80.0f;
  const CachedGlyph box = font->rasterize(0, SIZE);
  ASSERT_GT(box.width, 16u);
  ASSERT_GT(box.height, 16u);
  const std::uint32_t side = std::min(box.width, box.height);
  const std::uint32_t left = (box.width - side) / 2;
  const std::uint32_t top = (box.height - side) / 2;
  const Color white = 0xFFFFFFFF;
  constexpr std::int32_t X = 10, Y = 5;

  const std::vector<PictogramCase> cases = {
      // The triangle's base and apex solid; the exclamation mark and the corners beside the
      // apex open.
      {"\u26A0\uFE0F",
       "warning sign",
       {{0.2f, 0.93f}, {0.5f, 0.12f}, {0.3f, 0.7f}},
       {{0.5f, 0.5f}, {0.5f, 0.83f}, {0.1f, 0.3f}, {0.9f, 0.3f}}},
      // The finger and the fist solid; above the finger, below it beside the knuckles, the notch
      // of the thumb and the gaps between the fingers open.
      {"\U0001F449",
       "pointing hand",
       {{0.85f, 0.32f}, {0.3f, 0.5f}, {0.3f, 0.88f}},
       {{0.5f, 0.1f}, {0.85f, 0.7f}, {0.05f, 0.37f}, {0.35f, 0.62f}}},
      // Nose, body, fins and flame solid; the window and the sky beside the nose open.
      {"\U0001F680",
       "rocket",
       {{0.5f, 0.2f}, {0.4f, 0.65f}, {0.15f, 0.76f}, {0.5f, 0.85f}},
       {{0.5f, 0.45f}, {0.15f, 0.3f}, {0.85f, 0.3f}, {0.15f, 0.95f}}},
      // Antenna, ears and face solid; the eyes, the mouth and the air beside the antenna open.
      {"\U0001F916",
       "robot",
       {{0.5f, 0.17f}, {0.05f, 0.57f}, {0.2f, 0.93f}, {0.5f, 0.6f}},
       {{0.32f, 0.5f}, {0.68f, 0.5f}, {0.5f, 0.8f}, {0.25f, 0.12f}}},
  };
  for (const PictogramCase& c : cases) {
    SCOPED_TRACE(c.name);
    Framebuffer fb = make_offscreen_framebuffer(160, 110);
    clear(fb, BG);
    auto made = create_graphics(fb);
    ASSERT_TRUE(made.ok());
    Graphics gfx = std::move(made).value();
    gfx.draw_text(c.text, X, Y, white, SIZE);

    const auto pixel = [&](std::int64_t col, std::int64_t row) {
      return fb.pixels[static_cast<std::size_t>((Y + box.y_offset + row) * fb.width + X +
                                                box.x_offset + col)];
    };
    const auto at = [&](float u, float v) {
      const auto square = static_cast<float>(side);
      return pixel(static_cast<std::int64_t>(static_cast<float>(left) + u * square),
                   static_cast<std::int64_t>(static_cast<float>(top) + v * square));
    };
    for (const auto& [u, v] : c.inked) EXPECT_EQ(at(u, v), white) << u << "," << v;
    for (const auto& [u, v] : c.open) EXPECT_EQ(at(u, v), BG) << u << "," << v;
    // The box's top corners, which the missing-glyph outline inks, stay blank.
    EXPECT_EQ(pixel(0, 0), BG);
    EXPECT_EQ(pixel(box.width - 1, 0), BG);
    // Nothing beyond the pictogram's own box (the variation selector draws nothing).
    for (std::uint32_t y = 0; y < fb.height; ++y) {
      for (std::int32_t x = X + box.x_offset + static_cast<std::int32_t>(box.width) + 1;
           x < static_cast<std::int32_t>(fb.width); ++x) {
        ASSERT_EQ(fb.pixels[y * fb.width + static_cast<std::uint32_t>(x)], BG) << x << "," << y;
      }
    }
    // Layout does not move: the pictogram measures as the missing glyphs did.
    EXPECT_EQ(gfx.measure_text(c.text, 20.0f),
              static_cast<std::int32_t>(decode_utf8(c.text).size()) * font->advance(0, 20.0f));
  }
  // Other characters the fonts lack (emoji come from the emoji font) keep the box.
  Framebuffer other = make_offscreen_framebuffer(160, 110);
  clear(other, BG);
  auto other_gfx = create_graphics(other);
  ASSERT_TRUE(other_gfx.ok());
  other_gfx->draw_text("\u4E2D", X, Y, white, SIZE);
  EXPECT_NE(other.pixels[(Y + box.y_offset) * other.width + X + box.x_offset], BG);
}

}  // namespace
}  // namespace zanli
