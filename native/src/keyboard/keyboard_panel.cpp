/*
 * Draws the keyboard screen in one pass: a backdrop over the whole screen, then the rounded panel,
 * then the input field with the typed text or a placeholder. Next comes every key of KEYBOARD_ROWS
 * at the box key_rect gives it, and last a hint line centred near the bottom. Later draws cover
 * earlier ones, so the order of the calls decides what ends up on top.
 */
#include "keyboard/keyboard_panel.h"

#include "graphics/primitives.h"
#include "graphics/text.h"
#include "keyboard/keyboard_layout.h"

namespace zanli {

namespace {

constexpr Color BACKDROP = 0xD0080C14;
constexpr Color PANEL_FILL = 0xFF131314;
constexpr Color PANEL_OUTLINE = 0xFF4285F4;
constexpr Color FIELD_FILL = 0xFF1E1F20;
constexpr Color FIELD_OUTLINE = 0xFF38BDF8;
constexpr Color PLACEHOLDER = 0xFF94A3B8;
constexpr Color CURSOR_FILL = 0xFF38BDF8;
constexpr Color CURSOR_LABEL = 0xFF080C14;
constexpr Color MIC_FILL = 0xFF831843;
constexpr Color SEND_FILL = 0xFF1E3A8A;
constexpr Color KEY_FILL = 0xFF1E1F20;
constexpr Color KEY_LABEL = 0xFFF3F4F6;
constexpr Color WHITE = 0xFFFFFFFF;
constexpr float LABEL_SIZE = 18.0f;

}  // namespace

void draw_keyboard(Graphics& graphics, const Keyboard& keyboard) {
  Framebuffer& fb = graphics.surface();
  const int screen_w = static_cast<int>(fb.width);
  const int screen_h = static_cast<int>(fb.height);
  const KeyboardLayout layout = keyboard_layout(screen_w, screen_h);
  const int x = layout.panel_x;
  const int top = layout.panel_y;

  // The backdrop covers the whole frame before the panel is drawn, so everything drawn earlier in
  // the frame sits behind it.
  fill_rect(fb, 0, 0, screen_w, screen_h, BACKDROP);
  fill_rounded_rect(fb, x, top, layout.panel_w, layout.panel_h, 16, PANEL_FILL);
  draw_rounded_rect(fb, x, top, layout.panel_w, layout.panel_h, 16, 2, PANEL_OUTLINE);

  fill_rounded_rect(fb, x + 14, top + 14, layout.panel_w - 28, 46, 10, FIELD_FILL);
  draw_rounded_rect(fb, x + 14, top + 14, layout.panel_w - 28, 46, 10, 1, FIELD_OUTLINE);
  // Neither clipped nor scrolled: a long input runs past the field.
  if (keyboard.input_text.empty()) {
    graphics.draw_text(KEYBOARD_PLACEHOLDER, x + 24, top + 27, PLACEHOLDER, 20.0f);
  } else {
    graphics.draw_text(keyboard.input_text, x + 24, top + 27, WHITE, 20.0f);
  }

  for (std::size_t row = 0; row < KEYBOARD_ROWS.size(); ++row) {
    const auto keys = KEYBOARD_ROWS[row];
    for (std::size_t col = 0; col < keys.size(); ++col) {
      // Each row's own key count is passed in, so every row's keys spread over the full panel
      // width.
      const KeyRect key = key_rect(layout, row, col, keys.size());
      const std::string_view label = keys[col];
      Color fill = KEY_FILL;
      Color label_color = KEY_LABEL;
      const bool under_cursor = row == keyboard.key_row && col == keyboard.key_col;
      // The cursor's colours take precedence over the MIC and SEND colours, so the highlighted key
      // looks the same whichever key it is.
      if (under_cursor) {
        fill = CURSOR_FILL;
        label_color = CURSOR_LABEL;
      } else if (label == "MIC" || label == "SEND") {
        fill = label == "MIC" ? MIC_FILL : SEND_FILL;
        label_color = WHITE;
      }
      fill_rounded_rect(fb, key.x, key.y, key.w, key.h, 8, fill);
      if (under_cursor) draw_rounded_rect(fb, key.x, key.y, key.w, key.h, 8, 2, WHITE);
      const int label_w = graphics.measure_text(label, LABEL_SIZE);
      // The label is centred across the key by its measured width and placed 10 units below the
      // key's top.
      graphics.draw_text(label, key.x + (key.w - label_w) / 2, key.y + 10, label_color, LABEL_SIZE);
    }
  }

  const std::string_view hint =
      "[D-Pad] Move   [A] Select   [B] Cancel   [START] Send   [MIC] Voice";
  // The hint is centred across the screen and sits 18 units above its bottom, inside the 20-unit
  // margin keyboard_layout leaves under the panel.
  graphics.draw_text(hint, (screen_w - graphics.measure_text(hint, 15.0f)) / 2, screen_h - 18,
                     PLACEHOLDER, 15.0f);
}

}  // namespace zanli
