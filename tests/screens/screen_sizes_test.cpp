// Every screen at every listed screen size: the layout factor, and whole frames whose text all
// lands on the screen, apart, readable, and whose pairing code still decodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framebuffer/frame_png.h"
#include "framebuffer/screen_size.h"
#include "graphics/layout_scale.h"
#include "graphics/qr_code.h"
#include "graphics/text.h"
#include "process/run_tool.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "screens/qr_login/qr_panel.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

TEST(LayoutScale, OneExactFactorPerScreen) {
  struct Case {
    std::uint32_t w, h;
    std::int64_t num, den;
  };
  for (const Case& c :
       {Case{1280, 720, 1, 1}, Case{1024, 768, 1, 1}, Case{1920, 1080, 3, 2}, Case{640, 480, 5, 8},
        Case{720, 480, 2, 3}, Case{720, 720, 45, 64}, Case{800, 480, 2, 3}}) {
    const LayoutScale s = layout_scale_for(c.w, c.h);
    EXPECT_EQ(s.num, c.num) << c.w << "x" << c.h;
    EXPECT_EQ(s.den, c.den) << c.w << "x" << c.h;
    // The layout is never smaller than the smallest it is written for.
    EXPECT_GE(s.units(c.w), LAYOUT_MIN_WIDTH);
    EXPECT_GE(s.units(c.h), LAYOUT_MIN_HEIGHT);
  }
}

TEST(LayoutScale, UnitsToPixels) {
  const LayoutScale one{};
  EXPECT_EQ(one.rect({-7, 3, 11, 13}), (Rect{-7, 3, 11, 13}));
  EXPECT_EQ(one.text(16.05f), 16.05f);  // passed through untouched: same glyph cache key
  EXPECT_EQ(one.stroke(2), 2);

  const LayoutScale small{5, 8};
  EXPECT_EQ(small.px(-1), -1);  // rounded down, not toward zero
  // Boxes that touch in units touch in pixels.
  const Rect left = small.rect({0, 0, 3, 3});
  const Rect right = small.rect({3, 0, 3, 3});
  EXPECT_EQ(left.x + left.w, right.x);
  EXPECT_EQ(small.stroke(1), 1);  // a hairline stays visible
  EXPECT_EQ(small.text(13.0f), MIN_TEXT_PIXELS);
  EXPECT_EQ(small.text(34.0f), 21.25f);

  const LayoutScale large{3, 2};
  EXPECT_EQ(large.rect({10, 10, 5, 5}), (Rect{15, 15, 7, 7}));
  EXPECT_EQ(large.text(20.0f), 30.0f);
}

TEST(ScreenSize, ParsesWidthByHeightWithinTheLayoutsRange) {
  struct Case {
    const char* text;
    std::optional<ScreenSize> size;
  };
  for (const Case& c :
       {Case{"640x480", ScreenSize{640, 480}}, Case{"1920x1080", {{1920, 1080}}},
        Case{"720x720", {{720, 720}}}, Case{"639x480", {}}, Case{"640x1081", {}},
        Case{"1280X720", {}}, Case{"1280x", {}}, Case{"x720", {}}, Case{"1280x720x2", {}},
        Case{" 1280x720", {}}, Case{"", {}}, Case{"99999999999x720", {}}}) {
    EXPECT_EQ(parse_screen_size(c.text), c.size) << c.text;
  }
}

// A frame of the given size drawn as the app draws it, with every line of text logged.
struct SizedFrame {
  Framebuffer fb;
  Result<Graphics> graphics;
  std::vector<DrawnText> texts;
  explicit SizedFrame(ScreenSize size)
      : fb(make_offscreen_framebuffer(size.width, size.height)), graphics(create_graphics(fb)) {
    graphics->set_layout_scale(layout_scale_for(size.width, size.height));
    graphics->set_text_log(&texts);
  }
  void draw(const GalleryScene& scene, bool dark) {
    texts.clear();
    AppState state;
    prepare_gallery_state(state, static_cast<int>(fb.width), static_cast<int>(fb.height), dark);
    scene.prepare(state);
    ScreenRenderer renderer(*graphics);  // fresh: kept pictures log their text again
    renderer.draw(state);
  }
};

std::string describe(const DrawnText& t) {
  return "\"" + t.text + "\" at " + std::to_string(t.ink.x) + "," + std::to_string(t.ink.y) + " " +
         std::to_string(t.ink.w) + "x" + std::to_string(t.ink.h);
}

TEST(ScreenSizes, EveryTextOnScreenWholeApartAndReadable) {
  for (const ScreenSize size : SCREEN_SIZES) {
    SizedFrame frame(size);
    const Rect screen = surface_rect(frame.fb);
    for (const GalleryScene& scene : gallery_scenes()) {
      SCOPED_TRACE(scene.name + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      frame.draw(scene, true);
      ASSERT_FALSE(frame.texts.empty());
      for (std::size_t i = 0; i < frame.texts.size(); ++i) {
        const DrawnText& a = frame.texts[i];
        if (is_empty(a.ink)) continue;  // blanks
        EXPECT_GE(a.size, MIN_TEXT_PIXELS) << describe(a);
        EXPECT_EQ(intersection(a.ink, screen), a.ink) << "leaves the screen: " << describe(a);
        EXPECT_EQ(intersection(a.ink, a.clip), a.ink) << "clipped: " << describe(a);
        for (std::size_t j = i + 1; j < frame.texts.size(); ++j) {
          const DrawnText& b = frame.texts[j];
          EXPECT_TRUE(is_empty(intersection(a.ink, b.ink)))
              << describe(a) << " overlaps " << describe(b);
        }
      }
    }
  }
}

TEST(ScreenSizes, PairingCodeDecodesWithWholeModulesOfThreePixelsOrMore) {
  test::TempDir dir;
  const std::string url = "http://" + std::string(GALLERY_LOCAL_IP) + ":4549/login";
  const std::optional<QrMatrix> code = encode_qr(url);
  ASSERT_TRUE(code.has_value());
  for (const ScreenSize size : SCREEN_SIZES) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(name);
    EXPECT_GE(qr_module_size(code->size, layout_scale_for(size.width, size.height).px(QR_AREA)), 3);
    SizedFrame frame(size);
    for (const GalleryScene& scene : gallery_scenes()) {
      if (scene.name == "qr_active") frame.draw(scene, true);
    }
    const std::string png = dir.file("qr_" + name + ".png");
    ASSERT_TRUE(write_png_atomically(png, frame.fb.pixels.data(), frame.fb.width, frame.fb.height));
    const RunResult run =
        run_tool("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png});
    ASSERT_TRUE(run.ok()) << "zbarimg (Debian zbar-tools) must be installed";
    EXPECT_EQ(run->stdout_text(), url + "\n");
  }
}

}  // namespace
}  // namespace zanli
