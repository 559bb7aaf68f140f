// Whole frames drawn from app states: the gallery scenes, key pixels of each panel, the pairing
// code read back by an independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "conversation/chat_view.h"
#include "conversation/fixed_conversations.h"
#include "conversation/transcript_layout.h"
#include "framebuffer/frame_png.h"
#include "graphics/font.h"
#include "graphics/primitives.h"
#include "graphics/qr_code.h"
#include "graphics/text.h"
#include "graphics/voice_dock.h"
#include "keyboard/keyboard_layout.h"
#include "process/run_tool.h"
#include "screens/draw_frame.h"
#include "screens/gallery_scenes.h"
#include "state/app_state.h"
#include "support/temp_dir.h"

namespace zanli {
namespace {

struct Frame {
  Framebuffer fb;
  Result<Graphics> graphics;
  ScreenRenderer renderer;
  Frame(int w, int h)
      : fb(make_offscreen_framebuffer(static_cast<std::uint32_t>(w),
                                      static_cast<std::uint32_t>(h))),
        graphics(create_graphics(fb)),
        renderer(*graphics) {}
  Color at(int x, int y) const { return fb.pixels[static_cast<std::size_t>(y) * fb.width + x]; }
  // Wrapping and measuring as the chat view does, for laying out the bubbles it drew.
  TextMetrics bubble_metrics() {
    return {[this](std::string_view text, int width) { return graphics->wrap_text(text, width); },
            [this](std::string_view text) { return graphics->measure_text(text, 20.0f); },
            [this](std::string_view text, TextFace face, float size) {
              return graphics->measure_text(text, size, face);
            },
            {},
            {}};
  }
};

void draw_scene(Frame& frame, const std::string& name, bool dark = true) {
  for (const GalleryScene& scene : gallery_scenes()) {
    if (scene.name != name) continue;
    AppState state;
    prepare_gallery_state(state, static_cast<int>(frame.fb.width),
                          static_cast<int>(frame.fb.height), dark);
    scene.prepare(state);
    frame.renderer.draw(state);
    return;
  }
  FAIL() << "no scene " << name;
}

TEST(Frames, PairingCodeDecodesWithZbar) {
  test::TempDir dir;
  for (const auto& [w, h, scene] :
       {std::tuple{1280, 720, "qr_active"}, {1024, 768, "qr_linked"}, {1280, 720, "qr_unlinked"}}) {
    Frame frame(w, h);
    draw_scene(frame, scene);
    const std::string png = dir.file(std::string(scene) + ".png");
    ASSERT_TRUE(write_png_atomically(png, frame.fb.pixels.data(), frame.fb.width, frame.fb.height));
    const RunResult run =
        run_tool("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", png});
    ASSERT_TRUE(run.ok()) << "zbarimg (Debian zbar-tools) must be installed";
    EXPECT_EQ(run->stdout_text(), "http://192.168.1.23:4549/login\n") << scene;
  }
}

TEST(Frames, PairingPanelKeyPixels) {
  Frame frame(1280, 720);
  draw_scene(frame, "qr_active");
  const int x = 230, y = 100;
  EXPECT_EQ(frame.at(0, 0), 0xEE0B0F14u);              // backdrop stored unchanged
  EXPECT_EQ(frame.at(x + 400, y + 450), 0xFF131314u);  // panel fill
  EXPECT_EQ(frame.at(x + 400, y), 0xFF4285F4u);        // outline
  EXPECT_EQ(frame.at(x + 400, y + 54), 0xFF2D2E30u);   // separator
  // Version 3: 29 modules of 6 pixels in a white square of 198 at (x + 32, y + 74).
  EXPECT_EQ(frame.at(x + 32 + 100, y + 74 + 3), 0xFFFFFFFFu);          // quiet zone
  EXPECT_EQ(frame.at(x + 32 + 12, y + 74 + 12), 0xFF000000u);          // finder corner module
  EXPECT_EQ(frame.at(x + 32 + 12 + 6 * 7, y + 74 + 12), 0xFFFFFFFFu);  // just right of it
  EXPECT_EQ(frame.at(x + 32 + 197, y + 74 + 100), 0xFFFFFFFFu);
  EXPECT_EQ(frame.at(x + 32 + 198, y + 74 + 100), 0xFF131314u);
  EXPECT_EQ(frame.at(x + 302 + 5, y + 280 + 26), 0xFF1E2638u);  // active status box
  EXPECT_EQ(frame.at(x + 40, y + 318 + 19), 0xFF1E1F20u);       // address pill

  draw_scene(frame, "qr_unlinked");
  EXPECT_EQ(frame.at(x + 302 + 5, y + 280 + 26), 0xFF2D1515u);
  draw_scene(frame, "qr_linked");
  EXPECT_EQ(frame.at(x + 302 + 5, y + 280 + 26), 0xFF064E3Bu);
}

TEST(Frames, KeyboardPanelKeyPixels) {
  Frame frame(1024, 768);
  draw_scene(frame, "keyboard_send");  // cursor on SEND
  EXPECT_EQ(frame.at(5, 5), 0xD0080C14u);
  const KeyboardLayout layout = keyboard_layout(1024, 768);
  const Rect send = key_rect(layout, 4, 4, 5);
  const Rect mic = key_rect(layout, 4, 1, 5);
  const Rect q = key_rect(layout, 1, 0, 10);
  EXPECT_EQ(frame.at(send.x + send.w / 2, send.y + 3), 0xFF38BDF8u);
  EXPECT_EQ(frame.at(send.x + send.w / 2, send.y), 0xFFFFFFFFu);  // white outline
  EXPECT_EQ(frame.at(mic.x + 4, mic.y + mic.h / 2), 0xFF831843u);
  EXPECT_EQ(frame.at(q.x + 4, q.y + q.h / 2), 0xFF1E1F20u);
  EXPECT_EQ(frame.at(92 + 420, 368), 0xFF4285F4u);  // panel 840 x 380 at (92, 368)
  EXPECT_EQ(frame.at(92 + 420, 368 + 379), 0xFF4285F4u);
  EXPECT_EQ(frame.at(92 + 420, 368 + 380), 0xD0080C14u);
}

TEST(Frames, PresetsDictationAndSettingsPanels) {
  Frame frame(1280, 720);
  draw_scene(frame, "presets");  // row 2 selected
  const int px = (1280 - 680) / 2, py = (720 - 480) / 2;
  EXPECT_EQ(frame.at(px + 24, py + 70 + 56 * 2 + 24), 0xFF1E2638u);
  EXPECT_EQ(frame.at(px + 24, py + 70 + 56 * 1 + 24), 0xFF18191Bu);
  EXPECT_EQ(frame.at(px + 20, py + 70 + 56 * 2 + 24), 0xFF38BDF8u);

  draw_scene(frame, "voice_transcribing");
  const int vx = (1280 - 640) / 2, vy = (720 - 360) / 2, cx = vx + 320;
  EXPECT_EQ(frame.at(cx, vy + 220), 0xFF38BDF8u);  // bar k = 0, 12 high while transcribing
  EXPECT_EQ(frame.at(cx + 22, vy + 220), 0xFF818CF8u);
  EXPECT_EQ(frame.at(cx - 22, vy + 220), 0xFF818CF8u);
  EXPECT_EQ(frame.at(cx + 44, vy + 220 - 7), 0xFF131314u);  // 12 high: row -7 is panel
  EXPECT_EQ(frame.at(cx - 30, vy + 160), 0xFF1E3A8Au);      // the microphone disc

  draw_scene(frame, "settings");
  const int sx = (1280 - 680) / 2, sy = (720 - 420) / 2;
  EXPECT_EQ(frame.at(sx + 340, sy + 54), 0xFF2D2E30u);
  EXPECT_EQ(frame.at(sx + 340, sy), 0xFF4285F4u);
}

TEST(Frames, ChatViewKeyPixels) {
  Frame frame(1280, 720);
  draw_scene(frame, "chat_transcript");
  EXPECT_EQ(frame.at(600, 20), 0xFF18191Bu);  // header bar
  EXPECT_EQ(frame.at(600, 54), 0xFF2D2E30u);  // header line
  const DockGeometry dock = dock_geometry(1280, 720);
  EXPECT_EQ(dock.left, 480);
  EXPECT_EQ(dock.mic_x, 640);
  EXPECT_EQ(dock.qr_x, 742);
  EXPECT_EQ(dock_geometry(1024, 768).left, 352);
  // dock_focus 1 by default: microphone highlighted, side buttons idle.
  EXPECT_EQ(frame.at(dock.mic_x - 20, dock.center_y), 0xFF0284C7u);
  EXPECT_EQ(frame.at(dock.keyboard_x, dock.center_y - 20), 0xFF25272Bu);
  EXPECT_EQ(frame.at(dock.keyboard_x, dock.center_y - 24), 0xFF374151u);  // 1-pixel idle ring
  EXPECT_EQ(frame.at(dock.keyboard_x, dock.center_y - 22), 0xFF25272Bu);

  draw_scene(frame, "chat_empty", false);  // light theme: no glow, starter focus 4
  EXPECT_EQ(frame.at(200, 250), 0xFFF0F4F9u);
  EXPECT_EQ(frame.at(dock.mic_x - 20, dock.center_y), 0xFF0284C7u);
  draw_scene(frame, "chat_empty_card_focus");  // card 1 focused
  const int card_x = (1280 - 680) / 2;
  EXPECT_EQ(frame.at(card_x + 300, 270 + 58 + 1), 0xFF38BDF8u);  // 2-pixel focus outline
  EXPECT_EQ(frame.at(card_x + 300, 270 + 58 + 3), 0xFF1E2638u);
  EXPECT_EQ(frame.at(card_x + 300, 270 + 1), 0xFF18191Bu);  // idle card fill under 1 px outline
  EXPECT_EQ(frame.at(dock.mic_x - 20, dock.center_y), 0xFF0369A1u);  // no dock highlight
}

// Every bubble of a long transcript has its role's fill inside the outline, and the background
// shows in the gaps between bubbles.
TEST(Frames, BubbleFillsAndGaps) {
  for (const bool dark : {true, false}) {
    const Theme& theme = dark ? DARK_THEME : LIGHT_THEME;
    Frame frame(1280, 720);
    AppState state;
    prepare_gallery_state(state, 1280, 720, dark);
    state.messages = {{"user", "Hi there"},
                      {"assistant", "Hello! How can I help?"},
                      {"user", "Tell me a story"},
                      {"assistant", std::string(120, 'a')}};
    frame.renderer.draw(state);
    const TextMetrics metrics = frame.bubble_metrics();
    TranscriptWrapCache cache;
    const auto boxes = visible_bubbles(state.messages, false, {}, 1280, 720, 0, cache, metrics);
    ASSERT_EQ(boxes.size(), 4u);
    for (const BubbleBox& box : boxes) {
      const Color fill = box.user ? theme.user_fill : theme.assistant_fill;
      EXPECT_EQ(frame.at(box.x + 2, box.y + box.h / 2), fill);
      EXPECT_EQ(frame.at(box.x + box.w - 3, box.y + box.h / 2), fill);
      EXPECT_EQ(frame.at(box.x + box.w / 2, box.y + 2), fill);
      EXPECT_EQ(frame.at(box.x + 1, box.y + 1), theme.background);  // outside the rounded corner
      EXPECT_EQ(frame.at(box.x + box.w / 2, box.y + box.h + 8), theme.background);
    }
  }
}

// The chat view lays each bubble's fill down before the bubbles above it are finished, which
// is only right while no glyph of a bubble's text reaches below the bubble: check every glyph
// of the font at the bubble text size.
TEST(Frames, BubbleTextNeverLeavesItsBubble) {
  const Result<Font> font = load_embedded_font();
  ASSERT_TRUE(font);
  std::set<int> glyphs;
  int lowest = 0;
  int highest = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const int glyph = font->glyph_index(c);
    if (!glyphs.insert(glyph).second) continue;
    const CachedGlyph g = font->rasterize(glyph, 20.0f);
    if (g.height == 0) continue;
    lowest = std::max(lowest, g.y_offset + static_cast<int>(g.height));
    highest = std::min(highest, g.y_offset);
  }
  // Assistant lines start 30 rows below the bubble's top, user lines 13; below its last line's
  // top an assistant bubble has 36 rows, a user bubble 41.
  const TextMetrics metrics{[](std::string_view, int) { return std::vector<std::string>{"x"}; },
                            [](std::string_view) { return 10; },
                            [](std::string_view, TextFace, float) { return 10; },
                            {},
                            {}};
  EXPECT_EQ(wrap_message({"assistant", "x"}, metrics).height - 30, 36);
  EXPECT_EQ(wrap_message({"user", "x"}, metrics).height - 13, 41);
  EXPECT_LE(lowest, 36);
  EXPECT_GE(highest, -13);
}

