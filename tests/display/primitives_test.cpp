/*
 * Tests for the drawing primitives and for theme choice. Each test draws onto a small offscreen
 * framebuffer cleared to BG and then checks it in one of three ways: as a whole ASCII picture, as
 * single pixels, or against a slow per-pixel reference written here. The reference is either an
 * inline loop or one of the reference_glow and reference_sparkle helpers. The helpers surface, at
 * and picture are shared by all tests, and no other state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/primitives.h"
#include "graphics/theme.h"

namespace zanli {
namespace {

// Opaque black and opaque white. picture shows them as '.' and '#' and shows any other colour as
// '?', so a stray blend or alpha change is visible in a failing picture.
constexpr Color BG = 0xFF000000;
constexpr Color INK = 0xFFFFFFFF;

// Each test starts from a known background, because make_offscreen_framebuffer's initial pixels
// are not relied on.
Framebuffer surface(std::uint32_t w, std::uint32_t h) {
  Framebuffer fb = make_offscreen_framebuffer(w, h);
  clear(fb, BG);
  return fb;
}

// Row-major index y * width + x with no bounds check, so callers must pass coordinates inside the
// surface.
Color at(const Framebuffer& fb, int x, int y) {
  return fb.pixels[y * fb.width + x];
}

// '#' for INK, '.' for BG: small shapes are checked whole.
std::string picture(const Framebuffer& fb) {
  // One character per pixel with a newline after each row, so an expected string reads like the
  // surface itself.
  std::string out;
  for (std::uint32_t y = 0; y < fb.height; ++y) {
    for (std::uint32_t x = 0; x < fb.width; ++x) {
      const Color c = at(fb, static_cast<int>(x), static_cast<int>(y));
      out += c == INK ? '#' : c == BG ? '.' : '?';
    }
    out += '\n';
  }
  return out;
}

// The first box spans x -2..1 and y -1..1, which clips to columns 0..1 of rows 0..1. The box at
// (5,3) keeps only the bottom-right pixel. Boxes starting past the surface, zero width or negative
// height draw nothing.
TEST(FillRect, ClipsToTheSurface) {
  Framebuffer fb = surface(6, 4);
  fill_rect(fb, -2, -1, 4, 3, INK);
  fill_rect(fb, 5, 3, 10, 10, INK);
  fill_rect(fb, 100, 0, 5, 5, INK);
  fill_rect(fb, 0, 100, 5, 5, INK);
  // x + w and y + h are both 0 here, so the span ends before column and row 0 and nothing is
  // drawn.
  fill_rect(fb, -2147483647, -2147483647, 2147483647, 2147483647, INK);  // ends just before 0
  fill_rect(fb, 3, 0, 0, 4, INK);
  fill_rect(fb, 3, 0, 2, -1, INK);
  EXPECT_EQ(picture(fb),
            "##....\n"
            "##....\n"
            "......\n"
            ".....#\n");
}

// The box is 10×6, so half its smaller side is 3. A radius of 100 must give the same pixels as a
// radius of 3, and a radius of 0 gives a plain square.
TEST(FillRoundedRect, RadiusIsClampedToHalfTheSmallerSide) {
  Framebuffer big_radius = surface(12, 8);
  fill_rounded_rect(big_radius, 1, 1, 10, 6, 100, INK);
  Framebuffer radius_3 = surface(12, 8);
  fill_rounded_rect(radius_3, 1, 1, 10, 6, 3, INK);
  EXPECT_EQ(picture(big_radius), picture(radius_3));
  EXPECT_EQ(picture(radius_3),
            "............\n"
            "....####....\n"
            "..########..\n"
            ".##########.\n"
            ".##########.\n"
            "..########..\n"
            "....####....\n"
            "............\n");

  Framebuffer square = surface(5, 5);
  fill_rounded_rect(square, 1, 1, 3, 3, 0, INK);
  EXPECT_EQ(picture(square), ".....\n.###.\n.###.\n.###.\n.....\n");
}

// A background painted row by row with the rounded rectangles' cores, then their corners, gives
// the pixels of a clear followed by each fill_rounded_rect: stacks of boxes of every size,
// partly off the surface, radius above half a side. Rows above first_row are left alone.
TEST(PaintRows, CoresAndCornersMatchClearThenFill) {
  // A fixed seed makes all 300 rounds repeat exactly from run to run. next(range) returns a value
  // in [0, range) taken from the state's bits above the lowest eight.
  std::uint32_t seed = 7;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  constexpr int W = 97;
  constexpr int H = 83;
  constexpr Color BACKGROUND = 0xFF123456;
  for (int round = 0; round < 300; ++round) {
    struct Shape {
      int x, y, w, h, r;
      Color color;
    };
    std::vector<Shape> shapes;
    // Shapes start up to 30 rows above the surface. Each next shape starts below the previous
    // one's height plus a gap of 0 to 4 rows, so the boxes may touch but never overlap vertically.
    // Widths run from -3 to 93, heights from -3 to 46 and radii from 0 to 29. Colours are
    // multiples of 0xFF000100 that wrap in 32 bits, so their alpha bytes vary.
    for (int y = next(40) - 30; y < H + 10; y += next(5)) {  // apart vertically, like bubbles
      shapes.push_back(
          {next(W + 40) - 30, y, next(W) - 3, next(50) - 3, next(30), 0xFF000100u * next(9)});
      y += std::max(shapes.back().h, 0);
    }
    // In about a third of the rounds painting starts at a row from 0 to 19; otherwise it starts at
    // row 0.
    const int first_row = next(3) == 0 ? next(20) : 0;
    // got starts as this noise, so any row from first_row down that paint_rows fails to overwrite
    // would differ from want.
    Framebuffer noise = surface(W, H);
    for (std::size_t i = 0; i < noise.pixels.size(); ++i) {
      noise.pixels[i] = static_cast<Color>(i * 2654435761u);
    }

    Framebuffer want = surface(W, H);
    clear(want, BACKGROUND);
    for (const Shape& s : shapes) fill_rounded_rect(want, s.x, s.y, s.w, s.h, s.r, s.color);

    // Each shape contributes two boxes, its core rows and its core columns. paint_rows fills rows
    // first_row up to H with BACKGROUND and these boxes.
    Framebuffer got = noise;
    std::vector<PaintBox> cores;
    for (const Shape& s : shapes) {
      const RoundedRectCore core = rounded_rect_core(s.x, s.y, s.w, s.h, s.r);
      cores.push_back({core.rows, s.color});
      cores.push_back({core.columns, s.color});
    }
    paint_rows(got, first_row, H, BACKGROUND, cores);
    // Rows above first_row must still hold the noise, pixel for pixel.
    const auto above = static_cast<std::ptrdiff_t>(first_row) * W;
    ASSERT_TRUE(std::equal(got.pixels.begin(), got.pixels.begin() + above, noise.pixels.begin()));
    // The corners drawn afterwards complete every shape. From first_row down, the result must
    // equal a clear followed by each fill_rounded_rect.
    for (const Shape& s : shapes) fill_rounded_rect_corners(got, s.x, s.y, s.w, s.h, s.r, s.color);
    ASSERT_TRUE(
        std::equal(got.pixels.begin() + above, got.pixels.end(), want.pixels.begin() + above))
        << "round " << round;
  }
}

// Fills store the caller's word as given, with no blending even when alpha is below 0xFF, so every
// pixel is BG or one of the two colours. (0,0) lies within 8 of the first box's corner centre at
// (3,3). (20,15) is on the outline's left edge, between its rounded corners.
TEST(Store, FillsKeepTheCallersWordIncludingAlpha) {
  Framebuffer fb = surface(40, 30);
  fill_rounded_rect(fb, -5, -5, 30, 30, 8, 0xEE18191B);
  draw_rounded_rect(fb, 20, 5, 15, 20, 5, 2, 0x10ABCDEF);
  for (const Color c : fb.pixels) {
    EXPECT_TRUE(c == BG || c == 0xEE18191B || c == 0x10ABCDEF) << std::hex << c;
  }
  EXPECT_EQ(at(fb, 0, 0), 0xEE18191Bu);
  EXPECT_EQ(at(fb, 20, 15), 0x10ABCDEFu);
}

// A 9×8 outline with radius 2 and thickness 1: one-pixel straight edges joined by stepped corner
// arcs.
TEST(DrawRoundedRect, OneOutlinePerThicknessStep) {
  Framebuffer fb = surface(9, 8);
  draw_rounded_rect(fb, 0, 0, 9, 8, 2, 1, INK);
  EXPECT_EQ(picture(fb),
            "..#####..\n"
            ".##...##.\n"
            "##.....##\n"
            "#.......#\n"
            "#.......#\n"
            "##.....##\n"
            ".##...##.\n"
            "..#####..\n");
}

// The corner arcs hold the pixels at distance c - 1 to c (squared) from each corner's centre,
// c = radius - step, for every radius, thickness and cut by the edges.
TEST(DrawRoundedRect, ArcsMatchTheDistanceRule) {
  for (int radius = 0; radius <= 24; ++radius) {
    for (const int thickness : {1, 2, 3}) {
      for (const int x : {-9, 4}) {
        Framebuffer fast = surface(60, 60);
        draw_rounded_rect(fast, x, 4, 50, 40, radius, thickness, INK);
        Framebuffer slow = surface(60, 60);
        // These are the four corner-circle centres. For each step i, the slow version draws
        // one-pixel straight edges inset by i between the centres, then the arc pixels, clipped to
        // the 60×60 surface. With x = -9 the left edge and its corners are cut off.
        const int left = x + radius;
        const int right = x + 50 - radius - 1;
        const int top = 4 + radius;
        const int bottom = 4 + 40 - radius - 1;
        for (int i = 0; i < thickness; ++i) {
          fill_rect(slow, left, 4 + i, 50 - 2 * radius, 1, INK);
          fill_rect(slow, left, 4 + 40 - i - 1, 50 - 2 * radius, 1, INK);
          fill_rect(slow, x + i, top, 1, 40 - 2 * radius, INK);
          fill_rect(slow, x + 50 - i - 1, top, 1, 40 - 2 * radius, INK);
          const int c = radius - i;
          for (int dy = 0; dy <= c; ++dy) {
            for (int dx = 0; dx <= c; ++dx) {
              const int d2 = dx * dx + dy * dy;
              // For example, with c = 3 a pixel is kept when d2 is between 4 and 9, so (3,0),
              // (2,1), (1,2), (2,2) and (0,3) are drawn but (1,1) is not.
              if (d2 < (c - 1) * (c - 1) || d2 > c * c) continue;
              for (const auto& [px, py] : {std::pair{left - dx, top - dy},
                                           {right + dx, top - dy},
                                           {left - dx, bottom + dy},
                                           {right + dx, bottom + dy}}) {
                if (px >= 0 && py >= 0 && px < 60 && py < 60) fill_rect(slow, px, py, 1, 1, INK);
              }
            }
          }
        }
        ASSERT_EQ(fast.pixels, slow.pixels) << radius << " " << thickness << " " << x;
      }
    }
  }
}

TEST(Shapes, OffScreenNeverFails) {
  Framebuffer fb = surface(10, 10);
  fill_rounded_rect(fb, -50, -50, 55, 55, 20, INK);
  draw_rounded_rect(fb, 8, 8, 30, 30, 10, 3, INK);
  fill_circle(fb, -3, 5, 5, INK);
  draw_ring(fb, 12, 12, 4, 2, INK);
  draw_glow(fb, 500, 500, 420, 200);
  draw_glow(fb, -300, 5, 420, 200);
  draw_sparkle(fb, 11, -5, 8);
  draw_mic_icon(fb, 0, 0, 28, INK);
  draw_finder_mark(fb, -3, 7, INK);
  // Zero radii for the glow and the sparkle are included in the same mix of draws.
  draw_glow(fb, 5, 5, 0, 10);
  draw_sparkle(fb, 5, 5, 0);
  // Only the parts inside the surface are drawn, each where it belongs: '#' ink, '.' the
  // background tinted by the glow from the left (0xFF000102), 'o' a blend near white
  // (0xFFFAFBFC). A clip that wraps a row or drops a part changes this picture.
  std::string seen;
  // Rows end where i % width reaches width - 1.
  for (std::uint32_t i = 0; i < fb.pixels.size(); ++i) {
    const Color c = fb.pixels[i];
    seen += c == INK ? '#' : c == 0xFF000102 ? '.' : c == 0xFFFAFBFC ? 'o' : '?';
    if (i % fb.width == fb.width - 1) seen += '\n';
  }
  EXPECT_EQ(seen,
            "#########.\n"
            "#....####.\n"
            "oo....##..\n"
            "oo...####.\n"
            "oo.######.\n"
            "######.##.\n"
            "####...##.\n"
            "####...###\n"
            "####......\n"
            "#.##......\n");
}

TEST(FillCircle, AlphaRule) {
  struct Case {
    Color color;
    Color expected;
  };
  const std::vector<Case> cases = {
      {0x00FF8040, 0xFFFF8040},  // alpha 0: opaque
      {0xFFFF8040, 0xFFFF8040},
      {0x80FF8040, 0xFF804020},  // 0x80: floor((c * 128 + 0) / 255)
  };
  // Radius 3 around (4,4) inks pixels with d² ≤ 9. For alpha 0x80 over black, 255·128/255 = 128 =
  // 0x80, 0x80·128/255 = 64 = 0x40 and 0x40·128/255 = 32 = 0x20.
  for (const Case& c : cases) {
    Framebuffer fb = surface(9, 9);
    fill_circle(fb, 4, 4, 3, c.color);
    EXPECT_EQ(at(fb, 4, 4), c.expected);
    EXPECT_EQ(at(fb, 1, 4), c.expected);  // on the edge: d^2 = r^2
    EXPECT_EQ(at(fb, 2, 2), c.expected);  // d^2 = 8
    EXPECT_EQ(at(fb, 1, 1), BG);          // d^2 = 18
    EXPECT_EQ(at(fb, 0, 4), BG);
  }
}

TEST(DrawRing, OnlyBetweenInnerAndOuterRadius) {
  Framebuffer fb = surface(11, 11);
  // An alpha of 0 is drawn as opaque, so the ring's pixels compare equal to INK. Radius 5 with
  // thickness 2 leaves an inner radius of 3.
  draw_ring(fb, 5, 5, 5, 2, 0x00FFFFFF);
  EXPECT_EQ(at(fb, 5, 5), BG);
  EXPECT_EQ(at(fb, 5, 3), BG);   // d = 2 < 3
  EXPECT_EQ(at(fb, 5, 2), INK);  // d = 3
  EXPECT_EQ(at(fb, 5, 0), INK);  // d = 5
  EXPECT_EQ(at(fb, 1, 1), BG);   // d^2 = 32 > 25
}

// Rings of every radius and thickness (thicker than the radius too), cut by each edge, against
// the rule written out pixel by pixel.
TEST(DrawRing, RunsMatchThePerPixelRule) {
  // Thickness -1 makes inner (r + 1)², which is above outer, so nothing is drawn. A thickness
  // above r squares a negative value: r = 2 with thickness 6 gives inner 16 against outer 4, also
  // nothing. Alpha 0xFF is stored as given; alpha 0x60 is blended with that weight.
  for (int r = 0; r <= 30; ++r) {
    for (const int thickness : {-1, 0, 1, 2, 3, r, r + 4}) {
      for (const int cx : {-7, 3, 31}) {
        for (const Color color : {0xFF38BDF8u, 0x6038BDF8u}) {
          Framebuffer fast = surface(40, 36);
          Framebuffer slow = surface(40, 36);
          draw_ring(fast, cx, 17, r, thickness, color);
          const long outer = long{r} * r;
          const long inner = long{r - thickness} * (r - thickness);
          for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 40; ++x) {
              const long d2 = long{x - cx} * (x - cx) + long{y - 17} * (y - 17);
              if (d2 < inner || d2 > outer) continue;
              Color& dst = slow.pixels[static_cast<std::size_t>(y) * 40 + x];
              dst = color >> 24 == 0xFF ? color : blend_color(dst, color, color >> 24);
            }
          }
          ASSERT_EQ(fast.pixels, slow.pixels) << r << " " << thickness << " " << cx;
        }
      }
    }
  }
}

// The glow and the sparkle as written out pixel by pixel, to hold the fast versions to.
void reference_glow(Framebuffer& fb, int cx, int cy, int rx, int ry) {
  // Each pixel in the ellipse's bounding box, clipped to the surface, gets s, its normalised
  // squared distance from the centre. It is blended with weight (1 - √s)² · 70, truncated: s =
  // 0.25 gives k = 0.5 and weight 17, and the centre gets 70. A weight of 0 leaves the pixel
  // untouched.
  for (int py = std::max(cy - ry, 0); py <= std::min<int>(fb.height - 1, cy + ry); ++py) {
    for (int px = std::max(cx - rx, 0); px <= std::min<int>(fb.width - 1, cx + rx); ++px) {
      const float nx = static_cast<float>(px - cx) / static_cast<float>(rx);
      const float ny = static_cast<float>(py - cy) / static_cast<float>(ry);
      const float s = nx * nx + ny * ny;
      if (s < 1.0f) {
        const float k = 1.0f - std::sqrt(s);
        const auto weight = static_cast<std::uint32_t>(k * k * 70.0f);
        if (weight > 0) blend_pixel(fb, px, py, 0x28508C, weight);
      }
    }
  }
}

// A pixel is kept when √(|dy|/r) + √(|dx|/r) ≤ 1.04, which gives four pointed arms. The colour
// follows the signs of dx and dy, so the centre itself, where both are 0, takes the lower-right
// colour.
void reference_sparkle(Framebuffer& fb, int cx, int cy, int r) {
  for (int py = std::max(cy - r, 0); py <= std::min<int>(fb.height - 1, cy + r); ++py) {
    for (int px = std::max(cx - r, 0); px <= std::min<int>(fb.width - 1, cx + r); ++px) {
      const int dx = px - cx;
      const int dy = py - cy;
      if (std::sqrt(static_cast<float>(std::abs(dy)) / static_cast<float>(r)) +
              std::sqrt(static_cast<float>(std::abs(dx)) / static_cast<float>(r)) <=
          1.04f) {
        const Color c =
            dy < 0 ? (dx < 0 ? 0xFF818CF8 : 0xFF38BDF8) : (dx < 0 ? 0xFFF472B6 : 0xFF4285F4);
        set_pixel(fb, px, py, c);
      }
    }
  }
}

// The cases are an ellipse larger than the surface, one centred off the left edge, a circle, and a
// tiny one on row 0 at the right edge.
TEST(DrawGlow, MatchesThePerPixelRuleAndPeaksAtSeventy) {
  struct Case {
    int cx, cy, rx, ry;
  };
  const std::vector<Case> cases = {
      {60, 40, 420, 200}, {-100, 70, 420, 200}, {30, 20, 48, 48}, {119, 0, 7, 3}};
  // Plain backgrounds (two, so a remembered one is not reused for the other), and pixels that
  // all differ, with one row where only a single pixel differs.
  std::vector<std::vector<Color>> backgrounds = {std::vector<Color>(120 * 80, BG),
                                                 std::vector<Color>(120 * 80, 0xFF131314)};
  std::vector<Color> varied(120 * 80);
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<Color>(i * 2654435761u);
  for (std::size_t i = 120 * 40; i < 120 * 41; ++i) varied[i] = 0x00A0B0C0;
  varied[120 * 40 + 77] = 0x12345678;
  backgrounds.push_back(varied);
  // Bands of plain colours, more of them than the glow keeps pre-lit rows for, with alpha bytes
  // that a blend would lose.
  std::vector<Color> bands(120 * 80);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // The colour changes every 7 rows, and each band's multiple wraps in 32 bits.
    bands[i] = 0x10203040u * static_cast<Color>(i / (120 * 7) + 1);
  }
  backgrounds.push_back(bands);
  for (const auto& background : backgrounds) {
    for (const Case& c : cases) {
      Framebuffer fast = surface(120, 80);
      Framebuffer reference = surface(120, 80);
      // Both surfaces start from the same background, so any difference comes from the glow alone.
      fast.pixels = reference.pixels = background;
      draw_glow(fast, c.cx, c.cy, c.rx, c.ry);
      reference_glow(reference, c.cx, c.cy, c.rx, c.ry);
      EXPECT_EQ(fast.pixels, reference.pixels) << c.cx << "," << c.cy << " " << c.rx << "x" << c.ry
                                               << " over " << std::hex << background[0];
    }
  }
  Framebuffer fb = surface(120, 80);
  draw_glow(fb, 60, 40, 420, 200);
  // 40 * 70 / 255 = 10, 80 * 70 / 255 = 21, 140 * 70 / 255 = 38
  EXPECT_EQ(at(fb, 60, 40), 0xFF0A1526u);
}

// (39,39) has dx = dy = -1, which puts it in the upper-left quadrant. (25,25) has dx = dy = -15,
// and 2·√(15/28) ≈ 1.46 exceeds 1.04, so that pixel stays BG.
TEST(DrawSparkle, QuadrantColoursAndShape) {
  Framebuffer fb = surface(80, 80);
  draw_sparkle(fb, 40, 40, 28);
  EXPECT_EQ(at(fb, 40, 40), SPARKLE_LOWER_RIGHT);
  EXPECT_EQ(at(fb, 20, 40), SPARKLE_LOWER_LEFT);
  EXPECT_EQ(at(fb, 40, 20), SPARKLE_UPPER_RIGHT);
  EXPECT_EQ(at(fb, 39, 39), SPARKLE_UPPER_LEFT);
  EXPECT_EQ(at(fb, 25, 25), BG);  // between the points
  // The fast sparkle must match reference_sparkle pixel for pixel from tiny to large radii.
  for (const int r : {1, 12, 14, 28}) {
    Framebuffer fast = surface(40, 40);
    Framebuffer reference = surface(40, 40);
    draw_sparkle(fast, 20, 15, r);
    reference_sparkle(reference, 20, 15, r);
    EXPECT_EQ(fast.pixels, reference.pixels) << "r = " << r;
  }
}

TEST(Pictograms, FinderMarkAndMicIcon) {
  Framebuffer fb = surface(9, 9);
  // A 7×7 mark at (1,1): two full rows at the top and bottom and two-pixel sides around a 3×3
  // hole.
  draw_finder_mark(fb, 1, 1, INK);
  EXPECT_EQ(picture(fb),
            ".........\n"
            ".#######.\n"
            ".#######.\n"
            ".##...##.\n"
            ".##...##.\n"
            ".##...##.\n"
            ".#######.\n"
            ".#######.\n"
            ".........\n");

  Framebuffer mic = surface(30, 30);
  draw_mic_icon(mic, 15, 15, 24, INK);
  EXPECT_EQ(at(mic, 15, 5), INK);   // capsule
  EXPECT_EQ(at(mic, 15, 24), INK);  // stem: rows 21..24
  EXPECT_EQ(at(mic, 7, 25), INK);   // base: x 7..22, rows 25..26
  EXPECT_EQ(at(mic, 22, 26), INK);
  EXPECT_EQ(at(mic, 23, 26), BG);
  EXPECT_EQ(at(mic, 15, 27), BG);
}

// Only "light" in any letter case picks the light theme. Extra spaces, extra or missing letters,
// an empty string or any other word fall back to dark.
TEST(Theme, LightOnlyForLightInAnyCase) {
  for (const char* light : {"light", "Light", "LIGHT", "lIgHt"}) {
    EXPECT_FALSE(choose_theme(light).is_dark) << light;
  }
  for (const char* dark : {"dark", "white", "", "light ", " light", "lightt", "ligh"}) {
    EXPECT_TRUE(choose_theme(dark).is_dark) << '"' << dark << '"';
  }
  EXPECT_EQ(choose_theme("LIGHT").background, 0xFFF0F4F9u);
  EXPECT_EQ(choose_theme("dark").background, 0xFF131314u);
}

}  // namespace
}  // namespace zanli
