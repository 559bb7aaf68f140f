/*
 * Derives the keyboard panel's box, row spacing and key sizes from the screen size.
 */
#include "keyboard/keyboard_layout.h"

#include <algorithm>

#include "keyboard/keyboard.h"

namespace zanli {

// On a 1280x720 screen the panel is 840 by 380 at (220, 320). row_pitch is max(284 / 5, 44) = 56,
// and key_h is min(56, 48) - 8 = 40.
KeyboardLayout keyboard_layout(int screen_w, int screen_h, int bottom_margin) {
  KeyboardLayout layout;
  Rect& panel = layout.panel;
  panel.w = std::min(screen_w - 60, 840);
  panel.h = std::min(55 * screen_h / 100, 380);
  panel.x = (screen_w - panel.w) / 2;
  panel.y = screen_h - panel.h - bottom_margin;
  const int rows = static_cast<int>(KEYBOARD_ROWS.size());
  layout.row_pitch = std::max((panel.h - 96) / rows, 44);
  layout.key_h = std::min(layout.row_pitch, 48) - 8;
  return layout;
}

Rect key_rect(const KeyboardLayout& layout, std::size_t row, std::size_t col,
              std::size_t keys_in_row) {
  const int n = static_cast<int>(keys_in_row);
  // The panel width minus 22 units of padding and a 6-unit gap per key is shared out. With 13 keys
  // on an 840-wide panel, w = 740 / 13 = 56, and keys sit 62 units apart.
  const int w = (layout.panel.w - 22 - 6 * n) / n;
  return {layout.panel.x + 14 + static_cast<int>(col) * (w + 6),
          layout.panel.y + 72 + layout.row_pitch * static_cast<int>(row), w, layout.key_h};
}

}  // namespace zanli
