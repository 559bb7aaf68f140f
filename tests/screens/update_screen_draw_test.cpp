/*
 * Draws the update panel into an offscreen framebuffer for each update state and checks single
 * pixels and colour counts at fixed offsets from the panel box. update_panel_box gives the panel
 * rectangle for a screen size, and that rectangle is kept beside the drawn frame so that every
 * offset is relative to it on both base screens. The update screen's text helpers, url_host and
 * available_heading, are checked separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/text.h"
#include "screens/update/changelog_layout.h"
#include "screens/update/update_panel.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

using Kind = UpdateState::Kind;

// Counts pixels exactly equal to color in the w by h rectangle at x0,y0, reading row-major at y *
// width + x; the rectangle must lie inside the framebuffer.
int count_color(const Framebuffer& fb, int x0, int y0, int w, int h, Color color) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      n += fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)] == color;
    }
  }
  return n;
}

// The same row-major indexing, for a single pixel.
Color pixel(const Framebuffer& fb, int x, int y) {
  return fb.pixels[static_cast<std::size_t>(y) * fb.width + static_cast<std::size_t>(x)];
}

// Every field but the changelog is fixed, so headings and layouts differ only by it.
OtaManifest manifest_with(std::string changelog) {
  OtaManifest m;
  m.version = "1.3.0";
  m.name = "n";
  m.changelog = std::move(changelog);
  m.download_url = "https://u.example/z.zip";
  m.size_mb = 12.25f;
  return m;
}

struct Drawn {
  Framebuffer fb;
  // Panel rectangle for the drawn size, computed separately from the drawing.
  Rect p;
};

Drawn draw(const UpdateState& state, int w, int h) {
  Drawn d{make_offscreen_framebuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)),
          update_panel_box(w, h)};
  auto graphics = create_graphics(d.fb);
  EXPECT_TRUE(graphics.ok());
  // Always the dark theme, so the expected colours below are its colours.
  draw_update_panel(Painter(*graphics), DARK_THEME, state);
  return d;
}

TEST(UpdatePanel, BothScreenSizes) {
  // Centred: (1280 - 840) / 2 = 220 and (720 - 520) / 2 = 100; at 1024x768 the same sum gives 92
  // and 124.
  const Rect smart = update_panel_box(1280, 720);
  EXPECT_EQ((std::array{smart.x, smart.y, smart.w, smart.h}), (std::array{220, 100, 840, 520}));
  const Rect brick = update_panel_box(1024, 768);
  EXPECT_EQ((std::array{brick.x, brick.y, brick.w, brick.h}), (std::array{92, 124, 840, 520}));
  // At 640x480 the panel shrinks to 580x420, leaving 30 on every side.
  const Rect small = update_panel_box(640, 480);
  EXPECT_EQ((std::array{small.x, small.y, small.w, small.h}), (std::array{30, 30, 580, 420}));
}

TEST(UpdateScreenTexts, HostAndHeading) {
  EXPECT_EQ(url_host("https://update.zanli-ai.com/ota/zanli-ai.json"), "update.zanli-ai.com");
  EXPECT_EQ(url_host("http://127.0.0.1:4550/ota/zanli-ai.json"), "127.0.0.1");
  // User info, port, path and query are all stripped from the host.
  EXPECT_EQ(url_host("http://user@h.example:1/x?y"), "h.example");
  // The size 12.25 is shown with one decimal as 12.2.
  EXPECT_EQ(available_heading(manifest_with("")),
            "\xF0\x9F\x9A\x80  NEW UPDATE AVAILABLE: v1.3.0  (12.2 MB)");
  auto m = manifest_with("");
  m.size_mb = 0.0f;
  // A zero size still prints as 0.0 MB.
  EXPECT_EQ(available_heading(m), "\xF0\x9F\x9A\x80  NEW UPDATE AVAILABLE: v1.3.0  (0.0 MB)");
}

// Each state's box and button colours at their places, on both consoles' screens.
struct StateCase {
  UpdateState state;
  // Offset of the state box below the panel top, and the box's height.
  int box_dy, box_h;
  Color box;
  int button_dy;  // 0: no button
  Color button;
};

TEST(UpdateScreenDraw, EveryStateAtBothSizes) {
  const std::vector<StateCase> cases = {
      {UpdateState::idle(), 120, 140, 0xFF1E293B, 300, 0xFF0284C7},
      {UpdateState::checking(), 140, 160, 0xFF1E293B, 0, 0},
      {UpdateState::available(manifest_with("- a\n- b")), 158, 186, 0xFF1E293B, 352, 0xFF16A34A},
      {UpdateState::up_to_date("1.2.3"), 120, 140, 0xFF064E3B, 300, 0xFF1E293B},
      {UpdateState::installing(), 140, 160, 0xFF1E293B, 0, 0},
      {UpdateState::installed("Update installed successfully!"), 130, 140, 0xFF064E3B, 300,
       0xFF16A34A},
      {UpdateState::failed("Archive extraction failed"), 130, 140, 0xFF450A0A, 300, 0xFF7F1D1D},
  };
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    for (const auto& c : cases) {
      // Failure messages name the width and the state kind as a number.
      SCOPED_TRACE(std::to_string(w) + " state " + std::to_string(static_cast<int>(c.state.kind)));
      const Drawn d = draw(c.state, w, h);
      const Rect& p = d.p;
      // The point (2,2) lies outside the panel at both sizes.
      EXPECT_EQ(pixel(d.fb, 2, 2), 0xEE0B0F14u);                 // backdrop
      EXPECT_EQ(pixel(d.fb, p.x, p.y + p.h / 2), 0xFF38BDF8u);   // outline
      EXPECT_EQ(pixel(d.fb, p.x + 30, p.y + 60), 0xFF131314u);   // panel fill
      EXPECT_EQ(pixel(d.fb, p.x + 100, p.y + 54), 0xFF2D2E30u);  // separator
      // Bottom strip of the state box, clear of its texts.
      EXPECT_EQ(pixel(d.fb, p.x + 40, p.y + c.box_dy + c.box_h - 8), c.box);
      // The same strip, 40 pixels in from the panel's right edge.
      EXPECT_EQ(pixel(d.fb, p.x + p.w - 40, p.y + c.box_dy + c.box_h - 8), c.box);
      if (c.button_dy) {
        // 26 pixels below the button's top and 44 in from the panel's left.
        EXPECT_EQ(pixel(d.fb, p.x + 44, p.y + c.button_dy + 26), c.button);
      } else {
        // With no button, the point where the idle state's button would be (300 + 26) shows only
        // panel fill.
        EXPECT_EQ(pixel(d.fb, p.x + 44, p.y + 326), 0xFF131314u);
      }
      // Header and footer texts are drawn (muted colour on the panel).
      EXPECT_GT(count_color(d.fb, p.x + 36, p.y + 74, 300, 20, 0xFF94A3B8), 20);
      // Footer band: the 18 rows starting 24 above the panel's bottom, across its whole width.
      EXPECT_GT(count_color(d.fb, p.x, p.y + p.h - 24, p.w, 18, 0xFF94A3B8), 20);
    }
  }
}

TEST(UpdateScreenDraw, InstallingBarIsAFixedThreeQuarters) {
  const Drawn d = draw(UpdateState::installing(), 1280, 720);
  const Rect& p = d.p;
  // The track leaves 60 on each side of the panel; at 1280x720 it is 720 wide, starting at p.x +
  // 60.
  const int track_w = p.w - 120;
  const int row = p.y + 255;
  EXPECT_EQ(pixel(d.fb, p.x + 70, row), 0xFF38BDF8u);
  // Three quarters of 720 is 540: the pixel 6 before that edge is filled and the pixel 6 after it
  // is bare track.
  EXPECT_EQ(pixel(d.fb, p.x + 60 + 3 * track_w / 4 - 6, row), 0xFF38BDF8u);
  EXPECT_EQ(pixel(d.fb, p.x + 60 + 3 * track_w / 4 + 6, row), 0xFF334155u);
}

TEST(UpdateScreenDraw, TenLineChangelogShowsSevenWithBulletColours) {
  std::string changelog;
  // Even lines are bullets and odd lines are plain, so the row colours alternate, starting with
  // the bullet colour.
  for (int i = 0; i < 10; ++i)
    changelog += (i % 2 ? "plain line " : "- bullet line ") + std::to_string(i) + "\n";
  // Drops the last line feed so exactly ten lines remain.
  changelog.pop_back();
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    const Drawn d = draw(UpdateState::available(manifest_with(changelog)), w, h);
    const Rect& p = d.p;
    for (int i = 0; i < 7; ++i) {
      // Rows are 21 pixels apart, starting 194 below the panel top.
      const int y = p.y + 194 + 21 * i;
      const Color expected = i % 2 ? CHANGELOG_TEXT_COLOR : CHANGELOG_BULLET_COLOR;
      const Color other = i % 2 ? CHANGELOG_BULLET_COLOR : CHANGELOG_TEXT_COLOR;
      EXPECT_GT(count_color(d.fb, p.x + 54, y, 300, 18, expected), 10) << i;
      // Each row must carry its own colour and none of the other.
      EXPECT_EQ(count_color(d.fb, p.x + 54, y, 300, 18, other), 0) << i;
    }
    // Where an eighth line would go, no changelog text at all.
    const int eighth = p.y + 194 + 21 * 7;
    // The eighth row is searched over a wider band of 400 pixels.
    EXPECT_EQ(count_color(d.fb, p.x + 54, eighth, 400, 18, CHANGELOG_TEXT_COLOR), 0);
    EXPECT_EQ(count_color(d.fb, p.x + 54, eighth, 400, 18, CHANGELOG_BULLET_COLOR), 0);
  }
}

}  // namespace
}  // namespace zanli
