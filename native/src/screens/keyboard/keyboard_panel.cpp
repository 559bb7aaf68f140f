/*
 * Draws the keyboard screen from a `Keyboard` value. `keyboard_layout` places the panel and keys
 * above a reserved strip for the legend. The input field is drawn in panel coordinates, the keys
 * and legend in screen coordinates. The key under the cursor takes cursor colours over the MIC and
 * SEND colours.
 */
#include "screens/keyboard/keyboard_panel.h"

#include "graphics/theme.h"
#include "keyboard/keyboard_layout.h"
#include "screens/panel_frame.h"

namespace zanli {

namespace {

// Lighter than the other panels' backdrop: the chat stays faintly visible while typing.
constexpr Color BACKDROP = 0xD0080C14;
constexpr Color FIELD_FILL = 0xFF1E1F20;
constexpr Color FIELD_OUTLINE = ACCENT_SKY;
constexpr Color PLACEHOLDER = 0xFF94A3B8;
constexpr Color CURSOR_FILL = ACCENT_SKY;
constexpr Color CURSOR_LABEL = 0xFF080C14;
constexpr Color MIC_FILL = 0xFF831843;
constexpr Color SEND_FILL = RAISED_NAVY;
constexpr Color KEY_FILL = 0xFF1E1F20;
constexpr Color KEY_LABEL = 0xFFF3F4F6;
constexpr Color WHITE = 0xFFFFFFFF;
constexpr float LABEL_SIZE = 18.0f;
constexpr float LEGEND_SIZE = 15.0f;
constexpr int LEGEND_GAP = 18;

}  // namespace

void draw_keyboard(const Painter& screen, const Theme& theme, const Keyboard& keyboard) {
  // The legend's top sits LEGEND_GAP above the bottom edge and the panel ends 2 above it.
  const int legend_gap = screen.text_gap(LEGEND_GAP, LEGEND_SIZE);
  const KeyboardLayout layout =
      keyboard_layout(screen.surface_w(), screen.surface_h(), legend_gap + 2);
  const PanelStyle style{BACKDROP, 16, theme.panel.outline};
  const Painter panel = draw_panel_frame(screen, layout.panel, style, theme.panel);

  // Drawn with `panel`, so (14, 14) is inside the panel's top-left corner.
  const Rect field{14, 14, layout.panel.w - 28, 46};
  panel.fill_rounded(field, 10, FIELD_FILL);
  panel.outline(field, 10, 1, FIELD_OUTLINE);
  // Neither clipped nor scrolled: a long input runs past the field.
  if (keyboard.input_text.empty()) {
    // The text and placeholder share the same position, so switching between them does not move
    // the line.
    panel.text(KEYBOARD_PLACEHOLDER, 24, 27, PLACEHOLDER, 20.0f);
  } else {
    panel.text(keyboard.input_text, 24, 27, WHITE, 20.0f);
  }

  // Key boxes are in screen coordinates.
  for (std::size_t row = 0; row < KEYBOARD_ROWS.size(); ++row) {
    const auto keys = KEYBOARD_ROWS[row];
    for (std::size_t col = 0; col < keys.size(); ++col) {
      const Rect key = key_rect(layout, row, col, keys.size());
      const std::string_view label = keys[col];
      Color fill = KEY_FILL;
      Color label_color = KEY_LABEL;
      const bool under_cursor = row == keyboard.key_row && col == keyboard.key_col;
      // The cursor check comes first, so MIC and SEND under the cursor also turn cursor-coloured.
      if (under_cursor) {
        fill = CURSOR_FILL;
        label_color = CURSOR_LABEL;
      } else if (label == "MIC" || label == "SEND") {
        fill = label == "MIC" ? MIC_FILL : SEND_FILL;
        label_color = WHITE;
      }
      screen.fill_rounded(key, 8, fill);
      if (under_cursor) screen.outline(key, 8, 2, WHITE);
      const int label_w = screen.measure(label, LABEL_SIZE);
      // Labels are centred across the key: a 60-wide key with a 20-wide label starts it at key.x +
      // 20. The fixed 10-pixel drop puts it near the key's top.
      screen.text(label, key.x + (key.w - label_w) / 2, key.y + 10, label_color, LABEL_SIZE);
    }
  }

  // The legend's top sits `legend_gap` above the bottom edge, inside the strip the layout left
  // free.
  screen.text_centered("[D-Pad] Move   [A] Select   [B] Cancel   [START] Send   [MIC] Voice",
                       screen.surface_h() - legend_gap, PLACEHOLDER, LEGEND_SIZE);
}

}  // namespace zanli