// The thinking placeholder is as wide as its line needs, like any assistant bubble: nothing of
// the text lies beyond the bubble's right edge, and the text reaches into the bubble's last
// 48 columns (the bubble is no wider than needed).
TEST(Frames, ThinkingTextStaysInsideItsBubble) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    for (const char* provider : {"gemini", "openai"}) {
      Frame frame(w, h);
      AppState state;
      prepare_gallery_state(state, w, h, true);
      state.messages = {{"user", "Tell me one more secret."}};
      state.thinking = true;
      state.settings.provider = provider;
      frame.renderer.draw(state);
      const TextMetrics metrics = frame.bubble_metrics();
      TranscriptWrapCache cache;
      const std::string text = thinking_text(provider);
      const auto boxes = visible_bubbles(state.messages, true, {text}, w, h, 0, cache, metrics);
      ASSERT_EQ(boxes.size(), 2u);
      const BubbleBox& box = boxes.back();
      ASSERT_TRUE(box.thinking);
      EXPECT_EQ(box.w, frame.graphics->measure_text(text, 20.0f) + 48) << provider;

      int ink_right = -1;
      for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x + box.w; x < w; ++x) {
          ASSERT_EQ(frame.at(x, y), DARK_THEME.background)
              << provider << " " << w << " at " << x << "," << y;
        }
        for (int x = box.x + 2; x < box.x + box.w - 2; ++x) {
          if (y > box.y + 28 && y < box.y + box.h - 2 &&
              frame.at(x, y) != DARK_THEME.assistant_fill) {
            ink_right = std::max(ink_right, x);
          }
        }
      }
      EXPECT_GT(ink_right, box.x + box.w - 48) << provider << " " << w;
    }
  }
}

