// Draws every primitive and text at every size the screens use, in both themes, to one PNG for
// people to look at: render_sheet [output.png] (default render_sheet.png).

#include <cstdio>
#include <string>

#include "framebuffer/frame_png.h"
#include "framebuffer/framebuffer.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "graphics/theme.h"

namespace zanli {
namespace {

constexpr std::int32_t W = 1280;
constexpr std::int32_t H = 720;
constexpr float SIZES[] = {13, 14, 15, 16, 17, 18, 19, 20, 22, 34};

// One theme's half of the sheet, drawn into a 1280 x 720 frame at rows [top, top + 720).
void draw_theme(Graphics& gfx, const Theme& theme, const char* name, std::int32_t top) {
  Framebuffer& fb = gfx.surface();
  fill_rect(fb, 0, top, W, H, theme.background);
  if (theme.is_dark) draw_glow(fb, W / 2, top + 230, 420, 200);

  // Header bar as on the chat screen.
  fill_rect(fb, 0, top, W, 54, theme.header);
  fill_rect(fb, 0, top + 54, W, 1, theme.separator);
  draw_sparkle(fb, 32, top + 27, 14);
  gfx.draw_text(std::string("Render sheet - ") + name + " theme", 56, top + 16, theme.primary_text,
                22);

  // Text at every size in use, with its measured width marked underneath.
  std::int32_t y = top + 70;
  for (const float size : SIZES) {
    const std::string label =
        std::to_string(static_cast<int>(size)) + " px  Where should we start? [A] 0123456789 é ü ß";
    gfx.draw_text(label, 24, y, theme.primary_text, size);
    const std::int32_t width = gfx.measure_text(label, size);
    fill_rect(fb, 24, y + static_cast<std::int32_t>(size) + 1, width, 1, theme.accent);
    y += static_cast<std::int32_t>(size) + 10;
  }
  gfx.draw_text("Missing glyphs: 🚀 ✅ 🔔 (drawn as the font's box)", 24, y, theme.secondary_text, 16);

  // Shapes down the right-hand side.
  const std::int32_t x0 = 840;
  fill_rounded_rect(fb, x0, top + 80, 180, 48, 12, theme.selected_card_fill);
  draw_rounded_rect(fb, x0, top + 80, 180, 48, 12, 2, theme.focus);
  gfx.draw_text("Selected card", x0 + 20, top + 94, theme.focus_text, 19);
  fill_rounded_rect(fb, x0 + 200, top + 80, 180, 48, 12, theme.header);
  draw_rounded_rect(fb, x0 + 200, top + 80, 180, 48, 12, 1, theme.separator);
  gfx.draw_text("Idle card", x0 + 220, top + 94, theme.card_text, 19);

  fill_rounded_rect(fb, x0, top + 150, 200, 60, 18, theme.user_fill);
  draw_rounded_rect(fb, x0, top + 150, 200, 60, 18, 1, theme.user_outline);
  gfx.draw_text("User bubble", x0 + 20, top + 163, theme.user_text, 20);
  fill_rounded_rect(fb, x0 + 220, top + 150, 160, 60, 100, theme.pill_fill);  // radius clamped
  draw_rounded_rect(fb, x0 + 220, top + 150, 160, 60, 30, 1, theme.pill_outline);
  gfx.draw_text("● pill", x0 + 264, top + 170, theme.accent, 16);

  // Dock buttons: idle, highlighted, and the centre microphone.
  const std::int32_t cy = top + 270;
  fill_circle(fb, x0 + 30, cy, 24, theme.button_idle_fill);
  draw_ring(fb, x0 + 30, cy, 24, 1, theme.button_idle_ring);
  draw_mic_icon(fb, x0 + 30, cy, 24, theme.button_idle_icon);
  fill_circle(fb, x0 + 100, cy, 24, theme.button_active_fill);
  draw_ring(fb, x0 + 100, cy, 24, 2, theme.button_active_ring);
  draw_mic_icon(fb, x0 + 100, cy, 24, theme.is_dark ? 0xFFFFFFFF : 0xFF0284C7);
  if (theme.is_dark) draw_glow(fb, x0 + 180, cy, 48, 48);
  fill_circle(fb, x0 + 180, cy, 29, 0xFF0284C7);
  draw_ring(fb, x0 + 180, cy, 29, 3, 0xFFFFFFFF);
  draw_mic_icon(fb, x0 + 180, cy, 24, 0xFFFFFFFF);
  // Translucent discs (alpha rule) over a stripe, and the alpha-0 disc drawn opaque.
  fill_rect(fb, x0 + 240, cy - 4, 140, 8, theme.primary_text);
  fill_circle(fb, x0 + 265, cy, 22, 0x8038BDF8);
  fill_circle(fb, x0 + 315, cy, 22, 0x3038BDF8);
  fill_circle(fb, x0 + 365, cy, 14, 0x00F472B6);

  // The logo mark at the sizes in use, the voice screen's big mic, and the QR finder mark.
  draw_sparkle(fb, x0 + 30, top + 360, 12);
  draw_sparkle(fb, x0 + 80, top + 360, 14);
  draw_sparkle(fb, x0 + 160, top + 360, 28);
  fill_rounded_rect(fb, x0 + 216, top + 326, 68, 68, 34, 0xFF1E3A8A);
  draw_mic_icon(fb, x0 + 250, top + 360, 28, 0xFF38BDF8);
  fill_rect(fb, x0 + 310, top + 335, 50, 50, 0xFFFFFFFF);
  draw_finder_mark(fb, x0 + 315, top + 340, 0xFF000000);
  draw_finder_mark(fb, x0 + 345, top + 340, 0xFF000000);
  draw_finder_mark(fb, x0 + 315, top + 370, 0xFF000000);

  // Wrapped answer text in an assistant bubble, drawn at 20 px as the chat view does.
  const std::string answer =
      "Wrapped text: lines are measured at 20 pixels and filled greedily, word by word. A "
      "verylongwordthatdoesnotfitanywhereatall stays whole on its own line.\nA second paragraph "
      "after a line feed.";
  const auto lines = gfx.wrap_text(answer, 380);
  const std::int32_t box_h = 30 * static_cast<std::int32_t>(lines.size()) + 36;
  fill_rounded_rect(fb, x0, top + 420, 420, box_h, 18, theme.assistant_fill);
  draw_rounded_rect(fb, x0, top + 420, 420, box_h, 18, 1, theme.separator);
  gfx.draw_text("ZANLI-AI", x0 + 36, top + 431, theme.accent, 14);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    gfx.draw_text(lines[i], x0 + 20, top + 450 + 30 * static_cast<std::int32_t>(i),
                  theme.primary_text, 20);
  }

  // Clipping: shapes and text running off the right and bottom edges of the whole sheet.
  fill_rounded_rect(fb, W - 30, top + H - 40, 80, 80, 20, theme.accent);
  gfx.draw_text("Cut at the edge", W - 90, top + H - 60, theme.primary_text, 34);
}

}  // namespace
}  // namespace zanli

int main(int argc, char** argv) {
  using namespace zanli;
  const std::string output = argc > 1 ? argv[1] : "render_sheet.png";
  Framebuffer fb = make_offscreen_framebuffer(W, 2 * H);
  auto gfx = create_graphics(fb);
  if (!gfx) {
    std::fprintf(stderr, "%s\n", gfx.error().c_str());
    return 1;
  }
  draw_theme(*gfx, LIGHT_THEME, "light", 0);
  draw_theme(*gfx, DARK_THEME, "dark", H);
  if (!write_png_atomically(output, fb.pixels.data(), fb.width, fb.height)) {
    std::fprintf(stderr, "could not write %s\n", output.c_str());
    return 1;
  }
  std::printf("wrote %s\n", output.c_str());
  return 0;
}
