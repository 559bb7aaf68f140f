// The rectangle rule, and the painter's origin and clip: a moved painter draws the same pixels
// further along, a clipped one the same pixels inside its clip and none outside.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framebuffer/framebuffer.h"
#include "graphics/painter.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "pixels/rect.h"

namespace zanli {
namespace {

constexpr Color BG = 0xFF102030;

TEST(Rect, Intersection) {
  constexpr std::int32_t MAX = 2147483647;
  struct Case {
    const char* name;
    Rect a, b, want;
  };
  const std::vector<Case> cases = {
      {"overlap", {0, 0, 10, 10}, {5, 6, 10, 10}, {5, 6, 5, 4}},
      {"inside", {0, 0, 100, 50}, {10, 10, 5, 5}, {10, 10, 5, 5}},
      {"edges touch", {0, 0, 10, 10}, {10, 0, 5, 5}, {}},
      {"apart", {0, 0, 10, 10}, {-20, 30, 5, 5}, {}},
      {"empty a", {3, 3, 0, 10}, {0, 0, 10, 10}, {}},
      {"negative size", {0, 0, 10, 10}, {5, 5, -3, 4}, {}},
      {"edges past 32 bits", {MAX - 5, 0, MAX, 10}, {MAX - 3, 2, 10, 3}, {MAX - 3, 2, 10, 3}},
      {"huge and small", {-MAX, -MAX, MAX, MAX}, {-10, -10, 20, 20}, {-10, -10, 10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(intersection(c.a, c.b), c.want) << c.name;
    EXPECT_EQ(intersection(c.b, c.a), c.want) << c.name;
  }
}

Graphics make_graphics(Framebuffer& fb) {
  auto graphics = create_graphics(fb);
  if (!graphics) throw std::runtime_error(graphics.error());
  return std::move(graphics).value();
}

// One drawing, given a painter (or a canvas for the row painter, which has no painter call).
struct Drawing {
  const char* name;
  std::function<void(const Painter&)> draw;
};

const std::vector<Drawing>& drawings() {
  static const std::vector<Drawing> all = {
      {"fill",
       [](const Painter& p) {
         p.fill({-5, 3, 60, 30}, 0xFF00FF00);
       }},
      {"rounded fill",
       [](const Painter& p) {
         p.fill_rounded({4, -6, 50, 40}, 12, 0x80FF0000);
       }},
      {"outline",
       [](const Painter& p) {
         p.outline({2, 2, 70, 36}, 9, 3, 0xFFFFFFFF);
       }},
      {"circle", [](const Painter& p) { p.circle(30, 20, 17, 0x60FFFF00); }},
      {"ring", [](const Painter& p) { p.ring(40, 18, 15, 4, 0xFF00FFFF); }},
      {"glow", [](const Painter& p) { p.glow(35, 20, 40, 25); }},
      {"sparkle", [](const Painter& p) { p.sparkle(30, 22, 18); }},
      {"microphone", [](const Painter& p) { p.mic_icon(30, 20, 28, 0xFFFFFFFF); }},
      {"finder mark", [](const Painter& p) { p.finder_mark(26, 14, 0xFFFF00FF); }},
      {"text", [](const Painter& p) { p.text("Clip me, gently", -4, 8, 0xFFF3F4F6, 20.0f); }},
  };
  return all;
}

TEST(Painter, MovedDrawsTheSamePixelsFurtherAlong) {
  for (const Drawing& d : drawings()) {
    Framebuffer at_origin = make_offscreen_framebuffer(80, 50);
    Framebuffer moved = make_offscreen_framebuffer(80 + 13, 50 + 7);
    clear(at_origin, BG);
    clear(moved, BG);
    Graphics g1 = make_graphics(at_origin);
    Graphics g2 = make_graphics(moved);
    // The moved surface is clipped to where the first one lies, so both see the same pixels.
    d.draw(Painter(g1));
    d.draw(Painter(g2).clipped_to({13, 7, 80, 50}).moved_to({13, 7, 0, 0}));
    for (std::uint32_t y = 0; y < 50; ++y) {
      for (std::uint32_t x = 0; x < 80; ++x) {
        ASSERT_EQ(moved.pixels[(y + 7) * moved.width + x + 13], at_origin.pixels[y * 80 + x])
            << d.name << " at " << x << "," << y;
      }
    }
  }
}

// Inside the clip the pixels of the unclipped drawing, outside it the background untouched.
void expect_clipped(const Framebuffer& full, const Framebuffer& clipped, const Rect& clip,
                    const std::string& name) {
  for (std::int32_t y = 0; y < static_cast<std::int32_t>(full.height); ++y) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(full.width); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * full.width + static_cast<std::size_t>(x);
      const bool inside = x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
      ASSERT_EQ(clipped.pixels[i], inside ? full.pixels[i] : BG) << name << " at " << x << "," << y;
    }
  }
}

TEST(Painter, ClippedDrawsOnlyInsideItsClip) {
  // A clip inside the surface, one across its corner, one given in moved coordinates.
  const std::vector<Rect> clips = {{11, 9, 31, 17}, {-10, 30, 40, 40}, {0, 0, 0, 0}};
  for (const Drawing& d : drawings()) {
    for (const Rect& clip : clips) {
      Framebuffer full = make_offscreen_framebuffer(80, 50);
      Framebuffer clipped = make_offscreen_framebuffer(80, 50);
      clear(full, BG);
      clear(clipped, BG);
      Graphics g1 = make_graphics(full);
      Graphics g2 = make_graphics(clipped);
      d.draw(Painter(g1));
      // Clipping a moved painter takes the clip in its own coordinates.
      const Painter moved = Painter(g2).moved_to({5, 4, 0, 0});
      d.draw(moved.clipped_to({clip.x - 5, clip.y - 4, clip.w, clip.h}).moved_to({-5, -4, 0, 0}));
      expect_clipped(full, clipped, intersection(clip, surface_rect(full)), d.name);
    }
  }
}

// Backdrop, box and outline in one pass over the middle rows give the pixels of the three drawn
// in turn: boxes of many sizes, radii and thicknesses (degenerate ones too), partly outside the
// area, under clipped and moved painters.
TEST(Painter, FillAroundOutlinedMatchesTheStepsInTurn) {
  std::uint32_t seed = 11;
  const auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  for (int round = 0; round < 400; ++round) {
    Framebuffer fast = make_offscreen_framebuffer(90, 70);
    Framebuffer slow = make_offscreen_framebuffer(90, 70);
    Graphics g1 = make_graphics(fast);
    Graphics g2 = make_graphics(slow);
    const Rect move{next(9) - 4, next(9) - 4, 0, 0};
    const Rect clip{next(30) - 10, next(30) - 10, 40 + next(80), 30 + next(60)};
    const Painter p1 = Painter(g1).moved_to(move).clipped_to(clip);
    const Painter p2 = Painter(g2).moved_to(move).clipped_to(clip);
    const Rect area{next(10) - 5, next(10) - 5, 60 + next(40), 50 + next(30)};
    const Rect box{area.x + next(20) - 2, area.y + next(20) - 2, next(70), next(55)};
    const int radius = next(24) - 1;
    const int thickness = next(5);
    p1.fill_around_outlined(area, 0xEE0B0F14, box, radius, 0xFF131314, thickness, 0xFF4285F4);
    p2.fill_around_rounded(area, 0xEE0B0F14, box, radius, 0xFF131314);
    p2.outline(box, radius, thickness, 0xFF4285F4);
    ASSERT_EQ(fast.pixels, slow.pixels) << "round " << round;
  }
}

TEST(Canvas, RowPainterAndCornersKeepToTheClip) {
  const Rect clip{7, 5, 40, 20};
  const std::vector<PaintBox> boxes = {{{-4, 2, 30, 12}, 0xFFAA0000},
                                       {{20, 14, 70, 9}, 0xFF00AA00}};
  Framebuffer full = make_offscreen_framebuffer(60, 30);
  Framebuffer clipped = make_offscreen_framebuffer(60, 30);
  clear(full, BG);
  clear(clipped, BG);
  paint_rows(full, 0, 30, 0xFF0000AA, boxes);
  fill_rounded_rect_corners(full, 2, 1, 50, 26, 10, 0xFFFFFFFF);
  paint_rows(Canvas(clipped, clip), 0, 30, 0xFF0000AA, boxes);
  fill_rounded_rect_corners(Canvas(clipped, clip), 2, 1, 50, 26, 10, 0xFFFFFFFF);
  expect_clipped(full, clipped, clip, "rows and corners");
}

}  // namespace
}  // namespace zanli