// The speaking pill holds its bars and then its text, apart: on the row through the middle of
// the bars, every bar pixel lies inside the pill's outline and left of the text's first ink.
TEST(Frames, SpeakingBarsSitBeforeTheirText) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    for (const double seconds : {0.0, 0.4, 1.3}) {
      Frame frame(w, h);
      AppState state;
      prepare_gallery_state(state, w, h, true);
      state.messages = mock_conversation();
      state.speech->speaking_flag = true;
      state.speech_started_at =
          state.now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
      frame.renderer.draw(state);
      const SpeakingIndicatorLayout at = speaking_indicator_layout(*frame.graphics, w, h);
      const int mid = h - 127;
      // The outline has the bars' colour: its few columns at each end are left out. Within ten
      // rows of the middle the pill covers its whole width, so nothing of the chat shows there.
      const int inner_left = at.pill_x + 4;
      const int inner_right = at.pill_x + at.pill_w - 4;
      int bar_left = w, bar_right = -1;
      for (int x = inner_left; x < inner_right; ++x) {
        if (frame.at(x, mid) == 0xFF38BDF8u) {
          bar_left = std::min(bar_left, x);
          bar_right = std::max(bar_right, x);
        }
      }
      // White text over the dark pill: only the text has a strong red channel.
      int text_left = w, text_right = -1;
      for (int y = mid - 10; y <= mid + 10; ++y) {
        for (int x = inner_left; x < inner_right; ++x) {
          if (((frame.at(x, y) >> 16) & 0xFF) > 0x80) {
            text_left = std::min(text_left, x);
            text_right = std::max(text_right, x);
          }
        }
      }
      ASSERT_LE(bar_left, bar_right) << "no bars drawn";
      ASSERT_LE(text_left, text_right) << "no text drawn";
      EXPECT_GE(bar_left, at.pill_x + 20) << w << " " << seconds;  // past the rounded end
      EXPECT_LT(bar_right, text_left - 8) << w << " " << seconds;
      EXPECT_LT(text_right, at.pill_x + at.pill_w - 16) << w << " " << seconds;
    }
  }
}

// The chat view skips clearing what its bubbles and header cover: whatever the surface held
// before (another screen, an older frame) must never show through.
TEST(Frames, ChatFramesDoNotDependOnThePreviousFrame) {
  const std::vector<GalleryScene> scenes = gallery_scenes();
  for (const char* scene_name : {"chat_transcript", "chat_transcript_openai", "chat_thinking",
                                 "chat_speaking", "chat_empty", "chat_empty_update_badge"}) {
    const GalleryScene* scene = nullptr;
    for (const GalleryScene& s : scenes) {
      if (s.name == scene_name) scene = &s;
    }
    ASSERT_NE(scene, nullptr) << scene_name;
    for (const bool dark : {true, false}) {
      for (const int scroll : {0, 37, 260, 100000}) {
        AppState state;
        prepare_gallery_state(state, 1280, 720, dark);
        scene->prepare(state);
        state.scroll_offset = scroll;
        Frame fresh(1280, 720);
        fresh.renderer.draw(state);
        Frame reused(1280, 720);
        for (std::size_t i = 0; i < reused.fb.pixels.size(); ++i) {
          reused.fb.pixels[i] = static_cast<Color>(i * 2654435761u);
        }
        reused.renderer.draw(state);
        ASSERT_EQ(reused.fb.pixels, fresh.fb.pixels)
            << scene_name << (dark ? " dark" : " light") << " scroll " << scroll;
      }
    }
  }
}

TEST(Frames, KeptGlowMatchesTheGlowPrimitive) {
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
    for (const Color background : {DARK_THEME.background, LIGHT_THEME.background}) {
      Framebuffer kept = make_offscreen_framebuffer(w, h);
      Framebuffer direct = make_offscreen_framebuffer(w, h);
      Result<Graphics> graphics = create_graphics(kept);
      ASSERT_TRUE(graphics);
      GlowLayer layer;
      int paints = 0;
      const auto paint = [&paints, w](Graphics& centre) {
        ++paints;
        draw_glow(centre.surface(), w / 2, 230, 420, 200);
        centre.draw_text("Kept", w / 2, 182, 0xFFF3F4F6, 34.0f);
      };
      for (int frame = 0; frame < 2; ++frame) {
        clear(kept, background);
        layer.draw(*graphics, background, {true, 0xFFF3F4F6, 0}, paint);
      }
      EXPECT_EQ(paints, 1);
      clear(direct, background);
      draw_glow(direct, w / 2, 230, 420, 200);
      Result<Graphics> direct_graphics = create_graphics(direct);
      ASSERT_TRUE(direct_graphics);
      direct_graphics->draw_text("Kept", w / 2, 182, 0xFFF3F4F6, 34.0f);
      EXPECT_EQ(kept.pixels, direct.pixels) << w;
      // A new look is painted again.
      layer.draw(*graphics, background, {true, 0xFFF3F4F7, 0}, paint);
      EXPECT_EQ(paints, 2);
      // The glow changes nothing above row 54, where the header and the badge are drawn first.
      for (int x = 0; x < w; ++x) ASSERT_EQ(direct.pixels[53 * w + x], background);
    }
  }
}

}  // namespace
}  // namespace zanli
